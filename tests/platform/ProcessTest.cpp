// Starting programs with an argument vector, reading their output, waiting with a bound.
#include <gtest/gtest.h>

#include "platform/Process.h"

namespace {

// Waits on a child that ends by itself: only a hang reaches this, however loaded the machine.
constexpr int32_t HangLimitMs = 300000;

TEST(ProcessTest, ReadsOutputLinesAndExitStatus) {
    ChildProcess child;
    // Arguments pass unchanged: no shell sees the quote or the semicolon.
    ASSERT_TRUE(child.Start({"printf", "%s\\n%s\\n", "first line", "it's; fine"}, true));
    std::string line;
    ASSERT_TRUE(child.ReadOutputLine(line, HangLimitMs));
    EXPECT_EQ(line, "first line");
    ASSERT_TRUE(child.ReadOutputLine(line, HangLimitMs));
    EXPECT_EQ(line, "it's; fine");
    EXPECT_FALSE(child.ReadOutputLine(line, HangLimitMs)); // end of output
    int status = -1;
    ASSERT_TRUE(child.Wait(HangLimitMs, status));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(child.IsRunning());
}

TEST(ProcessTest, ReportsFailureStatus) {
    ChildProcess child;
    ASSERT_TRUE(child.Start({"false"}, false));
    int status = -1;
    ASSERT_TRUE(child.Wait(HangLimitMs, status));
    EXPECT_EQ(status, 1);
}

TEST(ProcessTest, MissingProgramDoesNotStart) {
    ChildProcess child;
    EXPECT_FALSE(child.Start({"oculent-no-such-program"}, true));
    EXPECT_FALSE(child.IsRunning());
    EXPECT_FALSE(child.Start({}, false));
}

TEST(ProcessTest, WaitIsBoundedAndKillEndsTheChild) {
    ChildProcess child;
    ASSERT_TRUE(child.Start({"sleep", "30"}, true));
    int status = -1;
    EXPECT_FALSE(child.Wait(100, status));
    EXPECT_TRUE(child.IsRunning());
    std::string line;
    EXPECT_FALSE(child.ReadOutputLine(line, 100)); // nothing printed yet: the time-out ends the read
    child.Kill();
    EXPECT_FALSE(child.IsRunning());
}

} // namespace
