// Owned workers: jobs that throw are logged, handles join, shutdown waits with a bound; and
// deleting folder trees.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/Paths.h"
#include "foundation/Workers.h"

using testing_support::PathExists;
using testing_support::WriteFileBytes;

namespace {

// The end of the thread it is set on: its thread_local copy is destroyed as that very thread
// exits, after the job and everything it held. A hold keeps the thread from ending until opened.
struct ThreadEnd {
    std::atomic<bool>* ended = nullptr;
    std::latch* hold = nullptr;
    ~ThreadEnd() {
        if (hold)
            hold->wait();
        if (ended)
            ended->store(true);
    }
};
thread_local ThreadEnd threadEnd;

bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + testing_support::HangTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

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
    EXPECT_EQ(BusyWorkerCount(), 1);
    release.count_down();
    EXPECT_TRUE(JoinWorkers(-1));
    EXPECT_TRUE(held.IsFinished());
    held.Join();
    EXPECT_EQ(RunningWorkerCount(), 0);
    EXPECT_EQ(BusyWorkerCount(), 0);
}

// A job that has returned is no longer busy, though its thread waits for its join.
TEST(WorkersTest, AFinishedWorkerIsNotBusyBeforeItsJoin) {
    WorkerHandle done = StartWorker("short job", [] {});
    ASSERT_TRUE(WaitUntil([&] { return done.IsFinished(); }));
    EXPECT_EQ(RunningWorkerCount(), 1);
    EXPECT_EQ(BusyWorkerCount(), 0);
    done.Join();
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
        std::atomic<bool> threadEnded{false};
        WorkerHandle worker =
            StartWorker("finishing job", [held = std::move(held), &threadEnded] { threadEnd.ended = &threadEnded; });
        while (!worker.IsFinished())
            std::this_thread::yield();
        std::latch start(2);
        bool heldGoneAfterJoin = false;
        bool threadGoneAfterJoin = false;
        std::thread joiner([&] {
            start.arrive_and_wait();
            worker.Join();
            heldGoneAfterJoin = watch.expired();
            threadGoneAfterJoin = threadEnded.load();
        });
        start.arrive_and_wait();
        StartWorker("next job", [] {}).Join();
        joiner.join();
        EXPECT_TRUE(heldGoneAfterJoin) << round;
        EXPECT_TRUE(threadGoneAfterJoin) << round;
    }
    EXPECT_TRUE(JoinWorkers(-1));
}

// The next start takes every finished worker and joins their threads one after another. A
// handle's Join waiting on that returns once its own thread is gone, while a thread taken with
// it is still ending (here held in its exit until the Join has returned).
TEST(WorkersTest, AHandleJoinedByTheNextStartWaitsOnlyForItsOwnThread) {
    ASSERT_TRUE(JoinWorkers(testing_support::HangTimeoutMs));
    ASSERT_EQ(RunningWorkerCount(), 0);
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondEnded{false};
    std::latch secondMayEnd(1);
    WorkerHandle first = StartWorker("first job", [&] { threadEnd.ended = &firstEnded; });
    WorkerHandle second = StartWorker("second job", [&] {
        threadEnd.ended = &secondEnded;
        threadEnd.hold = &secondMayEnd;
    });
    ASSERT_TRUE(WaitUntil([&] { return first.IsFinished() && second.IsFinished(); }));
    // Joins both in their start order, then stays in the second's join until it may end.
    std::thread starter([] { StartWorker("next job", [] {}).Join(); });
    ASSERT_TRUE(WaitUntil([] { return RunningWorkerCount() == 1; })) << "the next start took both";
    auto joined = std::async(std::launch::async, [&] {
        first.Join();
        return std::pair(firstEnded.load(), secondEnded.load());
    });
    // A right Join returns at once, its thread having ended. A wrong one stays until the second job
    // may end: the second job is let go after a while either way, and the order of the two ends
    // tells which Join this was, so a wrong one fails in seconds instead of after the hang bound.
    joined.wait_for(std::chrono::seconds(10));
    secondMayEnd.count_down();
    starter.join();
    const auto [firstGone, secondGone] = joined.get();
    EXPECT_TRUE(firstGone) << "Join returned before its own thread ended";
    EXPECT_FALSE(secondGone) << "the first handle's Join waited for the second job's thread";
    second.Join();
    EXPECT_TRUE(secondEnded.load());
    EXPECT_TRUE(JoinWorkers(testing_support::HangTimeoutMs));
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
