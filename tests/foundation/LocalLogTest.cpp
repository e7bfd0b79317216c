#include "foundation/LocalLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestSupport.h"

namespace {


std::string Line(int i) { return "00:00:00 - line " + std::to_string(i); }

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
