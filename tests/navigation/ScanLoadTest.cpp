// The scene's scan load splits its passes over several threads (these tests run under the thread
// sanitizer); a scan large enough for several parts and hashed chunks must give what one thread
// computes value by value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NavigationTestData.h"
#include "foundation/Sha.h"
#include "navigation/IGTLSet.h"
#include "render/SeriesVolume.h"

using namespace navigation_test;

namespace {

TEST(ScanLoadTest, AScanOfManyPartsGivesTheValuesOfOneThread) {
    const std::array<int32_t, 3> dimensions = {96, 80, 90};
    const size_t count = size_t(dimensions[0]) * dimensions[1] * dimensions[2];
    auto record = SampleImage("Threads", 2);
    record->ScalarType = 4;
    record->ScalarSize = 2;
    record->Dimensions = dimensions;
    record->Voxels.resize(count * 2);
    std::vector<float> converted(count);
    for (size_t i = 0; i < count; ++i) {
        const int16_t value = static_cast<int16_t>((i * 37) % 4096 - 1024);
        std::memcpy(&record->Voxels[i * 2], &value, 2);
        converted[i] = value;
    }
    // One thread: the range, then value x factor + offset in double as the toolkit's rescale.
    float minimum = converted[0], maximum = converted[0];
    for (float value : converted) {
        minimum = value < minimum ? value : minimum;
        maximum = value > maximum ? value : maximum;
    }
    const double factor = 1.0 / (static_cast<double>(maximum) - static_cast<double>(minimum));
    const double offset = 0.0 - static_cast<double>(minimum) * factor;
    std::vector<float> expected(count);
    for (size_t i = 0; i < count; ++i) {
        float value = static_cast<float>(static_cast<double>(converted[i]) * factor + offset);
        value = value > 1.0f ? 1.0f : value;
        expected[i] = value < 0.0f ? 0.0f : value;
    }
    SHA1 hash;
    hash.Update(expected.data(), count * sizeof(float));
    hash.Final();

    auto set = std::make_shared<IGTLSet>(nullptr, nullptr);
    set->SetLogPath("");
    ASSERT_TRUE(set->LoadScan(record));
    ASSERT_EQ(set->GetVolumes().size(), 1u);
    const auto volume = set->GetVolumes()[0];
    ASSERT_EQ(volume->voxels.size(), count);
    EXPECT_EQ(std::memcmp(volume->voxels.data(), expected.data(), count * sizeof(float)), 0);
    EXPECT_EQ(volume->identity, hash.GetHex());
    EXPECT_EQ(volume->histogramBins, FloatHistogramBins(maximum - minimum));
}

} // namespace
