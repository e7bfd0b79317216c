/*
 * Pins how records are numbered and how their keys are built. Each newly built record takes the
 * next value of a counter shared by the whole process, and a record with an embedded meta takes
 * one for itself and then one for the meta. Copying carries the numbers over, while reading from
 * bytes leaves them alone. As the counter never starts over within the process, the tests compare
 * numbers with each other, set them by hand or use a fresh process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "NavigationTestData.h"

namespace {

// Runs in a fresh process, so that no record was built before.
void ExitWithFirstNumbers() {
    // Tracking data embeds no meta and takes one number, so the point gets 2 and its meta 3. The
    // result leaves the process as its exit code, 0 for success.
    NavigationTrackingData first;
    NavigationPoint point;
    const bool numbered = first.RecordNumber == 1 && point.RecordNumber == 2 && point.Meta.RecordNumber == 3;
    std::exit(numbered ? 0 : 1);
}

TEST(NavigationRecordNumber, FirstRecordOfTheProcessIsOne) {
    // This style runs the test binary again for the child process. A plain fork would inherit a
    // counter already moved on by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithFirstNumbers(), testing::ExitedWithCode(0), "");
}

// The numbers must follow without a gap, so no other record may be built between these
// declarations. If the point gets 10, its meta has 11, the trajectory 12 and that one's meta 13.
TEST(NavigationRecordNumber, EmbeddedMetaFollowsItsOwner) {
    NavigationPoint point;
    EXPECT_EQ(point.Meta.RecordNumber, point.RecordNumber + 1);
    NavigationTrajectory trajectory;
    EXPECT_EQ(trajectory.RecordNumber, point.Meta.RecordNumber + 1);
    EXPECT_EQ(trajectory.Meta.RecordNumber, trajectory.RecordNumber + 1);
    NavigationImage image;
    EXPECT_EQ(image.Meta.RecordNumber, image.RecordNumber + 1);
    NavigationObject object;
    EXPECT_EQ(object.Meta.RecordNumber, object.RecordNumber + 1);
}

TEST(NavigationRecordNumber, CopiesKeepNumberAndKey) {
    const NavigationPoint point = navigation_test::SamplePoint("P1");
    const NavigationPoint copy(point);
    EXPECT_EQ(copy.RecordNumber, point.RecordNumber);
    EXPECT_EQ(copy.GetKey(), point.GetKey());
    NavigationPoint assigned;
    assigned = point;
    EXPECT_EQ(assigned.GetKey(), point.GetKey());

    // The same contents built a second time get new numbers, and the key contains the meta's
    // number, so the keys differ.
    const NavigationPoint twin = navigation_test::SamplePoint("P1");
    EXPECT_NE(twin.GetKey(), point.GetKey());
}

TEST(NavigationRecordNumber, ReadRecordKeepsItsOwnNumber) {
    const NavigationPoint point = navigation_test::SamplePoint("P1");
    NavigationPoint read;
    const uint32_t number = read.RecordNumber;
    ASSERT_TRUE(navigation_test::ReadRecord(read, navigation_test::RecordBytes(point)));
    EXPECT_EQ(read.RecordNumber, number);
    EXPECT_NE(read.GetKey(), point.GetKey());
}

TEST(NavigationRecordNumber, KeysOfEveryKind) {
    // Four unset meta fields leave five hyphens in a row between the number 12 and the size. Two
    // hyphens then separate the meta's key from the group and the name.
    NavigationPoint point;
    point.Meta.RecordNumber = 12;
    point.GroupName = "Targets";
    point.Name = "P1";
    EXPECT_EQ(point.GetKey(), "12-----(0, 0, 0)--Targets-P1");

    NavigationTrajectory trajectory;
    trajectory.Meta.RecordNumber = 7;
    trajectory.GroupName = "Paths";
    trajectory.Name = "T";
    EXPECT_EQ(trajectory.GetKey(), "7-----(0, 0, 0)--Paths-T");

    // This key has no number in it, so records with the same Name and Type share one key.
    NavigationTrackingData tracking;
    tracking.Name = "Pointer";
    tracking.Type = 3;
    EXPECT_EQ(tracking.GetKey(), "Pointer - 3");

    NavigationImageMeta imageMeta = navigation_test::SampleImageMeta("Head");
    imageMeta.RecordNumber = 4;
    EXPECT_EQ(imageMeta.GetKey(), "4-Head-Doe^Jane-P-1-Head-(4, 3, 2)");

    NavigationObjectMeta objectMeta = navigation_test::SampleObjectMeta("Tumour");
    objectMeta.RecordNumber = 5;
    EXPECT_EQ(objectMeta.GetKey(), "5-Tumour-7-Tumour-(4, 3, 2)");

    NavigationImage image;
    // The assignment brings the meta's number along, so the image's key starts with 4.
    image.Meta = imageMeta;
    image.DeviceType = "IMAGE";
    image.DeviceName = "Head";
    EXPECT_EQ(image.GetKey(), "4-Head-Doe^Jane-P-1-Head-(4, 3, 2)--IMAGE-Head");

    NavigationObject object;
    object.Meta = objectMeta;
    object.DeviceType = "IMAGE";
    object.DeviceName = "Tumour";
    EXPECT_EQ(object.GetKey(), "5-Tumour-7-Tumour-(4, 3, 2)--IMAGE-Tumour");
}

TEST(NavigationRecordNumber, ThreadsGetDistinctNumbers) {
    constexpr int threadCount = 8;
    constexpr int perThread = 10000;
    std::vector<std::vector<uint32_t>> numbers(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // Each thread fills only its own inner vector, and the outer one has its full size before
        // the first thread starts, so no lock is needed. The index is captured by value because
        // the loop goes on changing it.
        threads.emplace_back([&numbers, t] {
            numbers[t].reserve(perThread);
            for (int i = 0; i < perThread; ++i)
                numbers[t].push_back(NavigationTrackingData().RecordNumber);
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::vector<uint32_t> all;
    for (const auto& list : numbers) {
        // Numbers taken by one thread must rise, although those of other threads fall in between.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(all.end(), list.begin(), list.end());
    }
    // Sorting puts equal numbers side by side, where adjacent_find detects them. All 8 * 10000 =
    // 80000 must be different.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(threadCount * perThread));
}

} // namespace
