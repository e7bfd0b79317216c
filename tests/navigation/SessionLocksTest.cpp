// Everything that touches the session at once, for the thread sanitizer: list fillers, session
// save and load, playback, tracker flags and tasks that re-enter the send-thread lock.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "NavigationTestData.h"
#include "TestNavigationSession.h"
#include "TestSupport.h"

namespace {

// Atomic because the receiving threads and the loading thread can run callbacks at the same time.
struct Counts {
    std::atomic<int> images{0};
    std::atomic<int> frames{0};
    std::atomic<int> points{0};
};

// Counts an image only if it arrived whole enough to have a device name; reading the name also
// touches the shared image for the sanitizer.
void OnImage(void* context, std::shared_ptr<NavigationImage> image) {
    if (image && !image->DeviceName.empty())
        ++static_cast<Counts*>(context)->images;
}
void OnFrame(void* context, std::vector<NavigationTrackingData> frame) {
    if (!frame.empty())
        ++static_cast<Counts*>(context)->frames;
}
void OnPoints(void* context, std::vector<NavigationPoint> points) {
    static_cast<Counts*>(context)->points += static_cast<int>(points.size());
}
// These four take their argument and drop it, so they can be registered with a null context.
void OnAnything(void*, std::vector<NavigationImageMeta>) {}
void OnObjectMetas(void*, std::vector<NavigationObjectMeta>) {}
void OnObject(void*, std::shared_ptr<NavigationObject>) {}
void OnTrajectories(void*, std::vector<NavigationTrajectory>) {}

TEST(SessionLocks, EverythingAtOnce) {
    testing_support::TempFolder folder;
    navigation_test::ScopedProgramFolder program(folder.Path());
    TestNavigationSession session;
    Counts counts;
    session.SetImageCallback(&counts, OnImage);
    session.SetTrackingDataCallback(&counts, OnFrame);
    session.SetPointsCallback(&counts, OnPoints);
    session.SetImageMetaCallback(nullptr, OnAnything);
    session.SetObjectMetaCallback(nullptr, OnObjectMetas);
    session.SetObjectCallback(nullptr, OnObject);
    session.SetTrajectoriesCallback(nullptr, OnTrajectories);
    session.SetManifestName("Busy");
    session.ReceiveTrackingFrame({navigation_test::SampleTracking("Pointer", 0)});
    // Saved once before the threads start, so the loading thread finds a manifest from its first
    // round.
    ASSERT_TRUE(session.SaveManifest("Manifest.xml"));
    const std::string manifest = folder.Path() + "/Images/Busy/Manifest.xml";
    ASSERT_EQ(session.Connect("localhost", 18944), 0);

    constexpr int rounds = 40;
    // Holds the threads back until all are created, so that their rounds overlap instead of early
    // ones finishing first.
    std::latch start(1);
    std::atomic<int> lockedTasks{0};
    std::vector<std::thread> threads;
    const auto spawn = [&](std::function<void(int)> work) {
        // The work is moved into the thread because spawn's parameter ends when spawn returns. The
        // latch is taken by reference and outlives the joined threads.
        threads.emplace_back([&start, work = std::move(work)] {
            start.wait();
            for (int i = 0; i < rounds; ++i)
                work(i);
        });
    };
    // Names repeat, here M0, M1 and M2, so rounds replace entries that other threads may be
    // reading.
    spawn([&](int i) { session.ReceiveImageMetas({navigation_test::SampleImageMeta("M" + std::to_string(i % 3))}); });
    spawn([&](int i) { session.ReceiveImage(navigation_test::SampleImage("I" + std::to_string(i % 3), 8)); });
    spawn([&](int i) {
        session.ReceiveObjectMetas({navigation_test::SampleObjectMeta("O" + std::to_string(i % 2))});
        session.ReceiveObject(navigation_test::SampleObject("O" + std::to_string(i % 2), 4));
    });
    spawn([&](int) {
        session.ReceivePoints({navigation_test::SamplePoint("P1")});
        session.ReceiveTrajectories({navigation_test::SampleTrajectory("T1")});
    });
    spawn([&](int i) {
        session.ReceiveTrackingFrame({navigation_test::SampleTracking("Pointer", static_cast<float>(i)),
                                      navigation_test::SampleTracking("Probe", 1)});
    });
    // Results are ignored here, as loads and saves compete for the same files; the load at the end
    // is the one checked.
    spawn([&](int) { session.LoadManifest(manifest); });
    spawn([&](int) { session.SaveManifest("Manifest.xml"); });
    // The index runs to 39 while loads and new frames change the count, so it may lie beyond the
    // last frame.
    spawn([&](int i) { session.ReplayTrackingFrame(static_cast<uint32_t>(i)); });
    spawn([&](int i) {
        session.SetTrackerEnabled(i % 2 ? "Pointer" : "Probe", i % 3 == 0);
        (void)session.GetTrackerFlags();
        (void)session.GetImages();
        (void)session.GetPoints();
        (void)session.GetText();
    });
    // Two posters with 40 rounds give the 80 tasks expected below.
    for (int poster = 0; poster < 2; ++poster)
        spawn([&](int) { session.PostLocked([&] { ++lockedTasks; }); });

    start.count_down();
    for (auto& thread : threads)
        thread.join();
    std::latch drained(1);
    // Posted after the others, so once it has run, the earlier tasks have too. This relies on
    // tasks running in posting order, and it must come before Disconnect.
    session.PostLocked([&] { drained.count_down(); });
    drained.wait();
    EXPECT_EQ(session.Disconnect(), 0);
    EXPECT_EQ(lockedTasks.load(), 2 * rounds);
    EXPECT_GT(counts.images.load(), 0);
    // With the threads gone, the files they fought over must still form a loadable session.
    EXPECT_TRUE(session.LoadManifest(manifest));
}

} // namespace
