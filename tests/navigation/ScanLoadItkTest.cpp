// The scene's scan load against the way it was first made: the record's voxels converted into an
// ITK float image, the toolkit's MinimumMaximumImageCalculator and RescaleIntensityImageFilter
// (in place) on it, its pixels copied into the volume and their SHA-1 taken. Every scalar type
// of the record must give the same voxels, value range, identity, geometry and log lines.
#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkMinimumMaximumImageCalculator.h>
#include <itkRescaleIntensityImageFilter.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "NavigationTestData.h"
#include "TestLog.h"
#include "foundation/Sha.h"
#include "navigation/IGTLSet.h"
#include "render/SeriesVolume.h"

using namespace navigation_test;

namespace {

using FloatImage = itk::Image<float, 3>;

struct Expected {
    std::vector<float> voxels;
    std::string identity;
    int32_t bins = 0;
};

std::string Sha1Of(const std::vector<float>& voxels) {
    SHA1 hash;
    hash.Update(voxels.data(), voxels.size() * sizeof(float));
    hash.Final();
    return hash.GetHex();
}

// Voxels that differ bit for bit, a NaN matching any NaN: which NaN an operation on a NaN or an
// infinity yields depends on the order the compiler gave its operands, not on the load.
size_t DifferentVoxels(const std::vector<float>& actual, const std::vector<float>& expected) {
    size_t different = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (std::isnan(actual[i]) && std::isnan(expected[i]))
            continue;
        if (std::memcmp(&actual[i], &expected[i], sizeof(float)) != 0)
            ++different;
    }
    return different;
}

// The load as the toolkit made it, from the same record.
Expected ByToolkit(const NavigationImage& record) {
    auto image = FloatImage::New();
    FloatImage::SizeType size;
    for (unsigned axis = 0; axis < 3; ++axis)
        size[axis] = static_cast<FloatImage::SizeValueType>(record.Dimensions[axis]);
    image->SetRegions(FloatImage::RegionType(size));
    image->Allocate(true);
    const size_t count = image->GetLargestPossibleRegion().GetNumberOfPixels();
    ConvertNavigationVoxels(record.ScalarType, record.Voxels.data(), count, image->GetBufferPointer());
    auto calculator = itk::MinimumMaximumImageCalculator<FloatImage>::New();
    calculator->SetImage(image);
    calculator->Compute();
    const double minimum = calculator->GetMinimum(), maximum = calculator->GetMaximum();
    FloatImage::Pointer normalised = image;
    if (IsFloatRangeRescaled(minimum, maximum)) {
        auto rescale = itk::RescaleIntensityImageFilter<FloatImage, FloatImage>::New();
        rescale->SetInput(image);
        rescale->SetOutputMinimum(0.0f);
        rescale->SetOutputMaximum(1.0f);
        rescale->InPlaceOn();
        rescale->Update();
        normalised = rescale->GetOutput();
    }
    Expected expected;
    expected.voxels.assign(normalised->GetBufferPointer(), normalised->GetBufferPointer() + count);
    expected.identity = Sha1Of(expected.voxels);
    expected.bins = FloatHistogramBins(std::fabs(static_cast<float>(maximum - minimum)));
    return expected;
}

template <typename Value>
std::shared_ptr<NavigationImage> Scan(int32_t scalarType, std::array<int32_t, 3> dimensions,
                                      const std::vector<Value>& values) {
    auto image = SampleImage("Scan", 2);
    image->ScalarType = scalarType;
    image->ScalarSize = static_cast<int32_t>(sizeof(Value));
    image->Dimensions = dimensions;
    image->Spacing = {0.5f, 0.7f, 1.25f};
    image->Origin = {-10.5f, 3.25f, 100.0f};
    for (int k = 0; k < 16; ++k)
        image->Orientation[k] = static_cast<float>((k * 7) % 5) - 1.5f;
    const size_t count = size_t(dimensions[0]) * dimensions[1] * dimensions[2];
    image->Voxels.resize(count * sizeof(Value));
    for (size_t i = 0; i < count; ++i)
        std::memcpy(&image->Voxels[i * sizeof(Value)], &values[i % values.size()], sizeof(Value));
    return image;
}

struct Case {
    std::string what;
    std::shared_ptr<NavigationImage> record;
};

std::vector<Case> Cases() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Enough values for several parts of the range pass and several hashed chunks.
    const std::array<int32_t, 3> large = {70, 60, 70};
    std::vector<int16_t> ct;
    for (int i = 0; i < 9001; ++i)
        ct.push_back(static_cast<int16_t>((i * 37) % 4096 - 1024));
    std::vector<Case> cases = {
        {"int8", Scan<int8_t>(2, {5, 4, 3}, {-128, 0, 5, 127, -1})},
        {"int8 of an unknown type", Scan<int8_t>(99, {5, 4, 3}, {-128, 0, 5, 127, -1})},
        {"uint8", Scan<uint8_t>(3, {5, 4, 3}, {0, 255, 17, 128})},
        {"uint8 constant", Scan<uint8_t>(3, {4, 4, 4}, {7})},
        {"int16 CT", Scan<int16_t>(4, large, ct)},
        {"int16 constant negative", Scan<int16_t>(4, {8, 8, 2}, {-1000})},
        {"uint16", Scan<uint16_t>(5, large, {0, 65535, 1, 40000, 12})},
        {"uint16 all 0", Scan<uint16_t>(5, {8, 8, 2}, {0})},
        {"int32 beyond float's whole numbers", Scan<int32_t>(6, {5, 4, 3}, {-70000, 16777217, 2147483647, 0})},
        {"uint32", Scan<uint32_t>(7, {5, 4, 3}, {4000000000u, 0, 1, 65536})},
        {"float with NaN, infinities and fractions",
         Scan<float>(10, {6, 5, 3}, {2.7f, -2.7f, nan, -0.5f, infinity, -infinity, 1e20f, 0.25f})},
        {"float in 0..1", Scan<float>(10, {6, 5, 3}, {0.0f, 1.0f, 0.5f})},
        {"float all NaN", Scan<float>(10, {3, 3, 3}, {nan})},
        {"float large", Scan<float>(10, large, {-3.5f, 1000.25f, 7.0f, -0.25f, 12345.5f})},
        {"double", Scan<double>(11, {6, 5, 3}, {1e300, -1e300, 0.5, -2.7, std::nan(""), 42.9})},
    };
    auto colour = Scan<uint8_t>(3, {2, 1, 1}, {10, 20, 30, 40, 50, 60});
    colour->Components = 3;
    colour->Voxels = {10, 20, 30, 40, 50, 60};
    cases.push_back({"three components", colour});
    return cases;
}

TEST(ScanLoadToolkitTest, EveryScalarTypeLoadsAsTheToolkitMadeIt) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const NavigationImage& record = *c.record;
        const Expected expected = ByToolkit(record);
        auto set = std::make_shared<IGTLSet>(nullptr, nullptr);
        set->SetLogPath("");
        ASSERT_TRUE(set->LoadScan(c.record));
        ASSERT_EQ(set->GetVolumes().size(), 1u);
        auto volume = std::dynamic_pointer_cast<SeriesVolume>(set->GetVolumes()[0]);
        ASSERT_TRUE(volume);
        ASSERT_EQ(volume->voxels.size(), expected.voxels.size());
        EXPECT_EQ(DifferentVoxels(volume->voxels, expected.voxels), 0u);
        // The identity is the SHA-1 of the loaded voxels: the toolkit's own where no NaN is among them.
        EXPECT_EQ(volume->identity, Sha1Of(volume->voxels));
        if (std::none_of(expected.voxels.begin(), expected.voxels.end(), [](float v) { return std::isnan(v); })) {
            EXPECT_EQ(volume->identity, expected.identity);
        }
        EXPECT_EQ(volume->histogramBins, expected.bins);
        EXPECT_EQ(volume->valueMinimum, 0.0);
        EXPECT_EQ(volume->valueMaximum, 1.0);
        EXPECT_EQ(volume->name, "Scan");
        EXPECT_EQ(volume->width, record.Dimensions[0]);
        EXPECT_EQ(volume->height, record.Dimensions[1]);
        EXPECT_EQ(volume->depth, record.Dimensions[2]);
        EXPECT_EQ(volume->spacing, glm::dvec3(0.5f, 0.7f, 1.25f));
        EXPECT_EQ(volume->origin, glm::dvec4(-10.5f, 3.25f, 100.0f, 1.0));
        // The matrix's RAS rows turned into the body frame (right toward R, anterior toward A,
        // the head away from slice 1): the first two negated.
        const glm::dmat4 matrix = volume->GetVolumeMatrix();
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(matrix[column][row], (row < 2 ? -1.0 : 1.0) * record.Orientation[4 * row + column]);
        EXPECT_EQ(set->GetText().find("LoadScan(162):  Attempting to Load: " + record.GetKey()) != std::string::npos,
                  true);
    }
}

// The image's geometry is still checked by the toolkit: a spacing of 0 fails with its message.
TEST(ScanLoadToolkitTest, ZeroSpacingFailsWithTheToolkitsMessage) {
    auto record = Scan<uint8_t>(3, {2, 2, 2}, {1, 2, 3});
    record->Spacing = {1.0f, 0.0f, 1.0f};
    auto set = std::make_shared<IGTLSet>(nullptr, nullptr);
    set->SetLogPath("");
    testing_support::TestLog log;
    EXPECT_FALSE(set->LoadScan(record));
    EXPECT_NE(log.Text().find("A spacing of 0 is not allowed"), std::string::npos) << log.Text();
    EXPECT_TRUE(set->GetVolumes().empty());
}

} // namespace
