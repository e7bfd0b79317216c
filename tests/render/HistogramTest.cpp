/*
 * Checks the histogram builder against hand-worked tables and against a slow reference scan,
 * PlainHistogram, which defines the expected bins. Values are interleaved by component, the
 * extremes are taken over all components together, and each channel is scaled so that its largest
 * bin is 1. The large-volume tests feed the same data to both implementations and compare the
 * results bit for bit, so rounding and the sign of zero count too. The remaining tests cover the
 * display copy, the bin cap and the component count of texture formats.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "render/Histogram.h"

namespace {

const float Nan = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

TEST(HistogramBins, Table) {
    struct Case {
        const char* name;
        int32_t bins;
        std::vector<float> values;
        bool clearEnds;
        std::vector<float> expected;
        float minimum, maximum;
    };
    // In "non-finite skipped" the finite values are 0, 1, 1, so the end bins count 1 and 2 and
    // scale to 0.5 and 1. In "middle" 0.5 lands in bin 0.5 * 4 = 2. A constant input has no range
    // and goes to bin 0. With zero or negative bin counts the extremes are still reported.
    const Case cases[] = {
        {"two values", 4, {0, 0, 1, 1}, false, {1, 0, 0, 1}, 0, 1},
        {"cleared ends", 4, {0, 0, 1, 1}, true, {0, 0, 0, 0}, 0, 1},
        {"constant", 4, {5, 5, 5}, false, {1, 0, 0, 0}, 5, 5},
        {"empty", 4, {}, false, {0, 0, 0, 0}, 0, 0},
        {"non-finite skipped", 4, {Nan, 0, Inf, 1, -Inf, 1}, false, {0.5f, 0, 0, 1}, 0, 1},
        {"only non-finite", 3, {Nan, Inf}, false, {0, 0, 0}, 0, 0},
        {"middle", 5, {0, 0.5f, 0.5f, 1}, false, {0.5f, 0, 1, 0, 0.5f}, 0, 1},
        {"one bin", 1, {0, 1, 2}, false, {1}, 0, 2},
        {"no bins", 0, {0, 1}, false, {}, 0, 1},
        {"negative bins", -3, {0, 1}, true, {}, 0, 1},
    };
    for (const Case& c : cases) {
        const auto channels = BuildHistogramChannels(c.bins, c.values.data(), c.values.size(), 1, c.clearEnds);
        ASSERT_EQ(channels.size(), 1u) << c.name;
        EXPECT_EQ(channels[0].bins, c.expected) << c.name;
        EXPECT_EQ(channels[0].minimum, c.minimum) << c.name;
        EXPECT_EQ(channels[0].maximum, c.maximum) << c.name;
        EXPECT_EQ(channels[0].range, c.maximum - c.minimum) << c.name;
    }
}

// One scan in value order with a float bin per value, as the bins are defined.
std::vector<HistogramChannel> PlainHistogram(int32_t binCount, const std::vector<float>& values, int32_t components,
                                             bool clearEnds) {
    const size_t bins = binCount > 0 ? static_cast<size_t>(binCount) : 0;
    // The extremes start inverted, so minimum stays above maximum exactly when no finite value was
    // seen, and both then become 0.
    float minimum = FLT_MAX, maximum = -FLT_MAX;
    for (float v : values)
        if (std::isfinite(v)) {
            // On equal arguments std::min and std::max return the first one. Since -0 equals +0,
            // an extreme of zero keeps the sign of the zero met first, which the bitwise
            // comparison later sees.
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
    if (minimum > maximum)
        minimum = maximum = 0.0f;
    const float range = maximum - minimum;
    const double last = static_cast<double>(bins) - 1.0;
    std::vector<HistogramChannel> channels;
    for (int32_t c = 0; c < components; ++c) {
        HistogramChannel channel;
        channel.bins.assign(bins, 0.0f);
        channel.minimum = minimum;
        channel.maximum = maximum;
        channel.range = range;
        if (bins > 0) {
            // Steps through one component of the interleaved values. An incomplete last voxel
            // still counts for the components it has: 3000001 values in threes give component 0
            // one value more than the others.
            for (size_t i = static_cast<size_t>(c); i < values.size(); i += static_cast<size_t>(components)) {
                const float v = values[i];
                if (!std::isfinite(v))
                    continue;
                size_t g = 0;
                if (range > 0.0f) {
                    // Truncation leaves the last bin to values at, or rounding to, the maximum.
                    // With 5 bins over 0 to 1, 0.9 gives 3.6 and goes to bin 3, while 1 gives 4. A
                    // range that overflowed to infinity makes the quotient 0, which is bin 0.
                    const double place = std::trunc((static_cast<double>(v) - minimum) / range * last);
                    g = place < 1.0 ? 0 : place >= last ? bins - 1 : static_cast<size_t>(place);
                }
                // Adding 1 to a float of 16777216 rounds back to 16777216, so a bin stops growing
                // there.
                channel.bins[g] += 1.0f;
            }
            // The ends are cleared before the largest bin is looked up, so the scale comes from
            // the inner bins alone. With one bin, front and back are the same element.
            if (clearEnds)
                channel.bins.front() = channel.bins.back() = 0.0f;
            const float largest = *std::max_element(channel.bins.begin(), channel.bins.end());
            // A channel with nothing left in it stays zero; dividing would turn 0 / 0 into NaN.
            if (largest > 0.0f)
                for (float& bin : channel.bins)
                    bin /= largest;
        }
        channels.push_back(std::move(channel));
    }
    return channels;
}

// Comparing bytes tells -0 from +0, which == treats as equal.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameChannels(const std::vector<HistogramChannel>& got, const std::vector<HistogramChannel>& expected) {
    // A failed ASSERT leaves this helper only, not the calling test. It keeps the loop below from
    // indexing past the shorter vector.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t c = 0; c < got.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(SameBits(got[c].minimum, expected[c].minimum)) << got[c].minimum << " " << expected[c].minimum;
        EXPECT_TRUE(SameBits(got[c].maximum, expected[c].maximum)) << got[c].maximum << " " << expected[c].maximum;
        EXPECT_TRUE(SameBits(got[c].range, expected[c].range));
        ASSERT_EQ(got[c].bins.size(), expected[c].bins.size());
        for (size_t g = 0; g < got[c].bins.size(); ++g)
            ASSERT_TRUE(SameBits(got[c].bins[g], expected[c].bins[g])) << "bin " << g;
    }
}

// Volumes of millions of values (read in parts on several threads, binned by the bins' starts)
// give the bins, extremes and signs of zero extremes of one plain scan.
TEST(HistogramBins, LargeVolumesMatchOnePlainScan) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const size_t count = 3000001; // odd, and not a whole number of 3- or 4-component voxels
    // A CT-like mixture: runs of air, noisy tissue, non-finite values, zeros of both signs.
    std::vector<float> ct(count);
    // Runs of 5000 values take turns: all zero, then 0.26 to 0.27, then 0 to 1. Each 9973rd value
    // is replaced by a non-finite one: index 0 becomes -Inf, 9973 is odd and becomes NaN, 19946
    // becomes Inf.
    for (size_t i = 0; i < count; ++i) {
        const size_t run = i / 5000;
        ct[i] = run % 3 == 0 ? 0.0f : run % 3 == 1 ? 0.26f + 0.01f * unit(random) : unit(random);
        if (i % 9973 == 0)
            ct[i] = i % 2 ? Nan : (i % 3 ? Inf : -Inf);
    }
    // Index 0 holds -Inf, so this -0 is the first finite value and gives the minimum its sign,
    // although +0 follows.
    ct[1] = -0.0f;
    ct[2] = 0.0f;
    std::vector<float> negativeZeroLast(ct);
    // std::replace compares with ==, so it removes the zeros of both signs. The only zeros left
    // are the two set below near the end, where -0 comes first.
    std::replace(negativeZeroLast.begin(), negativeZeroLast.end(), 0.0f, 0.5f);
    negativeZeroLast[count - 2] = 0.0f;
    negativeZeroLast[count - 5] = -0.0f;
    // The finite values here are all zeros, so the range is 0 and everything goes to bin 0. Index
    // 1 is the first finite value and holds +0, which fixes the sign of both extremes.
    std::vector<float> minusZeroFirst(count, 0.0f);
    minusZeroFirst[3] = -0.0f;
    minusZeroFirst[0] = Nan;
    for (size_t i = count / 2; i < count; ++i)
        minusZeroFirst[i] = -0.0f;
    // Every bin's edge and the floats beside it, from denormals to large negative values.
    std::vector<float> edges;
    // Each round adds four values, with the edge moving from -3 to 3 in steps of 0.001. The loop
    // overshoots to 3000004 values and the resize trims the surplus.
    for (int k = 0; edges.size() < count; ++k) {
        const float edge = -3.0f + 1e-3f * static_cast<float>(k % 6001);
        edges.insert(edges.end(), {edge, std::nextafter(edge, -Inf), std::nextafter(edge, Inf),
                                   std::numeric_limits<float>::denorm_min() * static_cast<float>(k % 5)});
    }
    edges.resize(count);
    edges[11] = -FLT_MAX;
    edges[12] = FLT_MAX;
    const struct {
        const char* name;
        // These are references, to avoid copying millions of values, so the vectors above must
        // outlive the table.
        const std::vector<float>& values;
    } volumes[] = {
        {"ct", ct}, {"zeros found late", negativeZeroLast}, {"-0 first", minusZeroFirst}, {"bin edges", edges}};
    const struct {
        int32_t bins, components;
        bool clearEnds;
    } shapes[] = {{4096, 1, true}, {4096, 3, false}, {7, 4, true}, {1, 1, false}, {65536, 2, false}};
    for (const auto& volume : volumes)
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::string(volume.name) + ", " + std::to_string(shape.bins) + " bins, " +
                         std::to_string(shape.components) + " components");
            ExpectSameChannels(BuildHistogramChannels(shape.bins, volume.values.data(), volume.values.size(),
                                                      shape.components, shape.clearEnds),
                               PlainHistogram(shape.bins, volume.values, shape.components, shape.clearEnds));
        }
}

// A float bin stops counting at 2^24; so does the histogram of a volume with more values in one bin.
TEST(HistogramBins, BinsStopCountingWhereAFloatDoes) {
    // Of the 16797216 values, 16798 become 1 (indices 0, 1000, up to 16797000) and one becomes 0.
    // The 16780417 left at 0.25 are more than a float can count in steps of one.
    std::vector<float> values((size_t{1} << 24) + 20000, 0.25f);
    for (size_t i = 0; i < values.size(); i += 1000)
        values[i] = 1.0f;
    values[5] = 0.0f;
    ExpectSameChannels(BuildHistogramChannels(16, values.data(), values.size(), 1, false),
                       PlainHistogram(16, values, 1, false));
    const auto channels = BuildHistogramChannels(16, values.data(), values.size(), 1, false);
    // 0.25 * 15 = 3.75 puts the repeated value in bin 3, which stops at 16777216 and becomes the
    // divisor for bin 15.
    EXPECT_EQ(channels[0].bins[3], 1.0f);
    EXPECT_EQ(channels[0].bins[15], 16798.0f / 16777216.0f);
}

TEST(HistogramBins, OneChannelPerComponent) {
    // Two RGBA voxels: red 0 and 1, green 1 and 1, blue 0 and 0, alpha 1 and 0.
    const std::vector<float> voxels{0, 1, 0, 1, 1, 1, 0, 0};
    // The range 0 to 1 is shared by the four channels. Green is constant at 1 yet lands in the
    // upper bin, where a range of its own would have put it in bin 0.
    Histogram<float> histogram(2, voxels, 4, false);
    ASSERT_EQ(histogram.GetChannels().size(), 4u);
    EXPECT_EQ(histogram.GetBinCount(), 2);
    EXPECT_EQ(histogram.GetChannels()[0].bins, (std::vector<float>{1, 1}));
    EXPECT_EQ(histogram.GetChannels()[1].bins, (std::vector<float>{0, 1}));
    EXPECT_EQ(histogram.GetChannels()[2].bins, (std::vector<float>{1, 0}));
    EXPECT_EQ(histogram.GetChannels()[3].bins, (std::vector<float>{1, 1}));
}

TEST(HistogramBins, DisplayCopyIsTheNormalisedFourthRoot) {
    const std::vector<float> values{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
    Histogram<float> histogram(3, values, 1, false);
    EXPECT_EQ(histogram.GetChannels()[0].bins, (std::vector<float>{1.0f / 16, 1, 2.0f / 16}));
    // This changes the channels the histogram itself returns, so they are fetched again
    // afterwards. The fourth root of 1/16 is 0.5.
    histogram.MakeDisplayCopy();
    const auto& bins = histogram.GetChannels()[0].bins;
    EXPECT_NEAR(bins[0], 0.5f, 1e-6f);
    EXPECT_NEAR(bins[1], 1.0f, 1e-6f);
    EXPECT_NEAR(bins[2], std::sqrt(std::sqrt(2.0f / 16)), 1e-6f);
    // All zero stays zero.
    const auto zero = DisplayHistogramChannels(BuildHistogramChannels(4, nullptr, 0, 1, false));
    EXPECT_EQ(zero[0].bins, (std::vector<float>{0, 0, 0, 0}));
}

TEST(HistogramBins, HugeBinCountsAreCapped) {
    const std::vector<float> values{0, 1};
    // Uncapped, this count would need about 8 GiB of floats for one channel. The maximum must
    // still reach the last bin of the capped size.
    const auto channels = BuildHistogramChannels(0x7FFFFFFF, values.data(), values.size(), 1, false);
    EXPECT_EQ(channels[0].bins.size(), static_cast<size_t>(MaxHistogramBins));
    EXPECT_EQ(channels[0].bins.back(), 1.0f);
}

TEST(HistogramBins, ComponentsOfInternalFormats) {
    EXPECT_EQ(ComponentsOfInternalFormat(GL_LUMINANCE16), 1);
    EXPECT_EQ(ComponentsOfInternalFormat(GL_LUMINANCE16F_ARB), 1);
    EXPECT_EQ(ComponentsOfInternalFormat(GL_LUMINANCE8_ALPHA8), 2);
    EXPECT_EQ(ComponentsOfInternalFormat(GL_RGB32F), 3);
    EXPECT_EQ(ComponentsOfInternalFormat(GL_RGBA16F), 4);
    EXPECT_EQ(ComponentsOfInternalFormat(GL_DEPTH_COMPONENT), 0);
}

} // namespace
