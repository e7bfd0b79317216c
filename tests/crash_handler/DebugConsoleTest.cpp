#include <gtest/gtest.h>
#include <sys/wait.h>

#include "HelperRun.h"
#include "TestSupport.h"

// The helper printf's into a pipe and leaves with _exit, which flushes nothing: only an
// unbuffered console gets the text out.
TEST(DebugConsole, TextReachesThePipeOnlyWithTheConsoleOpen) {
    testing_support::TempFolder folder;
    HelperResult opened = RunCrashHelper("console", folder.Path());
    ASSERT_TRUE(WIFEXITED(opened.status));
    EXPECT_EQ(opened.output, "console text");

    HelperResult closed = RunCrashHelper("no-console", folder.Path());
    ASSERT_TRUE(WIFEXITED(closed.status));
    EXPECT_EQ(closed.output, "");
}
