/*
 * Exercises the registry that gives each thread its log file, then the free functions that work on
 * the process's own log. The registry tests inject thread ids and clocks, so one real thread can
 * act as several and whole lines can be compared. Their relative paths land in a temporary folder
 * because the fixture switches the working directory. The process tests share one log with
 * everything else in the process, so they compare only text added since a capture or look for
 * their own line.
 */
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"

namespace {

// Per thread, so a new std::thread starts at 1 and not at the id its creator set last; it must set
// its own before it touches a registry. On the main thread the value carries over from one test to
// the next.
thread_local int32_t fakeThreadId = 1;

// Takes the year and month as people write them. std::tm counts years from 1900 and months from 0,
// so 2015 and 3 are stored as 115 and 2.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// Splits without the line ends. A newline at the very end adds no empty entry: "a\nb\n" gives two
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

// A registry with injected thread ids, clocks and debugger flag, in a temporary program folder.
class LogRegistryTest : public ::testing::Test {
  protected:
    // The lambdas read the fixture's members at each call, so a test can change the clock or the
    // debugger flag after the registry is built. The local time is fixed, which gives every file
    // name the stamp 20150302 090507 unless a test replaces that hook.
    LogRegistry::Hooks Hooks() {
        LogRegistry::Hooks hooks;
        hooks.threadId = [] { return fakeThreadId; };
        hooks.utcNow = [this] { return utcNow_; };
        hooks.localNow = [] { return LocalTime(2015, 3, 2, 9, 5, 7); };
        hooks.debuggerAttached = [this] { return debugger_; };
        return hooks;
    }
    std::string Read(const std::string& path) { return testing_support::ReadFileBytes(path); }

    testing_support::TempFolder folder_;
    // Must stay below folder_: members are built in the order of declaration and destroyed in
    // reverse, so this one can use the folder's path and is gone before the folder is.
    testing_support::ScopedWorkingDirectory enter_{folder_.Path()};
    int64_t utcNow_ = 0;
    bool debugger_ = false;
};

} // namespace

TEST_F(LogRegistryTest, PathIsFolderLogsRoleAndLocalStampAndFoldersAreMade) {
    LogRegistry registry(Hooks());
    fakeThreadId = 10;
    registry.OpenThreadLog("View", "Oculent/");
    EXPECT_EQ(registry.GetThreadLogPath(), "Oculent/Logs/View 20150302 090507.log");
    EXPECT_TRUE(testing_support::PathExists("Oculent/Logs"));
    EXPECT_EQ(registry.GetFileTimeStamp(), "20150302 090507");
    EXPECT_TRUE(registry.IsThreadLogPath("Oculent/Logs/View 20150302 090507.log"));
    EXPECT_FALSE(registry.IsThreadLogPath(""));
}

TEST_F(LogRegistryTest, BackslashFolderGivesTheSameNativePath) {
    LogRegistry registry(Hooks());
    registry.OpenThreadLog("WsCT", "Oculent\\");
    EXPECT_EQ(registry.GetThreadLogPath(), "Oculent/Logs/WsCT 20150302 090507.log");
}

TEST_F(LogRegistryTest, LineIsUtcStampPrefixIndentAndMessageWithNewlinesAsBlanks) {
    LogRegistry registry(Hooks());
    fakeThreadId = 10;
    registry.OpenThreadLog("View", "Oculent/");
    utcNow_ = 1425287107; // 2015-03-02 09:05:07 UTC
    registry.WriteLog("", "two\nlines", true);
    registry.WriteLog("PRE:", "message", true);
    // The last argument decides on the line end. With false the file stops right after the
    // message.
    registry.WriteLog("", "open", false);
    // Stamp, blank, prefix, blank, message: with an empty prefix both blanks stay, hence the two
    // after the time.
    EXPECT_EQ(Read(registry.GetThreadLogPath()), "2015-03-02 09:05:07  two lines\n"
                                                 "2015-03-02 09:05:07 PRE: message\n"
                                                 "2015-03-02 09:05:07  open");
}

TEST_F(LogRegistryTest, PhasesIndentTheirInnerLines) {
    LogRegistry registry(Hooks());
    fakeThreadId = 10;
    registry.OpenThreadLog("View", "Oculent/");
    // Entering writes the name at the current depth and indents what follows by two blanks.
    // Leaving steps back first and then writes, so both lines of a phase stand in the same column.
    registry.LogEnter("Phase");
    registry.WriteLog("", "inside", true);
    registry.LogLeave("Phase");
    // A leave without an enter finds depth 0 and must stay there; the line after it is still not
    // indented.
    registry.LogLeave("Extra");
    registry.WriteLog("", "after", true);
    EXPECT_EQ(Read(registry.GetThreadLogPath()), "1970-01-01 00:00:00  Phase\n"
                                                 "1970-01-01 00:00:00    inside\n"
                                                 "1970-01-01 00:00:00  Phase\n"
                                                 "1970-01-01 00:00:00  Extra\n"
                                                 "1970-01-01 00:00:00  after\n");
}

// With no entry in the registry there is no fallback either: lines are dropped, lookups give null
// or an empty path, and no folder appears on disk.
TEST_F(LogRegistryTest, NothingIsWrittenWithoutAnOpenLog) {
    LogRegistry registry(Hooks());
    registry.WriteLog("", "lost", true);
    registry.LogEnter("phase");
    EXPECT_EQ(registry.GetThreadLogger(), nullptr);
    EXPECT_EQ(registry.IncreaseLogIndent(), nullptr);
    EXPECT_EQ(registry.GetThreadLogPath(), "");
    EXPECT_FALSE(registry.IsThreadLogPath(""));
    EXPECT_FALSE(testing_support::PathExists("Oculent"));
}

TEST_F(LogRegistryTest, ThreadWithoutItsOwnLogWritesIntoTheSmallestId) {
    LogRegistry registry(Hooks());
    utcNow_ = 0;
    auto openAt = [&](int32_t id, const std::string& name) {
        fakeThreadId = id;
        registry.OpenThreadLog(name, "Oculent/");
        return registry.GetThreadLogPath();
    };
    // The larger id opens first, so a rule that picked the first opened log would choose High,
    // while the smallest id chooses Low.
    std::string high = openAt(900, "High");
    std::string low = openAt(400, "Low");
    fakeThreadId = 5000;
    registry.WriteLog("", "from a worker", true);
    EXPECT_EQ(Read(low), "1970-01-01 00:00:00  from a worker\n");
    EXPECT_EQ(Read(high), "");
    // The path reported to a thread without its own log is that of the fallback its lines go to.
    EXPECT_EQ(registry.GetThreadLogPath(), low);
}

TEST_F(LogRegistryTest, OpenLogPathAnswersForEveryThreadsLogInAnySpelling) {
    LogRegistry registry(Hooks());
    fakeThreadId = 900;
    registry.OpenThreadLog("High", "Oculent/");
    fakeThreadId = 400;
    registry.OpenThreadLog("Low", "Oculent\\");
    // This file lies in the same folder and has a fitting name but was never opened by the
    // registry, so being on disk must not be enough to count as open.
    testing_support::WriteFileBytes("Oculent/Logs/Closed 20150302 090507.log", "old");
    fakeThreadId = 5000; // a thread without a log of its own
    const std::string absolute = folder_.Path() + "/Oculent/Logs/";
    struct Case {
        std::string path;
        bool open;
    };
    // The open logs are asked for by relative and absolute path, with backslashes and with dot
    // segments, so paths have to be brought to one form before they are compared.
    const Case cases[] = {
        {"Oculent/Logs/High 20150302 090507.log", true},
        {absolute + "High 20150302 090507.log", true},
        {"Oculent\\Logs\\Low 20150302 090507.log", true},
        {"./Oculent/Logs/../Logs/Low 20150302 090507.log", true},
        {"Oculent/Logs/Closed 20150302 090507.log", false},
        {absolute + "Missing.log", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registry.IsOpenLogPath(c.path), c.open) << c.path;
    // This question is narrower than IsOpenLogPath: thread 5000 falls back to the log of id 400,
    // so High is open but is not the log this thread writes to.
    EXPECT_FALSE(registry.IsThreadLogPath("Oculent/Logs/High 20150302 090507.log"));
}

TEST_F(LogRegistryTest, SecondOpenOnOneThreadKeepsTheFirstFile) {
    LogRegistry::Hooks hooks = Hooks();
    int call = 0;
    // Each call gives a time one second later, starting at 09:05:07. Had the second open replaced
    // the first, the path would differ in its stamp as well as in its role.
    hooks.localNow = [&call] { return LocalTime(2015, 3, 2, 9, 5, 7 + call++); };
    LogRegistry registry(hooks);
    fakeThreadId = 10;
    registry.OpenThreadLog("View", "Oculent/");
    registry.OpenThreadLog("Other", "Oculent/");
    EXPECT_EQ(registry.GetThreadLogPath(), "Oculent/Logs/View 20150302 090507.log");
}

TEST_F(LogRegistryTest, DebuggerEchoGoesToStderrOnlyWhenAttached) {
    LogRegistry registry(Hooks());
    fakeThreadId = 10;
    registry.OpenThreadLog("View", "Oculent/");
    testing::internal::CaptureStderr();
    registry.WriteLog("PRE", "quiet", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    debugger_ = true;
    // Reading the captured text ended the first capture, so a second one has to be started.
    testing::internal::CaptureStderr();
    registry.WriteLog("PRE", "a\nb", true);
    // The echo is the bare message: no stamp, no prefix, and the newline inside it is kept, unlike
    // in the file, where it becomes a blank.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a\nb\n");
}

// A new thread that gets a finished thread's id (forced through the injected id) starts without
// a log: it writes into the fallback until it opens its own, never into the finished thread's.
TEST_F(LogRegistryTest, AThreadGivenAFinishedThreadsIdWritesIntoItsOwnLog) {
    LogRegistry registry(Hooks());
    fakeThreadId = 10;
    registry.OpenThreadLog("View", "Oculent/");
    const std::string main = registry.GetThreadLogPath();
    constexpr int32_t ReusedId = 77;
    std::string first, second;
    std::thread([&] {
        fakeThreadId = ReusedId;
        registry.OpenThreadLog("First", "Oculent/");
        first = registry.GetThreadLogPath();
        // No leave follows, so this thread ends with its indent raised. The next thread with the
        // same id would show that in its lines if it took over the entry.
        registry.LogEnter("first thread");
    }).join();
    // The entry is removed as the thread ends, and join returns only after that, so no further
    // wait is needed.
    EXPECT_FALSE(registry.IsOpenLogPath(first));
    std::thread([&] {
        fakeThreadId = ReusedId;
        // Id 77 has no entry at this point. The line goes to the log of id 10, the only one left.
        registry.WriteLog("", "second thread before its log", true);
        registry.OpenThreadLog("Second", "Oculent/");
        second = registry.GetThreadLogPath();
        registry.WriteLog("", "second thread", true);
    }).join();
    EXPECT_EQ(first, "Oculent/Logs/First 20150302 090507.log");
    EXPECT_EQ(second, "Oculent/Logs/Second 20150302 090507.log");
    EXPECT_EQ(Read(first), "1970-01-01 00:00:00  first thread\n");
    EXPECT_EQ(Read(main), "1970-01-01 00:00:00  second thread before its log\n");
    EXPECT_EQ(Read(second), "1970-01-01 00:00:00  second thread\n"); // depth 0: nothing inherited
    // The main thread keeps its entry.
    registry.WriteLog("", "main", true);
    EXPECT_EQ(registry.GetThreadLogPath(), main);
    EXPECT_TRUE(registry.IsOpenLogPath(main));
}

TEST_F(LogRegistryTest, AnEndedEntryNoLongerTakesTheLinesOfThreadsWithoutALog) {
    LogRegistry registry(Hooks());
    fakeThreadId = 900;
    registry.OpenThreadLog("High", "Oculent/");
    const std::string high = registry.GetThreadLogPath();
    fakeThreadId = 400;
    registry.OpenThreadLog("Low", "Oculent/");
    // Takes out the smallest id, so the fallback for thread 5000 moves on to 900.
    registry.EndThreadLog(400);
    fakeThreadId = 5000;
    registry.WriteLog("", "from a worker", true);
    EXPECT_EQ(registry.GetThreadLogPath(), high);
    EXPECT_EQ(Read(high), "1970-01-01 00:00:00  from a worker\n");
    // Opening alone makes no file; it appears with the first line. Low never received one, so a
    // file here would mean that the worker's line went astray.
    EXPECT_FALSE(testing_support::PathExists("Oculent/Logs/Low 20150302 090507.log"));
}

TEST_F(LogRegistryTest, AThreadOutlivingItsRegistryEndsQuietly) {
    auto registry = std::make_unique<LogRegistry>(Hooks());
    std::latch opened(1);
    std::latch destroyed(1);
    std::thread thread([&] {
        fakeThreadId = 55;
        registry->OpenThreadLog("Worker", "Oculent/");
        opened.count_down();
        destroyed.wait();
    });
    opened.wait();
    // The latches put this between the thread's open and its end: the entry exists when the
    // registry goes, and the thread is still running.
    registry.reset();
    destroyed.count_down();
    thread.join(); // its end finds no registry to end the entry in
}

TEST_F(LogRegistryTest, LinesOfManyThreadsStayWholeAndInOrder) {
    LogRegistry::Hooks hooks = Hooks();
    hooks.threadId = nullptr; // real thread ids
    LogRegistry registry(hooks);
    // The only log in this registry. The workers open none, so all their lines meet in this file.
    registry.OpenThreadLog("View", "Oculent/");
    // A flood: far more than the writer's queue holds, so callers also wait for room.
    constexpr int Threads = 8;
    constexpr int PerThread = 100000;
    std::latch start(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < PerThread; ++i)
                registry.WriteLog("", "worker " + std::to_string(t) + " line " + std::to_string(i), true);
        });
    }
    for (auto& thread : threads)
        thread.join();
    const std::string text = Read(registry.GetThreadLogPath());
    const std::string stamp = "1970-01-01 00:00:00  worker ";
    // The line number expected next from each worker. Lines of different workers may mix freely,
    // but those of one worker must count up without a gap.
    std::vector<int> next(Threads, 0);
    size_t from = 0;
    size_t count = 0;
    // Here from is the start of the current line and end its newline. After the last newline from
    // equals the text's size, unless an unfinished line follows.
    for (size_t end = text.find('\n'); end != std::string::npos; from = end + 1, end = text.find('\n', from)) {
        const std::string line = text.substr(from, end - from);
        ++count;
        // "<stamp>worker T line N", nothing more and nothing less.
        ASSERT_EQ(line.compare(0, stamp.size(), stamp), 0) << line;
        const size_t space = line.find(' ', stamp.size());
        ASSERT_NE(space, std::string::npos) << line;
        const int thread = std::stoi(line.substr(stamp.size(), space - stamp.size()));
        ASSERT_TRUE(thread >= 0 && thread < Threads) << line;
        ASSERT_EQ(line.substr(space), " line " + std::to_string(next[thread])) << line;
        ++next[thread];
    }
    EXPECT_EQ(from, text.size()) << "a cut last line";
    EXPECT_EQ(count, static_cast<size_t>(Threads * PerThread));
    EXPECT_EQ(next, std::vector<int>(Threads, PerThread));
}

TEST(ProcessLog, FreeFunctionsWriteIntoTheMainLog) {
    // The main thread's log lives as long as the process and every test of it shares it: a second
    // open, wherever the working directory is, keeps it.
    testing_support::LogCapture capture;
    const std::string path = GetThreadLogPath();
    ASSERT_FALSE(path.empty());
    {
        testing_support::TempFolder folder;
        testing_support::ScopedWorkingDirectory enter(folder.Path());
        OpenThreadLog("View", "Oculent/");
        EXPECT_EQ(GetThreadLogPath(), path);
    }
    EXPECT_TRUE(IsThreadLogPath(path));
    LogEnter("Start");
    Log("line");
    LogWithPrefix("P", "prefixed");
    // A null text must be taken as an empty message: prefix and indent are still written, and
    // nothing follows them.
    LogWithPrefixText("Q", nullptr);
    LogLeave("Start");
    std::thread([] { Log("from another thread"); }).join();
    std::vector<std::string> lines = Lines(capture.Text());
    ASSERT_EQ(lines.size(), 6u);
    // The real clock is running here, so the 19 characters of "YYYY-MM-DD HH:MM:SS" are cut off
    // and only the rest is compared. Inside the phase, two blanks of indent come after the blank
    // that follows the prefix.
    EXPECT_EQ(lines[0].substr(19), "  Start");
    EXPECT_EQ(lines[1].substr(19), "    line");
    EXPECT_EQ(lines[2].substr(19), " P   prefixed");
    EXPECT_EQ(lines[3].substr(19), " Q   ");
    EXPECT_EQ(lines[4].substr(19), "  Start");
    EXPECT_EQ(lines[5].substr(19), "  from another thread");
}

TEST(ProcessLog, AThreadsOwnLogEndsWithTheThread) {
    testing_support::TempFolder folder;
    std::string worker;
    std::thread([&] {
        OpenThreadLog("Worker", folder.Path() + "/");
        worker = GetThreadLogPath();
        Log("worker line");
    }).join();
    ASSERT_FALSE(worker.empty());
    // Only the entry ends with the thread; the file and its lines stay on disk and can still be
    // read.
    EXPECT_NE(testing_support::ReadFileBytes(worker).find("worker line"), std::string::npos);
    EXPECT_FALSE(IsOpenLogPath(worker));
    std::string later;
    // The system may give this thread the finished one's id. Even then it must not be handed the
    // ended log.
    std::thread([&] { later = GetThreadLogPath(); }).join();
    EXPECT_NE(later, worker);
}
