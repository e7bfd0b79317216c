// The float value rule of series volumes and sets against the toolkit it was first written on:
// ITK's MinimumMaximumImageCalculator, its RescaleIntensityImageFilter onto 0..1 (in place or
// not), a copy of the result into the voxels and the SHA-1 of those. Voxels, ranges and
// identities must be equal bit for bit, and the caller's image must be left as the filter left it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkMinimumMaximumImageCalculator.h>
#include <itkRescaleIntensityImageFilter.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/Sha.h"
#include "render/SeriesVolume.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

struct Case {
    std::string what;
    // Voxels along x, y and z. Their product must equal the number of values, because
    // MakeFloatImage sizes the buffer from this and copies all the values into it.
    std::array<unsigned, 3> size;
    std::vector<float> values;
};

std::vector<Case> Cases() {
    std::vector<Case> cases = {
        {"unit range, kept", {3, 1, 1}, {0.0f, 0.25f, 1.0f}},
        {"narrow, rescaled", {3, 1, 1}, {0.25f, 0.3f, 0.5f}},
        {"constant 0", {4, 2, 1}, std::vector<float>(8, 0.0f)},
        {"constant -0", {4, 2, 1}, std::vector<float>(8, -0.0f)},
        {"constant 5", {4, 2, 1}, std::vector<float>(8, 5.0f)},
        {"constant -3", {4, 2, 1}, std::vector<float>(8, -3.0f)},
        {"constant almost 0", {2, 1, 1}, {1e-9f, 1e-9f}},
        {"constant 0.75", {2, 1, 1}, {0.75f, 0.75f}},
        {"NaN among numbers", {5, 1, 1}, {NaN, -2.0f, 7.0f, NaN, 3.0f}},
        {"all NaN", {3, 1, 1}, {NaN, NaN, NaN}},
        {"infinities", {4, 1, 1}, {-Infinity, 1.0f, Infinity, 2.0f}},
        {"-0 and 0 at the ends", {4, 1, 1}, {-0.0f, 2.0f, 0.0f, 1.0f}},
        {"0 then -0, rescaled", {3, 1, 1}, {0.0f, -0.0f, 100.0f}},
        {"extremes", {4, 1, 1}, {FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f}},
    };
    // Large enough for several parts and several hashed chunks.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> ct(-1024, 3071);
    // 655360 voxels. The vector is refilled for each of the three large cases, and push_back
    // copies it, so the earlier cases keep their values.
    std::vector<float> scan(size_t(128) * 128 * 40);
    // Whole numbers from -1024 to 3071 span at most 4095, so many voxels share a value.
    for (float& value : scan)
        value = static_cast<float>(ct(random));
    cases.push_back({"CT values", {128, 128, 40}, scan});
    std::uniform_int_distribution<int> byte(0, 255);
    for (float& value : scan)
        value = static_cast<float>(byte(random));
    cases.push_back({"byte values", {128, 128, 40}, scan});
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float& value : scan)
        value = unit(random);
    // Zeros of both signs compare equal, so which sign the minimum gets depends on their order.
    // Here the -0 at 1000 comes before the 0 at 2000.
    scan[1000] = -0.0f;
    scan[2000] = 0.0f;
    cases.push_back({"unit values with zeros", {128, 128, 40}, scan});
    return cases;
}

FloatVolumePointer MakeFloatImage(const Case& c) {
    auto image = FloatVolume::New();
    FloatVolume::SizeType size;
    for (unsigned i = 0; i < 3; ++i)
        size[i] = c.size[i];
    image->SetRegions(FloatVolume::RegionType(size));
    // Spacing and origin differ on each axis, so a mixed-up axis in the result cannot pass
    // unnoticed.
    FloatVolume::SpacingType spacing;
    spacing[0] = 0.5;
    spacing[1] = 0.75;
    spacing[2] = 2.0;
    image->SetSpacing(spacing);
    FloatVolume::PointType origin;
    origin[0] = -1;
    origin[1] = 2;
    origin[2] = 30;
    image->SetOrigin(origin);
    // Allocate takes its size from the regions set above, and the copy below needs the buffer it
    // makes.
    image->Allocate();
    std::copy(c.values.begin(), c.values.end(), image->GetBufferPointer());
    return image;
}

// What the rule gave when it ran on the toolkit's filters.
struct ToolkitResult {
    FloatImageRange range;
    std::vector<float> voxels;
    std::string identity;
    // True when the filter took over the input's buffer, which leaves the caller's image without
    // one.
    bool callerReleased = false;
};

// Works out the expected result on an image of its own, in the order range, optional rescale,
// copy, hash. The in-place run can use up its input, so nothing here is shared with the image
// given to the volume.
ToolkitResult ByToolkit(const Case& c, bool inPlace) {
    FloatVolumePointer image = MakeFloatImage(c);
    // A second reference to the input. The variable image moves on to the filter's output, and the
    // state of the input is still needed at the end.
    const FloatVolumePointer caller = image;
    auto calculator = itk::MinimumMaximumImageCalculator<FloatVolume>::New();
    calculator->SetImage(image);
    calculator->Compute();
    ToolkitResult result;
    result.range.minimum = calculator->GetMinimum();
    result.range.maximum = calculator->GetMaximum();
    // The width is narrowed to float before it is stored, so the expected bits carry the same
    // rounding. Values from -1024 to 3071 give 4095.
    result.range.range = std::fabs(static_cast<float>(result.range.maximum - result.range.minimum));
    // The choice comes from the render code's own predicate. The toolkit supplies the range and
    // the voxels, so what is compared is the arithmetic and not where the limit of the choice
    // lies.
    if (IsFloatRangeRescaled(result.range.minimum, result.range.maximum)) {
        auto rescale = itk::RescaleIntensityImageFilter<FloatVolume, FloatVolume>::New();
        rescale->SetInput(image);
        rescale->SetOutputMinimum(0.0f);
        rescale->SetOutputMaximum(1.0f);
        if (inPlace)
            rescale->InPlaceOn();
        // The filter does its work only in Update. Its output pointer is taken afterwards and
        // keeps the result alive once the filter goes out of scope.
        rescale->Update();
        image = rescale->GetOutput();
    }
    result.voxels.assign(image->GetBufferPointer(), image->GetBufferPointer() + c.values.size());
    // The digest covers the voxels after the rescale, not the caller's values.
    SHA1 hash;
    hash.Update(result.voxels.data(), result.voxels.size() * sizeof(float));
    hash.Final();
    result.identity = hash.GetHex();
    // An in-place filter hands the input's buffer on to its output, and the input then returns a
    // null buffer pointer.
    result.callerReleased = caller->GetBufferPointer() == nullptr;
    return result;
}

// Floats passed here widen to double exactly and keep the sign of a zero, so -0 against 0 still
// counts as a difference.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The sizes are compared first, so a wrong count returns false before memcmp could read past the
// shorter buffer. Bits are needed because several cases hold NaN.
bool SameBits(const std::vector<float>& a, const float* b, size_t count) {
    return a.size() == count && std::memcmp(a.data(), b, count * sizeof(float)) == 0;
}

TEST(SeriesVolumeFloatRule, VolumesEqualThoseOfTheToolkitsFilters) {
    for (const Case& c : Cases()) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(c.what + (inPlace ? ", in place" : ""));
            const ToolkitResult expected = ByToolkit(c, inPlace);
            // A fresh image for each run, since a run in place may take its buffer.
            const FloatVolumePointer image = MakeFloatImage(c);
            SeriesVolume volume;
            ASSERT_TRUE(volume.SetImage(c.what, image, inPlace));
            EXPECT_TRUE(SameBits(expected.voxels, volume.voxels.data(), volume.voxels.size()));
            EXPECT_EQ(volume.identity, expected.identity);
            // The bins follow from the width of the values before the rescale, while the value
            // range checked next is that of the finished voxels, 0 to 1.
            EXPECT_EQ(volume.histogramBins, FloatHistogramBins(expected.range.range));
            EXPECT_EQ(volume.valueMinimum, 0.0);
            EXPECT_EQ(volume.valueMaximum, 1.0);
            EXPECT_EQ(volume.internalFormat, GL_LUMINANCE16);
            EXPECT_EQ(volume.pixelFormat, static_cast<uint32_t>(GL_LUMINANCE));
            EXPECT_EQ(volume.threshold, 0.01f);
            EXPECT_EQ(volume.GetWindowMinimum(), 0.0f);
            EXPECT_EQ(volume.GetWindowMaximum(), 1.0f);
            EXPECT_EQ(volume.spacing, glm::dvec3(0.5, 0.75, 2.0));
            EXPECT_EQ(volume.origin, glm::dvec4(-1, 2, 30, 1));
            EXPECT_EQ(volume.width, static_cast<int32_t>(c.size[0]));
            EXPECT_EQ(volume.height, static_cast<int32_t>(c.size[1]));
            EXPECT_EQ(volume.depth, static_cast<int32_t>(c.size[2]));
            EXPECT_EQ(volume.name, c.what);
            // Holds in both directions: the buffer must be gone where the filter took it and still
            // be there where the filter left it.
            EXPECT_EQ(image->GetBufferPointer() == nullptr, expected.callerReleased);
            // An image that still has its buffer must also hold its old values, so a rescale that
            // is not in place may not write into it.
            if (!expected.callerReleased) {
                EXPECT_TRUE(SameBits(c.values, image->GetBufferPointer(), c.values.size())) << "the caller's image";
            }
        }
    }
}

TEST(SeriesVolumeFloatRule, NormalisedImagesEqualTheToolkitsOutput) {
    for (const Case& c : Cases()) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(c.what + (inPlace ? ", in place" : ""));
            const ToolkitResult expected = ByToolkit(c, inPlace);
            FloatVolumePointer image = MakeFloatImage(c);
            // NormalizeFloatImage can put another image into the pointer it is given, so the
            // original is held here for the comparisons below.
            const FloatVolumePointer caller = image;
            const FloatImageRange range = NormalizeFloatImage(image, inPlace);
            // The range returned is that of the values before the rescale, not the 0 to 1 they
            // were brought to.
            EXPECT_TRUE(SameBits(range.minimum, expected.range.minimum));
            EXPECT_TRUE(SameBits(range.maximum, expected.range.maximum));
            EXPECT_TRUE(SameBits(range.range, expected.range.range));
            ASSERT_NE(image->GetBufferPointer(), nullptr);
            EXPECT_TRUE(SameBits(expected.voxels, image->GetBufferPointer(), c.values.size()));
            // Compared with the caller's largest possible region, because an image whose buffer
            // was released has an empty buffered region but keeps the largest one.
            EXPECT_EQ(image->GetBufferedRegion(), caller->GetLargestPossibleRegion());
            EXPECT_EQ(image->GetLargestPossibleRegion(), caller->GetLargestPossibleRegion());
            EXPECT_EQ(image->GetSpacing(), caller->GetSpacing());
            EXPECT_EQ(image->GetOrigin(), caller->GetOrigin());
            EXPECT_EQ(image->GetDirection(), caller->GetDirection());
            EXPECT_EQ(caller->GetBufferPointer() == nullptr, expected.callerReleased);
            // This compares the pointers. Even a rescale in place gives a new image object, which
            // takes over the old buffer, while values that need no rescale leave the pointer as it
            // was.
            EXPECT_EQ(image == caller, !IsFloatRangeRescaled(range.minimum, range.maximum))
                << "a new image when rescaled";
        }
    }
}

// A volume that already has an identity keeps it, as GetIdentity never recomputes one.
TEST(SeriesVolumeFloatRule, AnIdentityAlreadyMadeIsKept) {
    const Case c{"kept", {2, 1, 1}, {0.0f, 1.0f}};
    SeriesVolume volume;
    // Set before SetImage, so that the fill finds an identity already there.
    volume.identity = "EARLIER";
    ASSERT_TRUE(volume.SetImage(c.what, MakeFloatImage(c), false));
    EXPECT_EQ(volume.identity, "EARLIER");
    // Only the identity stays. The voxels are still replaced by the new image's, and these lie in
    // 0 to 1 and so are not rescaled.
    EXPECT_EQ(volume.voxels, c.values);
}

} // namespace
