#include <csignal>
#include <gtest/gtest.h>
#include <regex>
#include <sys/wait.h>

#include "HelperRun.h"
#include "TestSupport.h"

namespace {

struct CrashCase {
    const char* mode;
    int signal;
    const char* function; // named in the backtrace
    const char* logName;  // the dump is named after this log
};

std::vector<std::string> DumpsBelow(const std::string& folder) {
    std::vector<std::string> dumps;
    for (const std::string& path : testing_support::FilesBelow(folder)) {
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".dmp") == 0)
            dumps.push_back(path);
    }
    return dumps;
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

} // namespace

TEST(MiniDumper, EveryCrashLeavesOneDumpAndExitsWith128PlusTheSignal) {
    const CrashCase cases[] = {
        {"null", SIGSEGV, "CrashByNullWrite", "View"},
        {"abort", SIGABRT, "CrashByAbort", "View"},
        {"divide", SIGFPE, "CrashByDivision", "View"},
        {"overflow", SIGSEGV, "CrashByRecursion", "View"},
        {"worker-overflow", SIGSEGV, "CrashByRecursion", "Worker"},
        {"worker-without-log", SIGSEGV, "CrashByNullWrite", "View"},
        {"two-threads", SIGSEGV, "CrashByNullWrite", "View"},
    };
    const std::string stamp = "[0-9]{8} [0-9]{6}";
    for (const CrashCase& crash : cases) {
        SCOPED_TRACE(crash.mode);
        testing_support::TempFolder folder;
        HelperResult result = RunCrashHelper(crash.mode, folder.Path());
        ASSERT_TRUE(WIFEXITED(result.status)) << "died by signal " << WTERMSIG(result.status);
        EXPECT_EQ(WEXITSTATUS(result.status), 128 + crash.signal);

        std::vector<std::string> dumps = DumpsBelow(folder.Path());
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_EQ(dumps[0].substr(0, folder.Path().size() + 14), folder.Path() + "/Oculent/Logs/");
        EXPECT_TRUE(std::regex_match(
            NameOf(dumps[0]), std::regex(std::string(crash.logName) + " " + stamp + "\\.log\\." + stamp + "\\.dmp")))
            << NameOf(dumps[0]);
        std::string dump = testing_support::ReadFileBytes(dumps[0]);
        EXPECT_NE(dump.find("Signal: " + std::to_string(crash.signal) + " ("), std::string::npos);
        EXPECT_NE(dump.find("\nThread: "), std::string::npos);
        EXPECT_NE(dump.find("Backtrace:\n"), std::string::npos);
        EXPECT_NE(dump.find(crash.function), std::string::npos) << dump.substr(0, 3000);
        EXPECT_NE(dump.find("\nMaps:\n"), std::string::npos);
        if (std::string(crash.mode) == "null") {
            EXPECT_NE(dump.find("\nAddress: 0x0\n"), std::string::npos);
        }
    }
}

TEST(MiniDumper, CrashBeforeAnyLogNamesTheDumpCrash) {
    testing_support::TempFolder folder;
    HelperResult result = RunCrashHelper("no-log", folder.Path());
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 128 + SIGSEGV);
    std::vector<std::string> dumps = DumpsBelow(folder.Path());
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(std::regex_match(NameOf(dumps[0]), std::regex("crash\\.[0-9]{8} [0-9]{6}\\.dmp"))) << dumps[0];
}

TEST(MiniDumper, UnwritableLogsFolderReportsOnStandardErrorAndStillFails) {
    testing_support::TempFolder folder;
    // A file where the folder should be: refused even to root.
    testing_support::WriteFileBytes(folder / "Oculent/Logs", "not a folder");
    HelperResult result = RunCrashHelper("unwritable", folder.Path());
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 128 + SIGSEGV);
    EXPECT_NE(result.errors.find("Failed to create the mini-dump file '" + folder.Path() + "/Oculent/Logs/View "),
              std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("' (error "), std::string::npos);
    EXPECT_TRUE(DumpsBelow(folder.Path()).empty());
}

TEST(MiniDumper, WithADebuggerNothingIsInstalled) {
    testing_support::TempFolder folder;
    HelperResult result = RunCrashHelper("debugger", folder.Path());
    ASSERT_TRUE(WIFSIGNALED(result.status));
    EXPECT_EQ(WTERMSIG(result.status), SIGSEGV);
    EXPECT_TRUE(DumpsBelow(folder.Path()).empty());
}

TEST(MiniDumper, SecondInstanceAborts) {
    testing_support::TempFolder folder;
    HelperResult result = RunCrashHelper("second", folder.Path());
    ASSERT_TRUE(WIFSIGNALED(result.status));
    EXPECT_EQ(WTERMSIG(result.status), SIGABRT);
    EXPECT_NE(result.errors.find("!s_pMiniDumper"), std::string::npos);
    EXPECT_TRUE(DumpsBelow(folder.Path()).empty());
}
