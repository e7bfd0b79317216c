// The send queue and its thread, driven through the test session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "NavigationTestData.h"
#include "TestNavigationSession.h"
#include "TestSupport.h"
#include "foundation/StringHelpers.h"

namespace {

int CountOccurrencesOf(const std::string& text, const std::string& search) {
    return CountOccurrences(text, search);
}

class SendQueue : public testing::Test {
  protected:
    // Declared before program_, whose initialiser takes this folder's path; members are built in
    // this order and destroyed in reverse.
    testing_support::TempFolder folder_;
    navigation_test::ScopedProgramFolder program_{folder_.Path()};
};

// Order is checked per posting thread only: each ran[t] must read 0 to 499, while the four
// threads' tasks may interleave freely.
TEST_F(SendQueue, TasksFromFourThreadsRunOnceInPostingOrder) {
    TestNavigationSession session;
    ASSERT_EQ(session.Connect("localhost", 18944), 0);
    constexpr int threadCount = 4;
    constexpr int perThread = 500;
    std::mutex ranMutex;
    std::vector<std::vector<int>> ran(threadCount);
    std::latch allRan(threadCount * perThread);
    std::vector<std::thread> posters;
    for (int t = 0; t < threadCount; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                session.Post([&, t, i] {
                    {
                        std::lock_guard<std::mutex> lock(ranMutex);
                        ran[t].push_back(i);
                    }
                    // Counted down after the push, so once the latch opens at 4 x 500 = 2000 the
                    // test can read ran without the mutex.
                    allRan.count_down();
                });
            }
        });
    }
    for (auto& poster : posters)
        poster.join();
    // Must come before Disconnect, which leaves tasks that are still queued unrun.
    allRan.wait();
    EXPECT_EQ(session.Disconnect(), 0);
    for (int t = 0; t < threadCount; ++t) {
        ASSERT_EQ(ran[t].size(), static_cast<size_t>(perThread));
        for (int i = 0; i < perThread; ++i)
            EXPECT_EQ(ran[t][i], i);
    }
}

// RequestAll and StartTracking only queue their work while there is no connection, so tracking
// stays off until Connect starts the thread. Disconnect without a connection gives 1, and a second
// Connect gives 2.
TEST_F(SendQueue, TasksPostedBeforeConnectRunFirst) {
    TestNavigationSession session;
    EXPECT_EQ(session.Disconnect(), 1);
    session.RequestAll();
    session.StartTracking();
    std::latch done(1);
    session.Post([&] { done.count_down(); });
    EXPECT_FALSE(session.IsTracking());
    ASSERT_EQ(session.Connect("localhost", 18944), 0);
    EXPECT_EQ(session.Connect("localhost", 18944), 2);
    // This latch's task was posted last, so when it opens the requests and the tracking start
    // before it have run.
    done.wait();
    EXPECT_EQ(session.Requests(), (std::vector<std::string>{"GET_IMGMETA", "GET_LBMETA", "GET_POINT", "GET_TRAJ"}));
    EXPECT_TRUE(session.IsTracking());

    // A latch can't be reset, so the stop needs its own.
    std::latch stopped(1);
    session.StopTracking();
    session.Post([&] { stopped.count_down(); });
    stopped.wait();
    EXPECT_FALSE(session.IsTracking());
}

TEST_F(SendQueue, NoTaskRunsAfterDisconnectReturns) {
    TestNavigationSession session;
    ASSERT_EQ(session.Connect("localhost", 18944), 0);
    std::latch firstStarted(1);
    std::latch releaseFirst(1);
    std::atomic<int> secondRuns{0};
    // Holds the send thread inside the first task, so the second is certain to be still queued
    // when Disconnect is called.
    session.PostLocked([&] {
        firstStarted.count_down();
        releaseFirst.wait();
    });
    session.Post([&] { ++secondRuns; });
    firstStarted.wait();

    // Disconnect waits for the running task, which ends only when this test releases it; called on
    // the test's own thread it would never return.
    std::thread disconnecting([&] { EXPECT_EQ(session.Disconnect(), 0); });
    // Disconnect clears the running flag before it waits for the running task.
    while (session.IsConnected())
        std::this_thread::yield();
    // Released only once the running flag is seen cleared. Any earlier, the loop could go on to
    // the second task before the disconnect took effect.
    releaseFirst.count_down();
    disconnecting.join();
    EXPECT_EQ(secondRuns.load(), 0);
    EXPECT_EQ(CountOccurrencesOf(session.GetText(), "Send Closed"), 1);
    EXPECT_NE(session.GetText().find("NavigationInterface::SendThreadFunc("), std::string::npos);

    // The queued task waits for the next connection, and a new connection works.
    std::latch secondRan(1);
    // Queued behind the leftover task, so when this one has run the leftover must have run too,
    // exactly once.
    session.Post([&] { secondRan.count_down(); });
    ASSERT_EQ(session.Connect("localhost", 18944), 0);
    secondRan.wait();
    EXPECT_EQ(secondRuns.load(), 1);
    EXPECT_EQ(session.Disconnect(), 0);
    EXPECT_EQ(CountOccurrencesOf(session.GetText(), "Send Closed"), 2);
}

// Covers both a std::exception, logged with its text, and a thrown int, logged as unknown; neither
// may end the send loop. An empty task is refused at posting.
TEST_F(SendQueue, ThrowingTaskIsLoggedAndTheNextRuns) {
    TestNavigationSession session;
    ASSERT_EQ(session.Connect("localhost", 18944), 0);
    std::latch nextRan(1);
    session.Post([] { throw std::runtime_error("socket gone"); });
    session.Post([] { throw 7; });
    session.Post([&] { nextRan.count_down(); });
    // The third task runs after both throwing ones, so their log lines are already written when
    // this returns.
    nextRan.wait();
    EXPECT_NE(session.GetText().find("Task failed: socket gone"), std::string::npos);
    EXPECT_NE(session.GetText().find("Task failed: unknown exception"), std::string::npos);
    EXPECT_FALSE(session.Post(nullptr));
}

TEST_F(SendQueue, IdleThreadSleeps) {
    TestNavigationSession session;
    ASSERT_EQ(session.Connect("localhost", 18944), 0);
    constexpr int taskCount = 20;
    std::latch ran(taskCount);
    // Waits for the thread's first pass, so that its start isn't counted among the wakeups
    // measured below.
    while (session.SendLoopWakeups() == 0)
        std::this_thread::yield();
    const uint64_t before = session.SendLoopWakeups();
    for (int i = 0; i < taskCount; ++i)
        session.Post([&] { ran.count_down(); });
    ran.wait();
    // Idle time in which a polling loop would pass thousands of times.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // At most one wakeup per task and two to spare, 22 for the 20 tasks. Fewer is fine, as one
    // wakeup may serve several tasks.
    EXPECT_LE(session.SendLoopWakeups() - before, static_cast<uint64_t>(taskCount + 2));
}

// There is no Disconnect here: the destructor has to end the thread itself. A hang or crash in
// reset is what would fail this test, hence the bare SUCCEED.
TEST_F(SendQueue, DestructorStopsARunningThread) {
    auto session = std::make_unique<TestNavigationSession>();
    ASSERT_EQ(session->Connect("localhost", 18944), 0);
    std::latch ran(1);
    session->PostLocked([&] { ran.count_down(); });
    ran.wait();
    session.reset();
    SUCCEED();
}

// A derived session that leaves its send thread running when it ends.
class SessionLeftRunning : public NavigationInterface {
  public:
    int32_t Connect(std::string, int32_t) override { return StartSendThread() ? 0 : 2; }
    // Reports nothing to stop and leaves the thread alone, so stopping it falls to the base class
    // when the session is destroyed.
    int32_t Disconnect() override { return 1; }
    bool IsConnected() override { return IsRunning(); }
    int32_t StartTracking() override { return 0; }
    int32_t StopTracking() override { return 0; }
    int32_t RequestAll() override { return 0; }
    bool Post(Task task) { return PostTask(std::move(task)); }
};

TEST_F(SendQueue, SessionStopsAThreadLeftRunningAndSaysSo) {
    auto session = std::make_unique<SessionLeftRunning>();
    ASSERT_EQ(session->Connect("localhost", 18944), 0);
    std::latch ran(1);
    session->Post([&] { ran.count_down(); });
    ran.wait();
    // Taken while the session still exists; the log file is read after its destruction, when the
    // closing lines are in it.
    const std::string logPath = session->GetLogPath();
    session.reset();
    const std::string log = testing_support::ReadFileBytes(logPath);
    const size_t stopping = log.find("Send thread still running; stopping it");
    ASSERT_NE(stopping, std::string::npos) << log;
    // Searching from the first message's position also checks the order: the thread closes after
    // the notice, not before.
    EXPECT_NE(log.find("Send Closed", stopping), std::string::npos) << log;
    EXPECT_EQ(CountOccurrencesOf(log, "Send Closed"), 1);
}

// Disconnect is called on the send thread itself, which can't wait for its own end, so it must
// return 0 at once and leave the join to a later call.
TEST_F(SendQueue, TaskCanStopItsOwnThread) {
    TestNavigationSession session;
    ASSERT_EQ(session.Connect("localhost", 18944), 0);
    std::latch ran(1);
    session.Post([&] {
        EXPECT_EQ(session.Disconnect(), 0);
        ran.count_down();
    });
    ran.wait();
    // The loop ends after the task; stopping from here joins it, and the session connects again.
    EXPECT_EQ(session.Disconnect(), 1);
    EXPECT_FALSE(session.IsConnected());
    EXPECT_EQ(session.Connect("localhost", 18944), 0);
}

} // namespace
