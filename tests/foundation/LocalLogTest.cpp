#include "foundation/LocalLog.h"
#include "foundation/LogWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "TestSupport.h"

namespace {

std::string Line(int i) {
    return "00:00:00 - line " + std::to_string(i);
}

std::string FileLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += Line(i) + "\r\n";
    return text;
}

} // namespace

TEST(LocalLog, TextShowsTheNewest128LinesNewestFirst) {
    LocalLog log([] { return int64_t{0}; });
    EXPECT_EQ(log.GetText(), "");
    for (int i = 0; i < 130; ++i)
        log.Log("line " + std::to_string(i));
    std::string expected;
    for (int i = 129; i >= 2; --i)
        expected += Line(i) + "\n";
    EXPECT_EQ(log.GetText(), expected);
    EXPECT_EQ(log.GetChangeCount(), 130);
}

TEST(LocalLog, MirrorFileHoldsEveryLineWithCrLf) {
    testing_support::TempFolder folder;
    LocalLog log([] { return int64_t{0}; });
    std::string path = folder / "session.log";
    log.SetLogPath(path);
    for (int i = 0; i < 3; ++i)
        log.Log("line " + std::to_string(i));
    EXPECT_EQ(testing_support::ReadFileBytes(path), FileLines(3));
    for (int i = 3; i < 200; ++i)
        log.Log("line " + std::to_string(i));
    EXPECT_EQ(testing_support::ReadFileBytes(path), FileLines(200));
}

TEST(LocalLog, PathSetLaterMirrorsEarlierLinesToo) {
    testing_support::TempFolder folder;
    LocalLog log([] { return int64_t{0}; });
    for (int i = 0; i < 5; ++i)
        log.Log("line " + std::to_string(i));
    std::string path = folder / "late.log";
    log.SetLogPath(path);
    log.Log("line 5");
    EXPECT_EQ(testing_support::ReadFileBytes(path), FileLines(6));
    log.SaveToFile();
    EXPECT_EQ(testing_support::ReadFileBytes(path), FileLines(6));
}

TEST(LocalLog, FileChangedBehindItsBackIsRewrittenAfterAFailedWrite) {
    testing_support::TempFolder folder;
    LocalLog log([] { return int64_t{0}; });
    std::string path = folder / "gone/session.log";
    log.SetLogPath(path);
    log.Log("line 0"); // folder missing: kept in memory only
    EXPECT_FALSE(testing_support::PathExists(path));
    testing_support::WriteFileBytes(folder / "gone/other", "");
    log.Log("line 1");
    EXPECT_EQ(testing_support::ReadFileBytes(path), FileLines(2));
}

TEST(LocalLog, EmptyOrUnwritablePathKeepsLinesInMemory) {
    testing_support::TempFolder folder;
    for (const std::string& path : {std::string(), folder / "missing/folder/x.log", folder.Path()}) {
        LocalLog log([] { return int64_t{0}; });
        log.SetLogPath(path);
        log.Log("line 0");
        log.Log("line 1");
        EXPECT_EQ(log.GetText(), Line(1) + "\n" + Line(0) + "\n") << path;
    }
    EXPECT_FALSE(testing_support::PathExists(folder / "missing"));
}

TEST(LocalLog, TextCanBeReadWhileAnotherThreadLogs) {
    testing_support::TempFolder folder;
    LocalLog log([] { return int64_t{0}; });
    log.SetLogPath(folder / "busy.log");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            log.Log("line " + std::to_string(i));
        done = true;
    });
    int32_t lastSeen = 0;
    while (!done.load()) {
        std::string text = log.GetText();
        int32_t count = log.GetChangeCount();
        EXPECT_GE(count, lastSeen);
        lastSeen = count;
        if (!text.empty()) {
            EXPECT_EQ(text.back(), '\n');
        }
    }
    writer.join();
    EXPECT_EQ(log.GetChangeCount(), 2000);
    EXPECT_EQ(testing_support::ReadFileBytes(folder / "busy.log"), FileLines(2000));
}

TEST(LocalLog, LinesAddedToTheFileByOthersSurvive) {
    testing_support::TempFolder folder;
    LocalLog log([] { return int64_t{0}; });
    const std::string path = folder / "session.log";
    log.SetLogPath(path);
    log.Log("line 0");
    testing_support::WriteFileBytes(path, testing_support::ReadFileBytes(path) + "marker\r\n");
    log.Log("line 1");
    EXPECT_EQ(testing_support::ReadFileBytes(path), Line(0) + "\r\nmarker\r\n" + Line(1) + "\r\n");
}

TEST(LocalLog, MemoryStaysBoundedWhileTheFileGetsEveryLine) {
    testing_support::TempFolder folder;
    LocalLog log([] { return int64_t{0}; });
    const std::string path = folder / "long.log";
    log.SetLogPath(path);
    for (int i = 0; i < 20000; ++i)
        log.Log("line " + std::to_string(i));
    EXPECT_LE(log.GetHeldLineCount(), LocalLog::HeldLines);
    EXPECT_EQ(testing_support::ReadFileBytes(path), FileLines(20000));
    EXPECT_EQ(log.GetChangeCount(), 20000);
}

TEST(LocalLog, PathSetAfterManyLinesGetsTheLinesStillHeld) {
    testing_support::TempFolder folder;
    LocalLog log([] { return int64_t{0}; });
    for (int i = 0; i < 200; ++i)
        log.Log("line " + std::to_string(i));
    EXPECT_EQ(log.GetHeldLineCount(), LocalLog::HeldLines);
    const std::string path = folder / "late.log";
    log.SetLogPath(path);
    log.Log("line 200");
    std::string expected;
    for (int i = 200 - static_cast<int>(LocalLog::HeldLines); i <= 200; ++i)
        expected += Line(i) + "\r\n";
    EXPECT_EQ(testing_support::ReadFileBytes(path), expected);
}

// The process's log writer tries the file after Log returns: the test waits for its tries
// (FlushLogs, also inside the file helpers) before it frees the file's place.
TEST(LocalLog, UnwrittenLinesAreBoundedAndAppendedAtTheWritersNextSuccess) {
    testing_support::TempFolder folder;
    LocalLog log([] { return int64_t{0}; });
    const std::string path = folder / "later/session.log";
    log.SetLogPath(path);
    for (int i = 0; i < 1500; ++i)
        log.Log("line " + std::to_string(i));
    EXPECT_LE(log.GetHeldLineCount(), LocalLog::HeldLines + LocalLog::MaximumPendingLines);
    testing_support::WriteFileBytes(folder / "later/other", "");
    log.Log("line 1500");
    std::string expected;
    for (int i = 501; i <= 1500; ++i)
        expected += Line(i) + "\r\n";
    EXPECT_EQ(testing_support::ReadFileBytes(path), expected);
    EXPECT_LE(log.GetHeldLineCount(), LocalLog::HeldLines);

    // Once in step, a failed write keeps its lines and appends them at the next
    // success.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path); // the file's place taken: writes fail
    log.Log("line 1501");
    log.Log("line 1502");
    FlushLogs();
    std::filesystem::remove(path);
    testing_support::WriteFileBytes(path, "kept\r\n");
    log.Log("line 1503");
    EXPECT_EQ(testing_support::ReadFileBytes(path),
              "kept\r\n" + Line(1501) + "\r\n" + Line(1502) + "\r\n" + Line(1503) + "\r\n");
}

// Run alone (as ctest runs each case), the first line of the process starts the writer here: the
// thread carries its own name by the time the call returns, so nobody counting threads by name
// mistakes it for one of the caller's.
TEST(LogWriterStart, TheWriterIsNamedWhenTheFirstQueuingCallReturns) {
    auto taskNames = [] {
        std::map<std::string, std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(entry.path() / "comm");
            std::getline(comm, names[entry.path().filename().string()]);
        }
        return names;
    };
    // A thread of the runtime's own (the thread sanitizer's) starts with the process's first
    // thread: it is there before the count.
    std::thread([] {}).join();
    const auto before = taskNames();
    testing_support::TempFolder folder;
    QueueLogText(folder.Path() + "/first.log", "first line\n");
    for (const auto& [task, name] : taskNames()) {
        if (!before.count(task)) {
            EXPECT_EQ(name, LogWriterThreadName) << "task " << task;
        }
    }
    FlushLogs();
}

// One batch with the lines of three files interleaved: each file gets its own lines in order (a
// file's lines standing apart in the batch are gathered), a start afresh in the middle of the
// batch drops that file's earlier lines, and a file that cannot be written keeps its newest lines
// for the next success.
TEST(LogWriterBatch, InterleavedFilesAFreshStartAndAFailingFileInOneBatch) {
    testing_support::TempFolder folder;
    const std::string a = folder / "a.log";
    const std::string b = folder / "b.log";
    const std::string c = folder / "c.log";
    testing_support::WriteFileBytes(b, "before\r\n");
    std::filesystem::create_directory(c); // the file's place taken: its write fails
    HoldLogWriterForTesting(true);
    for (int i = 0; i < 6; ++i) {
        QueueLogText(a, Line(i) + "\r\n");
        QueueLogText(b, Line(100 + i) + "\r\n", 0, i == 3);
        QueueLogText(c, Line(200 + i) + "\r\n", 2);
    }
    HoldLogWriterForTesting(false);
    FlushLogs();
    EXPECT_EQ(testing_support::ReadFileBytes(a), FileLines(6));
    EXPECT_EQ(testing_support::ReadFileBytes(b), Line(103) + "\r\n" + Line(104) + "\r\n" + Line(105) + "\r\n");
    std::filesystem::remove(c);
    QueueLogText(c, Line(206) + "\r\n", 2);
    FlushLogs();
    EXPECT_EQ(testing_support::ReadFileBytes(c), Line(205) + "\r\n" + Line(206) + "\r\n");
}
