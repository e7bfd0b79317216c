// The pump without video: timers, posted records and the termination signal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "TestSupport.h"
#include "platform/MessagePump.h"
#include "platform/PumpInternal.h"
#include "platform/Timers.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::HangTimeout;
using testing_support::HangTimeoutMs;

class MessagePumpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KillAllWindowTimers();
        ClearWindowMessages();
    }
    void TearDown() override {
        KillAllWindowTimers();
        ClearWindowMessages();
    }

    static int DrainTimers(uint32_t id) {
        int count = 0;
        WindowMessage message;
        while (PeekWindowMessage(message)) {
            if (message.message == WM_TIMER && message.wParam == id)
                ++count;
        }
        return count;
    }
};

TEST_F(MessagePumpTest, TimerRepeatsWithItsId) {
    // Read before the timer is set: its deadlines count from the timer's own reading of the clock.
    const auto start = Clock::now();
    SetWindowTimer(2362, 20);
    int seen = 0;
    WindowMessage message;
    while (seen < 3 && Clock::now() - start < HangTimeout) {
        if (WaitWindowMessage(message, HangTimeoutMs)) {
            EXPECT_EQ(message.message, WM_TIMER);
            EXPECT_EQ(message.wParam, 2362u);
            ++seen;
        }
    }
    EXPECT_EQ(seen, 3);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
}

TEST_F(MessagePumpTest, UnpumpedTimerKeepsAtMostOnePending) {
    SetWindowTimer(2362, 20);
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    // Not a sleep for ordering: the test is that time passes without pumping.
    std::this_thread::sleep_until(until);
    const auto beforeTake = PumpClock::now();
    WindowMessage message;
    ASSERT_TRUE(PeekWindowMessage(message));
    EXPECT_EQ(message, (WindowMessage{WM_TIMER, 2362, 0}));
    // Fifteen intervals passed, yet nothing more is owed: the next one is due a whole interval
    // after the take (a second peek could itself come an interval late on a loaded machine).
    const auto next = NextTimerDeadline();
    ASSERT_TRUE(next.has_value());
    EXPECT_GE(*next, beforeTake + std::chrono::milliseconds(20));
}

TEST_F(MessagePumpTest, KilledTimerSendsNothing) {
    SetWindowTimer(7, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    KillWindowTimer(7);
    EXPECT_EQ(DrainTimers(7), 0);
    WindowMessage message;
    EXPECT_FALSE(WaitWindowMessage(message, 50));
}

TEST_F(MessagePumpTest, SameIdReplacesTheInterval) {
    SetWindowTimer(5, 10);
    SetWindowTimer(5, 60000);
    WindowMessage message;
    EXPECT_FALSE(WaitWindowMessage(message, 100));
}

TEST_F(MessagePumpTest, WaitTimesOutWithoutRecords) {
    WindowMessage message;
    const auto start = Clock::now();
    EXPECT_FALSE(WaitWindowMessage(message, 120));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(120));
    EXPECT_FALSE(PeekWindowMessage(message));
}

TEST_F(MessagePumpTest, PostedRecordsComeInOrderAndWakeAWait) {
    PostWindowMessage(WindowMessage{WM_SIZE, 0, 1});
    PostWindowMessage(WindowMessage{WM_CLOSE, 0, 2});
    WindowMessage message;
    ASSERT_TRUE(PeekWindowMessage(message));
    EXPECT_EQ(message, (WindowMessage{WM_SIZE, 0, 1}));
    ASSERT_TRUE(PeekWindowMessage(message));
    EXPECT_EQ(message, (WindowMessage{WM_CLOSE, 0, 2}));

    std::thread poster([] { PostWindowMessage(WindowMessage{WM_TIMER, 9, 0}); });
    ASSERT_TRUE(WaitWindowMessage(message, HangTimeoutMs));
    EXPECT_EQ(message.wParam, 9u);
    poster.join();
}

// Another thread's wake ends even a wait without limit (a hang here is the failure).
TEST_F(MessagePumpTest, WakeFromAnotherThreadEndsAWaitWithoutLimit) {
    for (int round = 0; round < 3; ++round) {
        std::thread waker([] { WakeWindowMessageWait(); });
        WindowMessage message;
        EXPECT_FALSE(WaitWindowMessage(message, -1));
        waker.join();
    }
}

TEST_F(MessagePumpTest, WakesBeforeAWaitEndTheNextWaitOnceAndRecordsComeFirst) {
    WakeWindowMessageWait();
    WakeWindowMessageWait();
    PostWindowMessage(WindowMessage{WM_SIZE, 0, 1});
    WindowMessage message;
    ASSERT_TRUE(WaitWindowMessage(message, -1)) << "a queued record is taken before the wake ends a wait";
    EXPECT_EQ(message, (WindowMessage{WM_SIZE, 0, 1}));
    EXPECT_FALSE(WaitWindowMessage(message, -1));
    // Both wakes came before the wait: they end one wait, and the next waits its whole time.
    const auto start = Clock::now();
    EXPECT_FALSE(WaitWindowMessage(message, 60));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
}

TEST_F(MessagePumpTest, TerminationSignalBecomesOneClose) {
    InstallTerminationSignalHandlers();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::raise(signal);
        std::raise(signal);
        WindowMessage message;
        // The handler has run: the close is there at once, a wait of no time takes it.
        ASSERT_TRUE(WaitWindowMessage(message, 0)) << signal;
        EXPECT_EQ(message.message, WM_CLOSE);
        EXPECT_FALSE(PeekWindowMessage(message)) << "one close per request";
    }
}

TEST_F(MessagePumpTest, SignalArrivingDuringALongWaitEndsIt) {
    InstallTerminationSignalHandlers();
    // The handler runs on the raising thread; the waiting thread only sees the flag.
    std::thread raiser([] { std::raise(SIGTERM); });
    WindowMessage message;
    // Nothing else ends this wait: only a look at the flag between slices returns the close.
    ASSERT_TRUE(WaitWindowMessage(message, HangTimeoutMs)) << "the wait looks at the flag between slices";
    EXPECT_EQ(message.message, WM_CLOSE);
    raiser.join();
    EXPECT_FALSE(PeekWindowMessage(message));
}

TEST(CaretBlinkTest, IsTheWindowsDefault) {
    EXPECT_EQ(GetCaretBlinkTime(), 530u);
}

} // namespace
