#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <limits>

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

TEST(HistogramBins, OneChannelPerComponent) {
    // Two RGBA voxels: red 0 and 1, green 1 and 1, blue 0 and 0, alpha 1 and 0.
    const std::vector<float> voxels{0, 1, 0, 1, 1, 1, 0, 0};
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
