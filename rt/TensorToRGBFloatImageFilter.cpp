/*
 * Turns each tensor into a colour. GenerateData walks input and output in step and calls ColourOf,
 * which takes the direction from the eigen analysis and its weight from FractionalAnisotropy.
 */
#include "rt/TensorToRGBFloatImageFilter.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkProgressReporter.h>

#include <algorithm>
#include <cmath>

namespace {

float Limited(double value) {
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

} // namespace

double TensorToRGBFloatImageFilter::FractionalAnisotropy(const TensorType& t) {
    const double xx = t[0], xy = t[1], xz = t[2], yy = t[3], yz = t[4], zz = t[5];
    // The off-diagonal terms count twice because each stands twice in the full symmetric matrix.
    const double n = xx * xx + yy * yy + zz * zz + 2.0 * (xy * xy + xz * xz + yz * yz);
    // Negated so that a NaN sum also gives 0.
    if (!(n > 0.0))
        return 0.0;
    const double trace = xx + yy + zz;
    // A tensor with diagonal 1, 0, 0 has n = 1 and trace 1, giving 1; diagonal 1, 1, 1 has n = 3
    // and trace 3, giving 0.
    return std::sqrt(std::max(0.0, (3.0 * n - trace * trace) / (2.0 * n)));
}

TensorToRGBFloatImageFilter::ColourType TensorToRGBFloatImageFilter::ColourOf(const TensorType& tensor) {
    TensorType::EigenValuesArrayType values;
    TensorType::EigenVectorsMatrixType vectors;
    tensor.ComputeEigenAnalysis(values, vectors);
    // Ascending eigenvalues, eigenvectors in rows: the last row belongs to the largest.
    const double fa = FractionalAnisotropy(tensor);
    ColourType colour;
    // An eigenvector's sign is arbitrary, so the absolute value gives opposite directions the same
    // colour.
    colour[0] = Limited(fa * std::abs(vectors[2][0]));
    colour[1] = Limited(fa * std::abs(vectors[2][1]));
    colour[2] = Limited(fa * std::abs(vectors[2][2]));
    colour[3] = Limited(fa);
    return colour;
}

void TensorToRGBFloatImageFilter::GenerateData() {
    const InputImageType* input = this->GetInput();
    OutputImageType* output = this->GetOutput();
    output->SetSpacing(input->GetSpacing());
    output->SetOrigin(input->GetOrigin());
    output->SetDirection(input->GetDirection());
    // The regions come before Allocate, which sizes the buffer from them.
    output->SetRegions(input->GetLargestPossibleRegion());
    output->Allocate();

    const auto region = output->GetLargestPossibleRegion();
    itk::ImageRegionConstIterator<InputImageType> in(input, region);
    itk::ImageRegionIterator<OutputImageType> out(output, region);
    itk::ProgressReporter progress(this, 0, region.GetNumberOfPixels(), 100);
    for (; !in.IsAtEnd(); ++in, ++out) {
        out.Set(ColourOf(in.Get()));
        // An abort request takes effect here, by an exception that leaves the loop.
        progress.CompletedPixel();
    }
}
