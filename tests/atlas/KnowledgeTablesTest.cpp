// The knowledge tables: avoidance structures, diagnostic information and the tumour list, on the
// sample atlas and on small fixtures.
#include <gtest/gtest.h>

#include <filesystem>

#include "AtlasTestSupport.h"
#include "TestLog.h"
#include "tools/atlasgen/SampleAtlasFixture.h"

namespace {

using namespace sample_atlas;
using KnowledgeTablesTest = AtlasTablesTest;

// Each test writes a small binary table or points at the sample atlas, runs a loader and compares
// the global tables with the entries that were written. Ids and AsEntry bring loaded objects back
// to plain values, so a whole list or record is compared at once; Ids gives an empty vector for a
// null list, so tests that care about the difference check the pointer itself. The three loaders
// treat a repeated call differently: an empty avoidance set is filled by a later load, diagnostic
// information is read a single time, and the tumour list is replaced.
std::vector<int32_t> Ids(const StructureList* list) {
    return list != nullptr ? list->ids : std::vector<int32_t>{};
}

// Rebuilds the writer's entry from a loaded record, with the four separate texts gathered into one
// array. The initializer follows the member order of TumorEntry, so a member added or moved there
// has to be matched here.
TumorEntry AsEntry(const TumorRecord& record) {
    TumorEntry entry{record.forMale,
                     record.forFemale,
                     record.bodyArea,
                     {record.text1, record.text2, record.text3, record.text4},
                     record.riskStructureId,
                     record.targetStructureId,
                     record.midline,
                     record.lateral,
                     {}};
    // The structures start as an empty list above and are copied in file order, which the
    // comparison then checks as well.
    for (const TumorStructure& structure : record.structures)
        entry.structures.push_back({structure.structureId, structure.firstSide, structure.secondSide});
    return entry;
}

TEST_F(KnowledgeTablesTest, AvoidanceListEndsAtTheFirstZero) {
    // 5 and 7 stand before the zero and are kept; 9 stands after it and must not reach the set.
    WriteTable("avoidancestructures.tss", WriteAvoidanceStructures({5, 7, 0, 9}, false));
    LoadAvoidanceStructures();
    ASSERT_NE(AvoidanceStructures(), nullptr);
    EXPECT_EQ(*AvoidanceStructures(), (std::set<int32_t>{5, 7}));
}

TEST_F(KnowledgeTablesTest, AvoidanceLoadThatFoundNothingIsReplacedAndAFilledSetKept) {
    // Null means that no load has run yet, which differs from the empty set that a load without a
    // file leaves.
    EXPECT_EQ(AvoidanceStructures(), nullptr);
    testing_support::TestLog log;
    LoadAvoidanceStructures();
    ASSERT_NE(AvoidanceStructures(), nullptr) << "a load makes the set even without a file";
    EXPECT_TRUE(AvoidanceStructures()->empty());
    EXPECT_NE(log.Text().find("Avoidance Structures: Initializing"), std::string::npos);

    // The set exists but is empty, so the next load still reads the file that has now appeared.
    WriteTable("avoidancestructures.tss", WriteAvoidanceStructures({101, 1010}));
    LoadAvoidanceStructures();
    EXPECT_EQ(*AvoidanceStructures(), (std::set<int32_t>{101, 1010}));

    WriteTable("avoidancestructures.tss", WriteAvoidanceStructures({3}));
    // The set now holds two ids, so the file with 3 must be ignored. Comparing the returned
    // pointers shows that the same set object stays in place.
    const auto kept = AvoidanceStructures();
    LoadAvoidanceStructures();
    EXPECT_EQ(AvoidanceStructures(), kept);
}

TEST_F(KnowledgeTablesTest, SampleDiagnosticInformationIsLinkedAsWritten) {
    UseProgramFolder(SampleAtlasFixture::Get().ProgramFolder());
    LoadDiagnosticInfo();
    const DiagnosticInfoTables written = SampleDiagnosticInfo();
    const DiagnosticTableSet& tables = DiagnosticTables();
    EXPECT_TRUE(tables.loaded);

    // A fatal check, because the loop indexes both lists with the same i.
    ASSERT_EQ(tables.groups.size(), written.groups.size());
    for (size_t i = 0; i < written.groups.size(); ++i) {
        EXPECT_EQ(tables.groups[i]->id, written.groups[i].id);
        EXPECT_EQ(tables.groups[i]->title, written.groups[i].title);
        // The map points at the very object held in the groups list, not at a second copy.
        EXPECT_EQ(tables.groupMap.at(written.groups[i].id), tables.groups[i].get());
    }
    ASSERT_EQ(tables.records.size(), written.records.size());
    for (size_t i = 0; i < written.records.size(); ++i) {
        const DiagnosticRecord& record = *tables.records[i];
        const DiagnosticRecordEntry& entry = written.records[i];
        SCOPED_TRACE(entry.text);
        EXPECT_EQ((DiagnosticRecordEntry{record.structureId, record.flag, record.groupId, record.text}), entry);
        // Lookup by structure id gives the same object as the list. This holds for each sample
        // record only while the sample's structure ids are unique, since a repeated id finds its
        // first record.
        EXPECT_EQ(GetDiagnosticRecord(entry.structureId), &record);
        ASSERT_NE(record.group, nullptr);
        EXPECT_EQ(record.group->id, entry.groupId);
    }
    // A list's key is the structure id of the record it belongs to, and the loader puts a pointer
    // to the list in that record.
    for (const StructureListEntry& list : written.relatedLists)
        EXPECT_EQ(Ids(GetDiagnosticRecord(list.key)->relatedStructures), list.ids);
    for (const StructureListEntry& list : written.secondLists)
        EXPECT_EQ(Ids(GetDiagnosticRecord(list.key)->secondStructureList), list.ids);
    // Literal ids check the link without relying on the fixture's own tables. They are not in
    // ascending order, so a loader that sorted them would fail here.
    EXPECT_EQ(Ids(GetDiagnosticRecord(1005)->relatedStructures), (std::vector<int32_t>{1006, 1009, 1004}));
    // The pointer is compared directly because Ids would show a missing list and an empty one
    // alike.
    EXPECT_EQ(GetDiagnosticRecord(1005)->secondStructureList, nullptr);
    EXPECT_EQ(tables.relatedLists.size(), written.relatedLists.size());
    EXPECT_EQ(tables.secondListMap.size(), written.secondLists.size());
    EXPECT_EQ(GetDiagnosticRecord(4242), nullptr);
}

TEST_F(KnowledgeTablesTest, DiagnosticEdgeCases) {
    DiagnosticInfoTables written;
    // The fixture repeats group 10 and structure 5, gives records a group id of 0 and an unknown
    // 99, and adds a related list for 123, which has no record.
    written.groups = {{10, "Organs"}, {10, "Duplicate group"}};
    written.records = {{5, 0, 10, "first"}, {5, 0, 10, "second"}, {6, 1, 0, "no group"}, {7, 0, 99, "unknown"}};
    written.relatedLists = {{5, {6, 7}}, {123, {1}}};
    written.secondLists = {{6, {}}};
    WriteTable("diaginfo2.tss", WriteDiagnosticInfo(written));
    LoadDiagnosticInfo();
    const DiagnosticTableSet& tables = DiagnosticTables();

    // The first group with an id wins in the map, while the duplicate still takes its place in the
    // list, hence two groups.
    EXPECT_EQ(tables.groupMap.at(10)->title, "Organs");
    EXPECT_EQ(tables.groups.size(), 2u);
    ASSERT_EQ(tables.records.size(), 4u);
    // The same rule holds for records: lookup of 5 finds "first", and "second" can be reached
    // through the list alone.
    EXPECT_EQ(GetDiagnosticRecord(5)->text, "first");
    EXPECT_EQ(tables.records[1]->text, "second");
    EXPECT_EQ(GetDiagnosticRecord(6)->group, nullptr);
    EXPECT_EQ(GetDiagnosticRecord(6)->flag, 1);
    EXPECT_EQ(GetDiagnosticRecord(7)->group, nullptr);
    EXPECT_EQ(Ids(GetDiagnosticRecord(5)->relatedStructures), (std::vector<int32_t>{6, 7}));
    EXPECT_EQ(tables.records[1]->relatedStructures, nullptr) << "only the record in the map is linked";
    // A list whose structure has no record is still kept under its key.
    ASSERT_EQ(tables.relatedListMap.count(123), 1u);
    EXPECT_EQ(tables.relatedListMap.at(123)->ids, std::vector<int32_t>{1});
    // A list written without ids is still a list: the pointer is set and the ids are empty, unlike
    // a record with no list at all.
    ASSERT_NE(GetDiagnosticRecord(6)->secondStructureList, nullptr);
    EXPECT_TRUE(GetDiagnosticRecord(6)->secondStructureList->ids.empty());
}

TEST_F(KnowledgeTablesTest, DiagnosticInformationIsReadOnceEvenWhenMissing) {
    testing_support::TestLog log;
    LoadDiagnosticInfo();
    // The flag is set even though there was no file, and that makes the later call skip the file
    // written below.
    EXPECT_TRUE(DiagnosticTables().loaded);
    EXPECT_TRUE(DiagnosticTables().records.empty());
    EXPECT_NE(log.Text().find("Diagnostic Information: Initializing"), std::string::npos);

    WriteTable("diaginfo2.tss", WriteDiagnosticInfo({{}, {{5, 0, 0, "late"}}, {}, {}}));
    LoadDiagnosticInfo();
    EXPECT_EQ(GetDiagnosticRecord(5), nullptr);
}

TEST_F(KnowledgeTablesTest, SampleTumoursAreTheWrittenOnes) {
    UseProgramFolder(SampleAtlasFixture::Get().ProgramFolder());
    // A value other than zero beforehand makes the reset by the load visible.
    SelectedTumorIndex = 3;
    testing_support::TestLog log;
    LoadTumorList();
    const std::vector<TumorEntry> written = SampleTumors();
    ASSERT_EQ(TumorList().size(), written.size());
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(AsEntry(*TumorList()[i]), written[i]) << i;
    EXPECT_EQ(SelectedTumorIndex, 0);
    EXPECT_NE(log.Text().find("Initializing: Basic Load"), std::string::npos);
}

TEST_F(KnowledgeTablesTest, TumourLoadReplacesTheListAndNZeroReadsNothingAfterIt) {
    // The second record has no structures and is followed by one with two. Its zero count must
    // leave the reader exactly at the start of the third record, or "C" would come out wrong.
    const std::vector<TumorEntry> three = {
        {1, 0, 1, {"A", "a", "1", "0"}, 5, 6, 1, 0, {{7, 1, 0}}},
        {0, 1, 2, {"B", "b", "2", "1"}, 8, 9, 0, 1, {}},
        {1, 1, 1, {"C", "c", "3", "2"}, 10, 11, 0, 2, {{12, 0, 1}, {13, 1, 1}}},
    };
    WriteTable("tumors.tss", WriteTumors(three));
    LoadTumorList();
    ASSERT_EQ(TumorList().size(), 3u);
    for (size_t i = 0; i < three.size(); ++i)
        EXPECT_EQ(AsEntry(*TumorList()[i]), three[i]) << i;

    // Kept as an address to compare after the reload; it must not be dereferenced then.
    const TumorRecord* old = TumorList()[0].get();
    SelectedTumorIndex = 2;
    // Two records after three tell replacing from appending, which would give five. The old
    // selection, 2, would also lie past the end of the new list.
    WriteTable("tumors.tss", WriteTumors({three[1], three[2]}));
    LoadTumorList();
    ASSERT_EQ(TumorList().size(), 2u);
    EXPECT_EQ(AsEntry(*TumorList()[0]), three[1]);
    EXPECT_EQ(AsEntry(*TumorList()[1]), three[2]);
    EXPECT_NE(TumorList()[0].get(), old);
    EXPECT_EQ(SelectedTumorIndex, 0);
}

TEST_F(KnowledgeTablesTest, ShortTumourFileKeepsWhatItReadAndLeavesTheRestEmpty) {
    const std::vector<TumorEntry> three = {
        {1, 0, 1, {"A", "a", "1", "0"}, 5, 6, 1, 0, {{7, 1, 0}}},
        {0, 1, 2, {"B", "b", "2", "1"}, 8, 9, 0, 1, {}},
        {1, 1, 3, {std::string(100, 'C'), "c", "3", "2"}, 10, 11, 0, 2, {{12, 0, 1}}},
    };
    // Cut inside the third record's first text, with room for its smallest form still left.
    const std::string whole = AsString(WriteTumors(three));
    // The length of a file with just the first two records is the offset at which the third one
    // starts.
    const size_t third = AsString(WriteTumors({three[0], three[1]}, 3)).size();
    // The 50 bytes are fewer than the 100 characters of the text, so the file ends in the middle
    // of it.
    WriteTable("tumors.tss", whole.substr(0, third + 6 + 50));
    LoadTumorList();
    ASSERT_EQ(TumorList().size(), 3u);
    EXPECT_EQ(AsEntry(*TumorList()[0]), three[0]);
    EXPECT_EQ(AsEntry(*TumorList()[1]), three[1]);
    // The two flags and the body area lie before the cut and are kept. The text that was cut is
    // dropped whole rather than kept in part, and what follows it stays zero or empty.
    const TumorEntry expected{1, 1, 3, {}, 0, 0, 0, 0, {}};
    EXPECT_EQ(AsEntry(*TumorList()[2]), expected);
}

} // namespace
