// Owned workers: jobs that throw are logged, handles join, shutdown waits with a bound; and
// deleting folder trees.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>

#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/Paths.h"
#include "foundation/Workers.h"

using testing_support::PathExists;
using testing_support::WriteFileBytes;

TEST(WorkersTest, JobsRunOnTheirOwnThreadAndJoin) {
    std::atomic<bool> ran{false};
    std::thread::id jobThread;
    WorkerHandle worker = StartWorker("test job", [&] {
        jobThread = std::this_thread::get_id();
        ran = true;
    });
    worker.Join();
    EXPECT_TRUE(ran);
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_TRUE(worker.IsFinished());
    worker.Join(); // a second join does nothing
}

TEST(WorkersTest, AThrowingJobIsLoggedAndEndsOnlyItself) {
    testing_support::TestLog log;
    StartWorker("failing job", [] { throw std::runtime_error("broken input"); }).Join();
    StartWorker("odd job", [] { throw 42; }).Join();
    EXPECT_NE(log.Text().find("failing job failed: broken input"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("odd job failed: unknown exception"), std::string::npos) << log.Text();
}

TEST(WorkersTest, JoinWorkersWaitsWithABound) {
    std::latch release(1);
    WorkerHandle held = StartWorker("held job", [&] { release.wait(); });
    EXPECT_FALSE(JoinWorkers(50));
    EXPECT_FALSE(held.IsFinished());
    release.count_down();
    EXPECT_TRUE(JoinWorkers(-1));
    EXPECT_TRUE(held.IsFinished());
    held.Join();
    EXPECT_EQ(RunningWorkerCount(), 0);
}

TEST(WorkersTest, AWorkerMayStartAndJoinAnother) {
    std::atomic<int> inner{0};
    StartWorker("outer", [&] { StartWorker("inner", [&] { ++inner; }).Join(); }).Join();
    EXPECT_EQ(inner, 1);
}

// A finished worker is joined by whichever thread comes first: its handle's Join on one thread,
// or the lazy join of a StartWorker on another. Either way the handle's Join returns only once
// the thread is gone, with what the job held.
TEST(WorkersTest, AHandleJoinedWhileAnotherThreadJoinsItLazilyReturnsOnceTheThreadIsGone) {
    for (int round = 0; round < 200; ++round) {
        auto held = std::make_shared<int>(round);
        std::weak_ptr<int> watch = held;
        WorkerHandle worker = StartWorker("finishing job", [held = std::move(held)] {});
        while (!worker.IsFinished())
            std::this_thread::yield();
        std::latch start(2);
        bool goneAfterJoin = false;
        std::thread joiner([&] {
            start.arrive_and_wait();
            worker.Join();
            goneAfterJoin = watch.expired();
        });
        start.arrive_and_wait();
        StartWorker("next job", [] {}).Join();
        joiner.join();
        EXPECT_TRUE(goneAfterJoin) << round;
    }
    EXPECT_TRUE(JoinWorkers(-1));
}

TEST(DeleteDirectoryTreeTest, DeletesTreesAndRefusesOverlongPaths) {
    testing_support::TempFolder root;
    WriteFileBytes(root / "tree/a/b/file", "x");
    EXPECT_EQ(DeleteDirectoryTree(root / "tree///"), 0);
    EXPECT_FALSE(PathExists(root / "tree"));
    EXPECT_EQ(DeleteDirectoryTree(root / "never-there"), 0);
    EXPECT_EQ(DeleteDirectoryTree(""), 1);
    EXPECT_EQ(DeleteDirectoryTree("/"), 1);
    WriteFileBytes(root / "long/file", "x");
    const std::string prefix = root / "long";
    // 519 characters are the limit; trailing separators do not count.
    std::string longPath = prefix + "/" + std::string(519 - prefix.size() - 1, 'a');
    ASSERT_EQ(longPath.size(), 519u);
    WriteFileBytes(longPath.substr(0, prefix.size() + 1 + 200) + "/file", "x");
    EXPECT_EQ(DeleteDirectoryTree(longPath + "a"), 1);
    EXPECT_EQ(DeleteDirectoryTree(root / "long/\\"), 0);
    EXPECT_FALSE(PathExists(root / "long"));
}
