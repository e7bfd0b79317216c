// The diffusion filters on hand-made images: the colour of a tensor, the channel sampler and the
// smoothing time step.
#include <gtest/gtest.h>
#include <itkImageRegionIterator.h>

#include <cmath>
#include <sstream>

#include "rt/TensorToRGBFloatImageFilter.h"
#include "rt/itkSampleChannelFilter.h"
#include "volume_tools/DTICalculator.h"

namespace {

using Tensor = itk::DiffusionTensor3D<double>;
using Colour = itk::RGBAPixel<float>;

// The six values follow the storage order of itk::DiffusionTensor3D, the upper triangle row by
// row: xx, xy, xz, yy, yz, zz. The tensor is symmetric, so the lower half has no slots, and yy
// sits at index 3, not 4.
Tensor MakeTensor(double xx, double xy, double xz, double yy, double yz, double zz) {
    Tensor t;
    t[0] = xx;
    t[1] = xy;
    t[2] = xz;
    t[3] = yy;
    t[4] = yz;
    t[5] = zz;
    return t;
}

// A 3 x 2 x 2 image holding the tensor everywhere, with a geometry of its own.
DiffusionTensorPointer TensorImage(const Tensor& tensor) {
    auto image = DiffusionTensorImage::New();
    DiffusionTensorImage::RegionType region;
    region.SetSize({3, 2, 2});
    image->SetRegions(region);
    const double spacing[3] = {0.9, 1.1, 2.5};
    image->SetSpacing(spacing);
    const double origin[3] = {-4.0, 7.5, 12.0};
    image->SetOrigin(origin);
    // The matrix is a quarter turn about z. Its determinant is 1, which matters because ITK
    // refuses a direction whose determinant is zero, and it differs from the identity, so a filter
    // that dropped the direction would be noticed.
    DiffusionTensorImage::DirectionType direction;
    direction.Fill(0.0);
    direction[0][1] = 1.0;
    direction[1][0] = -1.0;
    direction[2][2] = 1.0;
    image->SetDirection(direction);
    // Allocate leaves the pixels unset, so FillBuffer has to follow it and write the tensor to the
    // 12 voxels.
    image->Allocate();
    image->FillBuffer(tensor);
    return image;
}

// Runs the tensor through the whole pipeline instead of the static function. The voxel read, (2,
// 1, 1), is the last of the 3 x 2 x 2 grid, so the filter must have reached the end of the region.
// The pixel is returned by value because the output image goes away with the filter.
Colour ColourThroughFilter(const Tensor& tensor) {
    auto filter = TensorToRGBFloatImageFilter::New();
    filter->SetInput(TensorImage(tensor));
    filter->Update();
    return filter->GetOutput()->GetPixel({{2, 1, 1}});
}

// The expected values are red, green, blue and alpha in that order; the name shows up in the
// failure message.
struct ColourCase {
    const char* name;
    Tensor tensor;
    std::array<float, 4> expected;
};

// The colour is the principal direction scaled by the fractional anisotropy (FA), with the FA
// again as alpha. For the diagonal bundle FA = sqrt(2.25 / 2.97), about 0.870, so red and green
// are about 0.870 * 0.707 = 0.615 and blue is 0.
TEST(TensorToRGBFloatImageFilter, ColoursKnownTensors) {
    const float h = static_cast<float>(std::sqrt(0.5));
    // Along (1, 1, 0)/sqrt 2: eigenvalues 1.7, 0.2, 0.2; FA = sqrt(0.5 * 2 * 1.5^2 / (1.7^2 + 2 * 0.2^2)).
    const double fa = std::sqrt(0.5 * (1.5 * 1.5 * 2.0) / (1.7 * 1.7 + 2 * 0.2 * 0.2));
    // A tensor with a single diagonal value has FA 1 whatever its size, so 2.5 and 0.3 both fill
    // their channel. In the last case the xy block has the eigenvalues 0.95 + 0.75 = 1.7 and 0.95
    // - 0.75 = 0.2.
    const ColourCase cases[] = {
        {"zero tensor", MakeTensor(0, 0, 0, 0, 0, 0), {0, 0, 0, 0}},
        {"isotropic", MakeTensor(1, 0, 0, 1, 0, 1), {0, 0, 0, 0}},
        {"xx alone", MakeTensor(2.5, 0, 0, 0, 0, 0), {1, 0, 0, 1}},
        {"zz alone", MakeTensor(0, 0, 0, 0, 0, 0.3), {0, 0, 1, 1}},
        {"diagonal bundle",
         MakeTensor(0.95, 0.75, 0, 0.95, 0, 0.2),
         {static_cast<float>(fa) * h, static_cast<float>(fa) * h, 0.0f, static_cast<float>(fa)}},
    };
    for (const ColourCase& c : cases) {
        // The static function and the pipeline must both give the hand-computed colour.
        for (const Colour& colour : {TensorToRGBFloatImageFilter::ColourOf(c.tensor), ColourThroughFilter(c.tensor)}) {
            for (unsigned i = 0; i < 4; ++i)
                EXPECT_NEAR(colour[i], c.expected[i], 1e-5) << c.name << " component " << i;
        }
    }
}

TEST(TensorToRGBFloatImageFilter, NearIsotropicTensorGivesFiniteZeroNotNaN) {
    // Find a tensor for which 3n - t^2 rounds below zero in doubles, as it does for real data.
    Tensor found;
    bool negative = false;
    for (double v : {0.123, 1.3, 2.7, 0.7, 0.0017, 5.9, 3.3}) {
        // For an isotropic tensor n is 3v^2 and the trace t is 3v, so 3n - t^2 is zero on paper;
        // in doubles the rounding can leave it slightly negative, and its square root would then
        // be NaN.
        const double n = v * v + v * v + v * v;
        const double t = v + v + v;
        if (3.0 * n - t * t < 0.0) {
            found = MakeTensor(v, 0, 0, v, 0, v);
            negative = true;
            break;
        }
    }
    // Without a candidate that rounds below zero the rest would run on a tensor that was not
    // filled in, so the test stops here.
    ASSERT_TRUE(negative);
    const double fa = TensorToRGBFloatImageFilter::FractionalAnisotropy(found);
    EXPECT_TRUE(std::isfinite(fa));
    // Exact on purpose: the negative rounding error has to end as zero, not as some tiny number.
    EXPECT_EQ(fa, 0.0);
    const Colour colour = ColourThroughFilter(found);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(colour[i], 0.0f) << i;
}

// TensorImage uses a spacing, origin and direction that differ from ITK's defaults, so an output
// left with the defaults would fail here.
TEST(TensorToRGBFloatImageFilter, OutputKeepsTheInputGeometry) {
    auto input = TensorImage(MakeTensor(1, 0, 0, 0, 0, 0));
    auto filter = TensorToRGBFloatImageFilter::New();
    filter->SetInput(input);
    filter->Update();
    auto output = filter->GetOutput();
    EXPECT_EQ(output->GetLargestPossibleRegion(), input->GetLargestPossibleRegion());
    EXPECT_EQ(output->GetSpacing(), input->GetSpacing());
    EXPECT_EQ(output->GetOrigin(), input->GetOrigin());
    EXPECT_EQ(output->GetDirection(), input->GetDirection());
}

// Voxel k in raster order, x fastest, holds k, k + 0.25, k + 0.5 and k + 0.75; voxel 5 holds 5,
// 5.25, 5.5 and 5.75. The 96 values are distinct and exact in a float, so a wrong channel or a
// shifted voxel shows up under plain equality.
DiffusionRGBAPointer ColourImage() {
    auto image = DiffusionRGBAImage::New();
    DiffusionRGBAImage::RegionType region;
    region.SetSize({4, 3, 2});
    image->SetRegions(region);
    image->Allocate();
    itk::ImageRegionIterator<DiffusionRGBAImage> it(image, region);
    float value = 0.0f;
    for (; !it.IsAtEnd(); ++it) {
        Colour c;
        for (unsigned i = 0; i < 4; ++i)
            c[i] = value + 0.25f * static_cast<float>(i);
        it.Set(c);
        value += 1.0f;
    }
    return image;
}

using SampleChannel = itk::SampleChannelFilter<DiffusionRGBAImage, DiffusionScalarImage>;

TEST(SampleChannelFilter, EveryChannelEqualsItsComponent) {
    auto input = ColourImage();
    for (uint32_t channel = 0; channel < 4; ++channel) {
        auto filter = SampleChannel::New();
        filter->SetInput(input);
        filter->SetChannel(channel);
        EXPECT_EQ(filter->GetChannel(), channel);
        filter->Update();
        itk::ImageRegionConstIterator<DiffusionRGBAImage> in(input, input->GetLargestPossibleRegion());
        itk::ImageRegionConstIterator<DiffusionScalarImage> out(filter->GetOutput(), input->GetLargestPossibleRegion());
        // Both iterators cover the same region and so advance through the same voxels in step.
        for (; !in.IsAtEnd(); ++in, ++out)
            ASSERT_EQ(out.Get(), in.Get()[channel]) << "channel " << channel;
    }
}

TEST(SampleChannelFilter, ChannelBeyondThePixelThrowsAndPrintoutNamesTheChannel) {
    auto filter = SampleChannel::New();
    filter->SetInput(ColourImage());
    // A four-component pixel has channels 0 to 3, so 4 is the first one out of range. The setter
    // takes it without complaint; the exception comes from Update.
    filter->SetChannel(4);
    try {
        filter->Update();
        FAIL() << "channel 4 was accepted";
    } catch (const itk::ExceptionObject& error) {
        EXPECT_NE(std::string(error.GetDescription()).find("Channel cannot be greater than Input Pixel Dimension."),
                  std::string::npos)
            << error.GetDescription();
    }
    filter->SetChannel(3);
    std::ostringstream printout;
    filter->Print(printout);
    EXPECT_NE(printout.str().find("Channel: 3"), std::string::npos) << printout.str();
    EXPECT_STREQ(filter->GetNameOfClass(), "SampleChannelFilter");
}

// The smallest spacing is 0.5, so the step is just under 0.5 / 16 = 0.03125. The machine epsilon
// taken off 0.5 survives in a double, and the exact comparison therefore depends on it.
TEST(ComputeDiffusionTimeStep, SmallestSpacingOverSixteenAndEmptyImage) {
    auto image = DiffusionScalarImage::New();
    DiffusionScalarImage::RegionType region;
    region.SetSize({2, 2, 2});
    image->SetRegions(region);
    const double spacing[3] = {1.0, 0.5, 2.0};
    image->SetSpacing(spacing);
    image->Allocate(true);
    EXPECT_EQ(ComputeDiffusionTimeStep(image), (0.5 - 2.220446049250313e-16) / 16.0);
    // A null image and a new one without a region both fall back to 0.01, as there is no spacing
    // of real voxels to go by.
    EXPECT_EQ(ComputeDiffusionTimeStep(nullptr), 0.01);
    EXPECT_EQ(ComputeDiffusionTimeStep(DiffusionScalarImage::New()), 0.01);
}

} // namespace
