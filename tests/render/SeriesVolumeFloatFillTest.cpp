// The float volume's passes on several threads against one-thread references: ITK's
// MinimumMaximumImageCalculator (it runs on the calling thread only) for the range, and the
// system's SHA-1 over the finished voxels for the identity hashed behind the fill. These run
// under the thread sanitizer.
#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkMinimumMaximumImageCalculator.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/Sha.h"
#include "render/SeriesVolumeFloatFill.h"

namespace {

using Image = itk::Image<float, 3>;

// Comparing the copied bits tells -0 from 0, which compare equal as floats, and lets a NaN match
// another of the same bits, which == never does. The memcpy reads the representation without
// breaking the aliasing rules.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The calculator's answer over the values as one row of an image.
FloatValueRange ToolkitRange(const std::vector<float>& values) {
    auto image = Image::New();
    Image::SizeType size;
    // All the values go along x, so the buffer order is the vector's order. That matters for zeros
    // of both signs, where the one met first can decide the sign of the result.
    size[0] = values.size();
    size[1] = 1;
    size[2] = 1;
    image->SetRegions(Image::RegionType(size));
    image->Allocate();
    std::copy(values.begin(), values.end(), image->GetBufferPointer());
    auto calculator = itk::MinimumMaximumImageCalculator<Image>::New();
    calculator->SetImage(image);
    // Compute has to run before the two getters, which only hand back what it stored.
    calculator->Compute();
    return {calculator->GetMinimum(), calculator->GetMaximum()};
}

std::string Sha1Of(const float* values, size_t count) {
    SHA1 hash;
    // The bytes are hashed as they lie in memory, so a voxel of -0 gives another identity than a
    // voxel of 0.
    hash.Update(values, count * sizeof(float));
    hash.Final();
    return hash.GetHex();
}

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

struct RangeCase {
    const char* what;
    std::vector<float> values;
};

std::vector<RangeCase> RangeCases() {
    std::vector<RangeCase> cases = {
        {"one value", {3.5f}},
        {"constant", std::vector<float>(1000, -7.0f)},
        {"all NaN", std::vector<float>(100, NaN)},
        {"NaN among numbers", {NaN, 2.0f, NaN, -1.0f, NaN}},
        {"infinities", {1.0f, -Infinity, Infinity, 0.5f}},
        {"only -infinity", std::vector<float>(20, -Infinity)},
        {"-0 before 0, both ends", {-0.0f, 0.0f, -0.0f, 0.0f}},
        {"0 before -0, both ends", {0.0f, -0.0f, 0.0f, -0.0f}},
        {"-0 least, later 0", {5.0f, 1.0f, -0.0f, 3.0f, 0.0f, 2.0f}},
        {"0 greatest after negatives", {-5.0f, -1.0f, 0.0f, -3.0f, -0.0f}},
        {"extremes", {FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN, 1e-45f}},
    };
    // Many parts, and in them zeros of both signs: the first, -0, at the eighth place of a run
    // of eight, later ones, 0, at the first place of theirs (the order the calculator keeps).
    std::mt19937 random(5);
    // The lower bound of 0.5 keeps the drawn values above 0, so the zeros planted below are the
    // least values and their signs decide the minimum.
    std::uniform_real_distribution<float> positive(0.5f, 1000.0f);
    // 600001 is 8 x 75000 + 1, so one value is left over after the last whole run of eight.
    std::vector<float> many(600001);
    for (float& value : many)
        value = positive(random);
    // 400007 is 8 x 50000 + 7, the last place of its run, and a step that is a multiple of 8 keeps
    // to that place. The start lies two thirds of the way in, so the early parts hold no zero.
    for (size_t i = 400007; i < many.size(); i += 8 * 1249)
        many[i] = -0.0f;
    // 400016 is 8 x 50002, the first place of a run and nine values after the first -0. Both loops
    // step alike, so neither overwrites the other's zeros.
    for (size_t i = 400016; i < many.size(); i += 8 * 1249)
        many[i] = 0.0f;
    cases.push_back({"zeros of both signs in late parts", many});
    // Negation also flips the sign of the zeros. The greatest values are now zeros, and the first
    // of them, at 400007, is 0 instead of -0.
    for (float& value : many)
        value = -value;
    cases.push_back({"greatest zeros in late parts", many});
    std::normal_distribution<float> spread(0.0f, 1000.0f);
    // This overwrites the planted zeros too, so the last case starts from fresh values on both
    // sides of 0.
    for (float& value : many)
        value = spread(random);
    many[123457] = NaN;
    cases.push_back({"spread with a NaN", many});
    return cases;
}

TEST(SeriesVolumeFloatFillTest, RangesMatchTheToolkitsCalculatorBitForBit) {
    for (const RangeCase& c : RangeCases()) {
        SCOPED_TRACE(c.what);
        const FloatValueRange expected = ToolkitRange(c.values);
        // Both overloads are held to the same reference: this one reads the array directly, the
        // next one gets its values through a reader.
        const FloatValueRange direct = FindFloatValueRange(c.values.data(), c.values.size());
        EXPECT_EQ(Bits(direct.minimum), Bits(expected.minimum));
        EXPECT_EQ(Bits(direct.maximum), Bits(expected.maximum));
        const float* values = c.values.data();
        const FloatValueRange read = FindFloatValueRange(
            c.values.size(),
            [values](size_t first, size_t last, float* out) {
                // The reader is asked for the half-open range first to last and writes it from the
                // start of out, not at out + first.
                std::memcpy(out, values + first, (last - first) * sizeof(float));
            },
            true);
        EXPECT_EQ(Bits(read.minimum), Bits(expected.minimum));
        EXPECT_EQ(Bits(read.maximum), Bits(expected.maximum));
    }
    // With no values the ends come back inverted, the minimum above the maximum, which a caller
    // can tell from a real range.
    const FloatValueRange none = FindFloatValueRange(nullptr, 0);
    EXPECT_EQ(none.minimum, FLT_MAX);
    EXPECT_EQ(none.maximum, -FLT_MAX);
}

TEST(SeriesVolumeFloatFillTest, FillsAndHashesInOrderOnEveryThreadCount) {
    struct Case {
        size_t count;
        // Counted in values, not bytes. Sixteen floats fill one 64-byte SHA-1 block, so 16, 1024
        // and 50000 are whole blocks, while 5, 333 and 1000 are not.
        size_t chunk;
    };
    // Counts around whole chunks; chunks that are not whole SHA-1 blocks are widened to them.
    const Case cases[] = {{0, 16},   {1, 16},      {15, 16},     {16, 16},     {17, 16},      {1000, 16},
                          {1000, 5}, {4096, 1000}, {4097, 1024}, {50000, 333}, {50000, 50000}};
    for (const Case& c : cases) {
        std::vector<float> expected(c.count);
        for (size_t i = 0; i < c.count; ++i)
            expected[i] = static_cast<float>(i) * 0.25f - 3.0f;
        // Hashed in one go on this thread. For a count of 0 it is the digest of an empty message,
        // so a hashed fill of nothing must still return a digest and not an empty string.
        const std::string identity = Sha1Of(expected.data(), c.count);
        for (size_t threads : {1, 2, 3, 8}) {
            for (bool hash : {true, false}) {
                SCOPED_TRACE(std::to_string(c.count) + " values, chunk " + std::to_string(c.chunk) + ", " +
                             std::to_string(threads) + " threads, hash " + std::to_string(hash));
                // Starting from NaN makes a voxel that no call filled show up in the byte
                // comparison.
                std::vector<float> voxels(c.count, NaN);
                const std::string hex = FillVoxelsHashed(
                    voxels.data(), c.count, hash,
                    [&](size_t first, size_t last) {
                        // A failed ASSERT in the lambda ends only this call of it, not the test.
                        // The voxels it then leaves as NaN also fail the comparison below.
                        ASSERT_LE(first, last);
                        ASSERT_LE(last, c.count);
                        for (size_t i = first; i < last; ++i)
                            voxels[i] = static_cast<float>(i) * 0.25f - 3.0f;
                    },
                    c.chunk, threads);
                // The test for 0 comes first because an empty vector's data() may be null, which
                // memcmp must not be given.
                EXPECT_TRUE(c.count == 0 || std::memcmp(voxels.data(), expected.data(), c.count * sizeof(float)) == 0);
                EXPECT_EQ(hex, hash ? identity : std::string());
            }
        }
    }
}

TEST(SeriesVolumeFloatFillTest, ResizedVoxelsAreZeroAndOfTheCount) {
    for (size_t count : {size_t(0), size_t(1), size_t(1000), size_t(3) << 20}) {
        std::vector<float> voxels;
        ResizeVoxels(voxels, count);
        ASSERT_EQ(voxels.size(), count);
        EXPECT_EQ(std::count(voxels.begin(), voxels.end(), 0.0f), static_cast<std::ptrdiff_t>(count));
    }
    // A vector that holds enough keeps its storage; only the new values are made 0.
    std::vector<float> voxels(10, 2.0f);
    // Kept to show that shrinking from 10 to 5 values moves nothing and leaves the first five as
    // they were.
    const float* storage = voxels.data();
    ResizeVoxels(voxels, 5);
    EXPECT_EQ(voxels.data(), storage);
    EXPECT_EQ(voxels, std::vector<float>(5, 2.0f));
    // Growing past the storage does not carry the five values of 2 over: all 100000 are expected
    // to be 0, unlike after a plain vector resize.
    ResizeVoxels(voxels, 100000);
    EXPECT_EQ(voxels, std::vector<float>(100000, 0.0f)) << "what the voxels held goes when they grow";
}

TEST(SeriesVolumeFloatFillTest, RescaleKeepsNaNAndClampsToTheUnitRange) {
    // The factor is 1 / (3000 + 1000) and the offset 1000 / 4000 = 0.25, so 1000 becomes 0.25 +
    // 0.25 = 0.5.
    const UnitRescale rescale = UnitRescale::ForRange(-1000.0f, 3000.0f);
    EXPECT_EQ(rescale.factor, 1.0 / 4000.0);
    EXPECT_EQ(rescale.offset, 0.25);
    EXPECT_EQ(rescale(-1000.0f), 0.0f);
    EXPECT_EQ(rescale(3000.0f), 1.0f);
    EXPECT_EQ(rescale(1000.0f), 0.5f);
    EXPECT_EQ(rescale(5000.0f), 1.0f);
    // -5000 scales to -1.25 + 0.25 = -1 and is clamped. The bits are compared because the result
    // must be 0 and not -0.
    EXPECT_EQ(Bits(rescale(-5000.0f)), Bits(0.0f));
    EXPECT_TRUE(std::isnan(rescale(NaN)));
    // Equal ends: scaled by the greatest alone, or not at all where it is 0.
    EXPECT_EQ(UnitRescale::ForRange(4.0f, 4.0f).factor, 0.25);
    // A range of 0 to 0 has neither a width nor a greatest value to divide by, so the factor is 0
    // instead of an infinity.
    EXPECT_EQ(UnitRescale::ForRange(0.0f, 0.0f).factor, 0.0);
    // 0 - (-0 x factor) is 0, not -0.
    EXPECT_EQ(Bits(static_cast<float>(UnitRescale::ForRange(-0.0f, 2.0f).offset)), Bits(0.0f));
}

} // namespace
