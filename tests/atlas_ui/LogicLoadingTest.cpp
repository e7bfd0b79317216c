// Reading I.tss and the loader: the generated table, missing, empty and damaged files (made by
// cutting and editing the writer's bytes), the loaded flag and the loader's one start.
#include <gtest/gtest.h>

#include <thread>

#include "LogicTestSupport.h"
#include "TestLog.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "foundation/Workers.h"
#include "tools/atlasgen/SampleAtlasFixture.h"

namespace {

class LogicLoadingTest : public LogicEngineTest {
  protected:
    void SetUp() override {
        LogicEngineTest::SetUp();
        previousFolder_ = WorkingDirectory;
    }
    void TearDown() override {
        LogicEngineTest::TearDown();
        WorkingDirectory = previousFolder_;
    }
    // The table in the program folder the loader reads.
    void InstallTable(const std::string& bytes) {
        testing_support::WriteFileBytes(folder_ / "program/Oculent/Tess/I.tss", bytes);
        WorkingDirectory = folder_ / "program";
    }
    static std::string Bytes(const std::vector<sample_atlas::LogicEntry>& rules, sample_atlas::Count count = {}) {
        const sample_atlas::Bytes bytes = sample_atlas::WriteLogicFile(rules, count);
        return std::string(bytes.begin(), bytes.end());
    }
    static void LoadAndWait() {
        StartLogicLoader();
        StopLogicLoader();
    }

  private:
    std::string previousFolder_;
};

TEST_F(LogicLoadingTest, TheGeneratedTableLoadsOnTheLoaderAndSetsTheFlag) {
    WorkingDirectory = sample_atlas::SampleAtlasFixture::Get().ProgramFolder();
    EXPECT_FALSE(LogicStatementsLoaded());
    LoadAndWait();
    EXPECT_TRUE(LogicStatementsLoaded());
    ASSERT_EQ(Engine().GetStatements().size(), sample_atlas::SampleRules().size());
    EXPECT_EQ(ClauseShape(Engine().GetIndex().at(80010)->GetLeft()), "And{1009}[Or{1005,1006}]");
    EXPECT_EQ(CopyLogicRecords().size(), sample_atlas::SampleRules().size());
}

TEST_F(LogicLoadingTest, MissingEmptyAndZeroCountTablesLeaveTheFlagFalse) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"missing", ""},
        {"empty", std::string()},
        {"three bytes", std::string("\x01\x00\x00", 3)},
        {"zero count", Bytes({{1, "1 IMPLIES 2"}}, 0)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ResetLogicEngineForTesting();
        if (std::string(name) == "missing")
            WorkingDirectory = folder_ / "nowhere";
        else
            InstallTable(bytes);
        LoadAndWait();
        EXPECT_FALSE(LogicStatementsLoaded());
        EXPECT_TRUE(Engine().GetStatements().empty());
    }
}

TEST_F(LogicLoadingTest, AFileCutInsideARecordKeepsTheRecordsBeforeIt) {
    const std::string whole = Bytes({{1, "1 IMPLIES 2"}, {2, "3 IMPLIES 4"}, {3, "5 IMPLIES 6"}});
    // Record 2 starts after 4 + 2 * (8 + 8 + 12) bytes; cut inside its id, its sizes, its text.
    for (size_t cut : {size_t{60}, size_t{64}, size_t{70}, size_t{75}, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        const std::string path = WriteRaw(whole.substr(0, cut));
        testing_support::TestLog log;
        EXPECT_TRUE(ReadLogicFile(path));
        const std::vector<LogicRecord> records = CopyLogicRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].id, 2);
        EXPECT_EQ(records[1].text, "3 IMPLIES 4");
        EXPECT_NE(log.Text().find("Logic file cut at record 2: " + path), std::string::npos) << log.Text();
    }
}

TEST_F(LogicLoadingTest, RecordsWithBadSizesStopTheReading) {
    std::string bytes = Bytes({{1, "1 IMPLIES 2"}, {2, "3 IMPLIES 4"}});
    // The second record's stored size: 4 + 28 + 8.
    const std::vector<std::pair<const char*, std::string>> edits = {
        {"stored size 0", std::string("\x00\x00\x00\x00", 4)},
        {"stored size above 1 MiB", std::string("\x01\x00\x10\x00", 4)},
        {"negative stored size", std::string("\xff\xff\xff\xff", 4)},
    };
    for (const auto& [name, value] : edits) {
        SCOPED_TRACE(name);
        std::string edited = bytes;
        edited.replace(40, 4, value);
        const std::string path = WriteRaw(edited);
        EXPECT_TRUE(ReadLogicFile(path));
        ASSERT_EQ(CopyLogicRecords().size(), 1u);
        EXPECT_EQ(CopyLogicRecords()[0].text, "1 IMPLIES 2");
    }
}

// The count says 2^31 records: the reserve is bounded by what the file's bytes could hold.
TEST_F(LogicLoadingTest, HostileCountReservesNothingLarge) {
    const std::string path = WriteRaw(Bytes({{1, "1 IMPLIES 2"}}, INT32_MIN));
    testing_support::TestLog log;
    EXPECT_TRUE(ReadLogicFile(path));
    ASSERT_EQ(CopyLogicRecords().size(), 1u);
    EXPECT_NE(log.Text().find("Logic file cut at record 1: "), std::string::npos);
    // A largest statement loads whole.
    std::string text = "1 IMPLIES 2 ";
    text.resize(MaxStoredStringSize - 1, ' ');
    InstallTable(Bytes({{7, text}}, -1));
    LoadAndWait();
    EXPECT_TRUE(LogicStatementsLoaded());
    EXPECT_EQ(Engine().GetStatements().size(), 1u);
}

TEST_F(LogicLoadingTest, TheLoaderStartsOnceAndStopJoinsIt) {
    InstallTable(Bytes({{1, "1 IMPLIES 2"}, {2, "3 IMPLIES 4"}}));
    StartLogicLoader();
    StopLogicLoader();
    EXPECT_TRUE(LogicStatementsLoaded());
    EXPECT_EQ(RunningWorkerCount(), 0);
    StartLogicLoader();
    StopLogicLoader();
    EXPECT_EQ(Engine().GetStatements().size(), 2u) << "a second start reads nothing again";
    // Stopping without a running loader does nothing.
    StopLogicLoader();
}

// Under the thread sanitizer: the main thread polls the flag and evaluates while the loader
// builds 5,000 statements; both ask for the instance.
TEST_F(LogicLoadingTest, TheMainThreadEvaluatesOnlyAfterTheFlag) {
    std::vector<sample_atlas::LogicEntry> rules;
    for (int64_t i = 0; i < 5000; ++i) {
        if (i % 2 == 0)
            rules.push_back({100000 + i, std::to_string(i) + " OR " + std::to_string(i + 1)});
        else
            rules.push_back({i, std::to_string(100000 + i - 1) + " AND NOT 7 IMPLIES " + std::to_string(i)});
    }
    InstallTable(Bytes(rules));
    StartLogicLoader();
    const std::shared_ptr<Intelligence> engine = Intelligence::GetInstance();
    while (!LogicStatementsLoaded()) {
        ASSERT_TRUE(Intelligence::GetInstance() == engine);
        std::this_thread::yield();
    }
    size_t applied = 0;
    for (int i = 0; i < 100; ++i)
        applied += engine->Evaluate({static_cast<int64_t>(i)}).size();
    // Each fact holds the rule of its pair, but 7, which its rule excludes.
    EXPECT_EQ(applied, 99u);
    EXPECT_EQ(engine->GetStatements().size(), 5000u);
    StopLogicLoader();
}

} // namespace
