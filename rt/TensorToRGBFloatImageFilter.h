// The colour image of a tensor image: per voxel the principal eigenvector's absolute x, y, z
// weighted by the fractional anisotropy as red, green, blue, and the anisotropy as alpha.
// Includes ITK: only for the .cpp files that run the filter.
#pragma once

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkRGBAPixel.h>

#include <array>

class TensorToRGBFloatImageFilter : public itk::ImageToImageFilter<itk::Image<itk::DiffusionTensor3D<double>, 3>,
                                                                   itk::Image<itk::RGBAPixel<float>, 3>> {
  public:
    using Self = TensorToRGBFloatImageFilter;
    using Superclass =
        itk::ImageToImageFilter<itk::Image<itk::DiffusionTensor3D<double>, 3>, itk::Image<itk::RGBAPixel<float>, 3>>;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    using TensorType = itk::DiffusionTensor3D<double>;
    using ColourType = itk::RGBAPixel<float>;

    itkNewMacro(Self);
    itkTypeMacro(TensorToRGBFloatImageFilter, ImageToImageFilter);

    // One voxel's colour: the filter's arithmetic, for callers and tests without an image.
    static ColourType ColourOf(const TensorType& tensor);
    // Fractional anisotropy; 0 for the zero tensor, never NaN (rounding can make 3n - t2 < 0).
    static double FractionalAnisotropy(const TensorType& tensor);

  protected:
    TensorToRGBFloatImageFilter() = default;
    // The whole image on the updating thread, reporting progress so an observer can abort it.
    void GenerateData() override;
};
