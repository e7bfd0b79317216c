/*
 * Tests the life of a thread object: start, wait, stop request, exit code, restart and
 * destruction, and then the smaller handle that runs a plain function. Run bodies are supplied as
 * lambdas and held or released through latches, so each assertion meets a known state instead of
 * relying on sleeps. Flags that must be read after a thread object is gone live outside its scope.
 * Captured log output shows which paths report something and which stay silent.
 */
#include "foundation/CThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <latch>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include "LogCapture.h"

namespace {

using testing_support::LogCapture;

// A thread whose Run is given by the test. Its destructor stops the thread first, as every
// subclass whose Run uses its members must.
class TestThread : public CThread {
  public:
    explicit TestThread(std::function<uint32_t(TestThread&, uint32_t)> body) : body_(std::move(body)) {}
    ~TestThread() override { Stop(true); }

    // The counter rises before the body is called, so the body can tell from it which run it is
    // in. The thread id is also stored first, and a test that has waited for the body to begin can
    // read it.
    uint32_t Run(uint32_t argument) override {
        runs.fetch_add(1);
        runThreadId.store(static_cast<uint32_t>(gettid()));
        return body_(*this, argument);
    }
    void OnStopRequested() override { stopRequests.fetch_add(1); }

    // Atomic because the running thread and the test thread both use them without a lock.
    std::atomic<int> runs{0};
    std::atomic<int> stopRequests{0};
    std::atomic<uint32_t> runThreadId{0};

  private:
    std::function<uint32_t(TestThread&, uint32_t)> body_;
};

// Run holds until released; counts down entered first.
struct Gate {
    // Latches count down once and cannot be reset, so a Gate serves a single Hold: a second one
    // would count entered below zero, which is undefined.
    std::latch entered{1};
    std::latch release{1};
    uint32_t Hold(uint32_t result) {
        entered.count_down();
        release.wait();
        return result;
    }
};

} // namespace

TEST(CThreadTest, ExitCodeIsStillActiveUntilRunReturns) {
    Gate gate;
    TestThread thread([&](TestThread&, uint32_t argument) { return gate.Hold(argument); });
    ASSERT_EQ(thread.Start(7), 0u);
    gate.entered.wait();
    EXPECT_EQ(thread.GetExitCode(), CThread::StillActive);
    EXPECT_TRUE(thread.IsRunning());
    // Run is held, so the wait must give up after its limit; the thread stays tracked and can be
    // waited for again below.
    EXPECT_EQ(thread.Wait(10), CThread::WaitTimeout);
    // The id is the new thread's system id and known when Start returned.
    EXPECT_NE(thread.GetThreadId(), 0u);
    // The wait on entered makes this comparison sound, because Run stores its own id before it
    // reaches the gate.
    EXPECT_EQ(thread.GetThreadId(), thread.runThreadId.load());
    gate.release.count_down();
    EXPECT_EQ(thread.Wait(CThread::Infinite), 0u);
    EXPECT_EQ(thread.GetExitCode(), 7u);
    EXPECT_FALSE(thread.IsRunning());
}

// Before a start, Wait reports NoThread even with a limit of zero, and Stop returns 0 without
// calling OnStopRequested.
TEST(CThreadTest, NothingTrackedBeforeStart) {
    TestThread thread([](TestThread&, uint32_t) { return 0u; });
    EXPECT_EQ(thread.Wait(0), CThread::NoThread);
    EXPECT_EQ(thread.Stop(true), 0u);
    EXPECT_EQ(thread.stopRequests.load(), 0);
}

TEST(CThreadTest, StopWithoutTerminateLeavesTheThreadRunning) {
    Gate gate;
    // Declared outside the block so that it outlives the thread object and can be read after the
    // join.
    std::atomic<bool> finished{false};
    {
        TestThread thread([&](TestThread&, uint32_t) {
            gate.Hold(0);
            finished.store(true);
            return 3u;
        });
        ASSERT_EQ(thread.Start(0), 0u);
        gate.entered.wait();
        EXPECT_EQ(thread.Stop(false), CThread::StillActive);
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_EQ(thread.Wait(0), CThread::NoThread); // the handle is forgotten
        EXPECT_FALSE(finished.load());
        EXPECT_EQ(thread.stopRequests.load(), 0);
        // Must happen before the block ends: the destructor joins, and Run cannot return while the
        // gate is closed.
        gate.release.count_down();
    } // joined here
    EXPECT_TRUE(finished.load());
}

TEST(CThreadTest, StopRequestEndsAPollingRun) {
    std::latch entered(1);
    std::atomic<bool> finished{false};
    TestThread thread([&](TestThread& self, uint32_t) {
        entered.count_down();
        while (!self.StopRequested())
            std::this_thread::yield();
        finished.store(true);
        return 0u;
    });
    ASSERT_EQ(thread.Start(0), 0u);
    // Without this wait the stop could arrive before Run has begun, and polling would not be
    // tested.
    entered.wait();
    // The result is the exit code found when the stop was asked for, so it is StillActive although
    // Run has finished by the time the call returns.
    EXPECT_EQ(thread.Stop(true), CThread::StillActive);
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(thread.stopRequests.load(), 1);
}

// The gate ignores the stop flag, so Stop has to give up after its limit and log one line. The
// thread stays tracked, and its id is still available to compare with that line.
TEST(CThreadTest, StopOfARunIgnoringTheFlagIsBoundedAndLogged) {
    Gate gate;
    LogCapture log;
    {
        TestThread thread([&](TestThread&, uint32_t) { return gate.Hold(0); });
        thread.SetStopTimeout(50);
        ASSERT_EQ(thread.Start(0), 0u);
        gate.entered.wait();
        EXPECT_EQ(thread.Stop(true), CThread::StillActive);
        EXPECT_EQ(thread.stopRequests.load(), 1);
        EXPECT_EQ(log.Count("CThread::Stop"), 1);
        EXPECT_TRUE(log.Contains(std::to_string(thread.GetThreadId())));
        gate.release.count_down();
    } // the destructor joins the thread
    EXPECT_EQ(log.LineCount(), 1);
}

TEST(CThreadTest, DestroyingAnEndedThreadRequestsNoStop) {
    LogCapture log;
    std::atomic<int>* requests = nullptr;
    int seen = -1;
    {
        TestThread thread([](TestThread&, uint32_t) { return 1u; });
        requests = &thread.stopRequests;
        ASSERT_EQ(thread.Start(0), 0u);
        ASSERT_EQ(thread.Wait(CThread::Infinite), 0u);
        EXPECT_EQ(thread.Stop(true), 1u);
        // Copied while the object lives, since the counter is a member and the pointer is of no
        // use after the block.
        seen = requests->load();
    }
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(log.LineCount(), 0);
}

TEST(CThreadTest, StartWhileRunningIsBusyAndAfterTheEndRunsAgain) {
    Gate gate;
    TestThread thread([&](TestThread& self, uint32_t argument) {
        // Only the first run may hold, as the gate's latches are used up after it. The second
        // returns at once with a result that shows its own argument.
        if (self.runs.load() == 1)
            return gate.Hold(argument);
        return argument + 100;
    });
    ASSERT_EQ(thread.Start(1), 0u);
    gate.entered.wait();
    // The refused start leaves no trace: the counter stays at 1, and the first run still ends with
    // its argument 1, not 2.
    EXPECT_EQ(thread.Start(2), static_cast<uint32_t>(EBUSY));
    EXPECT_EQ(thread.runs.load(), 1);
    gate.release.count_down();
    ASSERT_EQ(thread.Wait(CThread::Infinite), 0u);
    EXPECT_EQ(thread.GetExitCode(), 1u);

    ASSERT_EQ(thread.Start(5), 0u);
    ASSERT_EQ(thread.Wait(CThread::Infinite), 0u);
    // The second run received 5, and 5 + 100 = 105, so neither the old exit code nor the old
    // argument survives the restart.
    EXPECT_EQ(thread.GetExitCode(), 105u);
    EXPECT_EQ(thread.runs.load(), 2);
}

TEST(CThreadTest, ExceptionOutOfRunIsLoggedAndFails) {
    LogCapture log;
    // The return type is spelled out because a body that only throws would be deduced as void. The
    // exception ends up as a log line and FailedExitCode, and Wait still succeeds as for a normal
    // end.
    TestThread thread([](TestThread&, uint32_t) -> uint32_t { throw std::runtime_error("socket vanished"); });
    ASSERT_EQ(thread.Start(0), 0u);
    ASSERT_EQ(thread.Wait(CThread::Infinite), 0u);
    EXPECT_EQ(thread.GetExitCode(), CThread::FailedExitCode);
    EXPECT_TRUE(log.Contains("|CThread::Run socket vanished"));
}

namespace {

// Run reads nothing of the subclass once it runs, so the base destructor may wait for it.
TEST(CThreadTest, RequestStopAsksWithoutWaiting) {
    Gate gate;
    TestThread thread([&](TestThread&, uint32_t) { return gate.Hold(7); });
    thread.RequestStop(); // nothing runs yet
    EXPECT_EQ(thread.stopRequests.load(), 0);
    ASSERT_EQ(thread.Start(0), 0u);
    gate.entered.wait();
    // Run ignores the flag and still holds: the request returns at once all the same.
    thread.RequestStop();
    EXPECT_TRUE(thread.StopRequested());
    EXPECT_EQ(thread.stopRequests.load(), 1);
    EXPECT_EQ(thread.GetExitCode(), CThread::StillActive);
    gate.release.count_down();
    EXPECT_EQ(thread.Wait(CThread::Infinite), 0u);
    EXPECT_EQ(thread.GetExitCode(), 7u);
    thread.RequestStop(); // ended: no second call
    EXPECT_EQ(thread.stopRequests.load(), 1);
}

// Has no Stop in a destructor of its own, so the request and the wait are left to the base class,
// which is what the test below examines.
class PollingThread : public CThread {
  public:
    PollingThread(std::latch* entered, std::latch* stopSeen, std::latch* release, std::atomic<bool>* finished)
        : entered_(entered), stopSeen_(stopSeen), release_(release), finished_(finished) {}
    uint32_t Run(uint32_t) override {
        // The members are copied before entered is counted down. From then on the subclass part
        // may be destroyed, and Run touches only these locals and the base's flag.
        std::latch* entered = entered_;
        std::latch* stopSeen = stopSeen_;
        std::latch* release = release_;
        std::atomic<bool>* finished = finished_;
        entered->count_down();
        while (!StopRequested())
            std::this_thread::yield();
        stopSeen->count_down();
        release->wait();
        finished->store(true);
        return 0;
    }

  private:
    std::latch* entered_;
    std::latch* stopSeen_;
    std::latch* release_;
    std::atomic<bool>* finished_;
};

} // namespace

TEST(CThreadTest, DestructorRequestsTheStopAndWaitsUntilRunReturns) {
    std::latch entered(1);
    std::latch stopSeen(1);
    std::latch release(1);
    std::atomic<bool> finished{false};
    // Releases Run only once the destructor's stop request arrived.
    std::thread releaser([&] {
        stopSeen.wait();
        release.count_down();
    });
    {
        PollingThread thread(&entered, &stopSeen, &release, &finished);
        thread.SetStopTimeout(20);
        ASSERT_EQ(thread.Start(0), 0u);
        // Keeps the destructor from starting while Run may still be copying its members.
        entered.wait();
    }
    // True only if the destructor waited for Run to return, because the flag is set as its last
    // step.
    EXPECT_TRUE(finished.load());
    releaser.join();
}

TEST(ThreadHandleTest, StartRunsTheFunctionAndCloseForgetsTheThread) {
    // Shared with the thread, which may still be returning after the handle let it go.
    struct Seen {
        std::latch ran{1};
        std::atomic<void*> argument{nullptr};
    };
    auto seen = std::make_shared<Seen>();
    int owner = 0;
    ThreadHandle handle;
    handle.owner = &owner;
    handle.argument = &owner;
    // The shared pointer is captured by value, so the latch and the stored argument live as long
    // as either side needs them.
    handle.function = [seen](void* argument) {
        seen->argument.store(argument);
        seen->ran.count_down();
    };
    ASSERT_TRUE(handle.Start());
    EXPECT_NE(handle.threadId, 0u);
    // A second start is refused as long as the handle holds a thread, whether or not its function
    // has already finished.
    EXPECT_FALSE(handle.Start()); // still held
    seen->ran.wait();
    EXPECT_EQ(seen->argument.load(), &owner);
    handle.Close();
    EXPECT_EQ(handle.threadId, 0u);
    EXPECT_FALSE(handle.thread.joinable());
}
