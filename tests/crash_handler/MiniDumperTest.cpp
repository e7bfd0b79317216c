/*
 * Runs the crash helper in fresh temporary folders and judges the crash handler from outside, by
 * the wait status, the standard error and the log and dump files left behind. A handled crash is
 * an exit with 128 plus the signal, while an unhandled one is a death by that signal, so each test
 * first checks which of the two it got. Small helpers find the files by their suffix and strip the
 * log lines down to their messages, which are compared with what the helper is known to log.
 */
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "HelperRun.h"
#include "TestSupport.h"

namespace {

struct CrashCase {
    const char* mode;
    int signal;
    const char* function; // named in the backtrace
    const char* logName;  // the dump is named after this log
};

// The length check comes first because the subtraction would wrap on a shorter path.
std::vector<std::string> DumpsBelow(const std::string& folder) {
    std::vector<std::string> dumps;
    for (const std::string& path : testing_support::FilesBelow(folder)) {
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".dmp") == 0)
            dumps.push_back(path);
    }
    return dumps;
}

// Without a slash rfind gives npos, and adding one wraps to 0, so the whole path is returned.
std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

} // namespace

TEST(MiniDumper, EveryCrashLeavesOneDumpAndExitsWith128PlusTheSignal) {
    // The overflow cases use up the crashing thread's stack, so a handler can run there only on an
    // alternate signal stack. The worker that opened a log gives the dump its name; the one
    // without falls back to the main thread's View. Two threads crashing together must still leave
    // one dump.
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
        // 14 is the length of "/Oculent/Logs/".
        EXPECT_EQ(dumps[0].substr(0, folder.Path().size() + 14), folder.Path() + "/Oculent/Logs/");
        // Two stamps are expected: the first belongs to the log's own name, the second to the
        // dump.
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

// In this mode the helper opens no thread log, so there is no log name to build on and "crash"
// takes its place.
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
    // The path is compared only up to the log's name, as the stamps after it change with every
    // run.
    EXPECT_NE(result.errors.find("Failed to create the mini-dump file '" + folder.Path() + "/Oculent/Logs/View "),
              std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("' (error "), std::string::npos);
    EXPECT_TRUE(DumpsBelow(folder.Path()).empty());
}

TEST(MiniDumper, WithADebuggerNothingIsInstalled) {
    testing_support::TempFolder folder;
    HelperResult result = RunCrashHelper("debugger", folder.Path());
    // The signal keeps its default action, so the process dies by SIGSEGV instead of exiting with
    // 139.
    ASSERT_TRUE(WIFSIGNALED(result.status));
    EXPECT_EQ(WTERMSIG(result.status), SIGSEGV);
    EXPECT_TRUE(DumpsBelow(folder.Path()).empty());
}

TEST(MiniDumper, SecondInstanceAborts) {
    testing_support::TempFolder folder;
    HelperResult result = RunCrashHelper("second", folder.Path());
    ASSERT_TRUE(WIFSIGNALED(result.status));
    // A death by SIGABRT without a dump, unlike the abort case above, which exits with 134 and
    // leaves one.
    EXPECT_EQ(WTERMSIG(result.status), SIGABRT);
    EXPECT_NE(result.errors.find("!s_pMiniDumper"), std::string::npos);
    EXPECT_TRUE(DumpsBelow(folder.Path()).empty());
}

namespace {

// The one log file below the folder.
std::string LogBelow(const std::string& folder) {
    std::string log;
    for (const std::string& path : testing_support::FilesBelow(folder)) {
        // Only the very end counts: a dump's name also contains ".log", but ends in ".dmp".
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".log") == 0) {
            EXPECT_TRUE(log.empty()) << "a second log " << path;
            log = path;
        }
    }
    return log;
}

// The text after the stamp of every line, in order.
std::vector<std::string> Messages(const std::string& text) {
    std::vector<std::string> messages;
    size_t from = 0;
    // The first 21 characters of a line are its stamp: a line of 30 keeps its last 9. A line of 21
    // or fewer is kept whole.
    for (size_t end = text.find('\n'); end != std::string::npos; from = end + 1, end = text.find('\n', from))
        messages.push_back(end - from > 21 ? text.substr(from + 21, end - from - 21) : text.substr(from, end - from));
    // Equal only if the text ends with a line break, or is empty.
    EXPECT_EQ(from, text.size()) << "a cut last line";
    return messages;
}

// The count must match QueuedLines in the helper, which logs its "started" line before the
// numbered ones.
std::vector<std::string> QueuedLines(const std::string& mode) {
    std::vector<std::string> lines{"started " + mode};
    for (int i = 0; i < 20000; ++i)
        lines.push_back("queued line " + std::to_string(i));
    return lines;
}

int64_t ModifiedNanoseconds(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

// The helper holds the log writer back before queueing, so the numbered lines can reach the file
// only if the crash handler drains the queue.
TEST(MiniDumper, LinesStillQueuedAtACrashReachTheLogBeforeTheDumpIsWritten) {
    testing_support::TempFolder folder;
    HelperResult result = RunCrashHelper("queued-lines", folder.Path());
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 128 + SIGSEGV);
    const std::string log = LogBelow(folder.Path());
    ASSERT_FALSE(log.empty());
    // Whole lists are compared, so a lost, doubled or reordered line fails.
    EXPECT_EQ(Messages(testing_support::ReadFileBytes(log)), QueuedLines("queued-lines"));
    std::vector<std::string> dumps = DumpsBelow(folder.Path());
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(testing_support::ReadFileBytes(dumps[0]).rfind("Signal: 11 (SIGSEGV)\n", 0), 0u);
    // Equal times are allowed, since both files may be written within one tick of the file
    // system's clock.
    EXPECT_LE(ModifiedNanoseconds(log), ModifiedNanoseconds(dumps[0]));
}

TEST(MiniDumper, LinesQueuedAtExitAndLinesLoggedAfterTheWriterStoppedAllReachTheLog) {
    testing_support::TempFolder folder;
    HelperResult result = RunCrashHelper("exit-lines", folder.Path());
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 0);
    const std::string log = LogBelow(folder.Path());
    ASSERT_FALSE(log.empty());
    std::vector<std::string> expected = QueuedLines("exit-lines");
    // Logged by the destructor of a global in the helper, which runs after main has returned, so
    // it must come last.
    expected.push_back("logged after the writer stopped");
    EXPECT_EQ(Messages(testing_support::ReadFileBytes(log)), expected);
    EXPECT_TRUE(DumpsBelow(folder.Path()).empty());
}

TEST(MiniDumper, TwoProcessesAppendingToOneLogNeverCutEachOthersLines) {
    testing_support::TempFolder folder;
    // Each process gets its own folder, which keeps their own logs and standard error files apart;
    // "../shared.log" leads from both to the same file.
    std::filesystem::create_directories(folder / "a");
    std::filesystem::create_directories(folder / "b");
    HelperResult first, second;
    std::thread other([&] { second = RunCrashHelper("shared-log", folder / "b"); });
    first = RunCrashHelper("shared-log", folder / "a");
    // Joined before the first ASSERT, which returns on failure: destroying a thread that is still
    // joinable ends the test program.
    other.join();
    ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.errors;
    ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.errors;
    const std::string text = testing_support::ReadFileBytes(folder / "shared.log");
    std::map<std::string, int> next; // process -> its next line
    size_t from = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; from = end + 1, end = text.find('\n', from)) {
        const std::string line = text.substr(from, end - from);
        const size_t space = line.find(' ', 8);
        ASSERT_TRUE(line.rfind("process ", 0) == 0 && space != std::string::npos) << line;
        const std::string process = line.substr(8, space - 8);
        // Lines of the two processes may interleave freely, but each process must count 0, 1, 2
        // without a gap.
        ASSERT_EQ(line.substr(space), " line " + std::to_string(next[process]++)) << line;
    }
    EXPECT_EQ(from, text.size()) << "a cut last line";
    ASSERT_EQ(next.size(), 2u);
    for (const auto& [process, count] : next)
        EXPECT_EQ(count, 20000) << process;
}
