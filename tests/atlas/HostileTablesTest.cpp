// Damaged and hostile atlas tables: every table cut at every length and garbled by random byte
// flips (fixed seeds), and the stored counts and n set to extreme values. A load never crashes,
// never allocates above 64 MiB (the ASan build runs these tests with max_allocation_size_mb=64),
// makes no more entries than its bytes can hold, and keeps every entry stored before the first
// damaged byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "AtlasTestSupport.h"
#include "tools/atlasgen/SampleAnatomy.h"

namespace {

using namespace sample_atlas;

// Prepares six atlas tables as valid bytes, the offset where each entry ends and a text for each
// entry, then loads damaged copies and compares what comes back. Written and loaded entries are
// turned into text in the same form, so the comparison needs no knowledge of a table's layout. The
// length of the undamaged start of a file decides how many entries must survive. The loaders fill
// shared tables, so these have to be forgotten before each load. One test uses cuts and flips, the
// other replaces stored counts with these two values.
constexpr int32_t HostileCounts[] = {0x7FFFFFFF, -1};

// One damaged file: a label for failure messages and the complete bytes to write.
struct Variant {
    std::string what;
    std::string bytes;
};

// One table: its valid bytes, where each entry ends in them and how it reads back.
struct Table {
    std::string file;
    std::string valid;
    // The offset just past each entry, in rising order, because Check stops at the first one
    // beyond the undamaged part.
    std::vector<size_t> ends;
    // Runs parallel to ends: expected[k] is the text of the entry that finishes at ends[k].
    std::vector<std::string> expected;
    // Loads the file and describes each entry read, in file order.
    std::function<std::vector<std::string>()> load;
    // The most entries a file of that size can yield.
    std::function<size_t(size_t)> maxEntries;
    // Entries come back as a set, not in file order.
    bool unordered = false;
};

// Makes one variant for each length shorter than the file, then 300 flipped copies. The valid
// bytes must not be empty, since flip positions are taken modulo their size.
std::vector<Variant> Damaged(const std::string& valid, uint32_t seed) {
    std::vector<Variant> variants;
    // Starts with the empty file and stops one byte short of the whole one, so each cut really
    // loses something.
    for (size_t length = 0; length < valid.size(); ++length)
        variants.push_back({"cut at " + std::to_string(length), valid.substr(0, length)});
    // The standard fixes the output of mt19937 for a seed, but not that of its distributions.
    // Taking remainders therefore gives the same damage on every platform, and a failing label can
    // be reproduced.
    std::mt19937 random(seed);
    for (int i = 0; i < 300; ++i) {
        std::string bytes = valid;
        const int flips = 1 + static_cast<int>(random() % 3);
        for (int f = 0; f < flips; ++f) {
            // Flips may hit the same position twice. That does no harm, as Check measures the
            // undamaged part from the bytes themselves.
            const size_t at = random() % bytes.size();
            // The mask runs from 1 to 255 and is never 0, so a flip always changes its byte.
            bytes[at] = static_cast<char>(bytes[at] ^ (1 + random() % 255));
        }
        variants.push_back({"flips " + std::to_string(i), bytes});
    }
    return variants;
}

// Counts the equal bytes at the start of both strings. This form of std::mismatch takes no end for
// its second range, so the first one is limited to the shorter length. A file cut at 30 gives 30.
size_t CommonPrefix(const std::string& a, const std::string& b) {
    const auto mismatch =
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())), b.begin());
    return static_cast<size_t>(mismatch.first - a.begin());
}

class HostileTablesTest : public AtlasTablesTest {
  protected:
    // Loads each variant and checks two limits: no more entries than its size allows, and no fewer
    // than lie wholly before the damage. What is read from the damaged part on is not compared.
    void Check(const Table& table, const std::vector<Variant>& variants) {
        for (const Variant& variant : variants) {
            SCOPED_TRACE(table.file + " " + variant.what);
            // Without this, entries loaded from the previous variant could be taken for entries of
            // this one.
            ForgetAtlasTables();
            WriteTable(table.file, variant.bytes);
            const std::vector<std::string> entries = table.load();
            EXPECT_LE(entries.size(), table.maxEntries(variant.bytes.size()));
            const size_t intact = CommonPrefix(variant.bytes, table.valid);
            // An entry has to survive only if its last byte is undamaged. Colour records end at
            // 30, 38, 46 and so on, so a file cut at 40 must still give the first two.
            for (size_t k = 0; k < table.ends.size() && table.ends[k] <= intact; ++k) {
                if (table.unordered) {
                    // A set has no file order, so the entry is searched for instead of being
                    // compared by position.
                    EXPECT_NE(std::find(entries.begin(), entries.end(), table.expected[k]), entries.end()) << k;
                } else {
                    // Guards the index on the next line. On failure it leaves Check, so the
                    // remaining variants of this table are not tried.
                    ASSERT_LT(k, entries.size());
                    EXPECT_EQ(entries[k], table.expected[k]) << k;
                }
            }
        }
    }

    // Shows that the table is empty without its file and that the valid file reads back whole
    // before any damage is tried; either failure ends the work on this table.
    void CheckDamaged(const Table& table, uint32_t seed) {
        ASSERT_EQ(table.load().size(), 0u) << "nothing before the file is written";
        // The load without a file has to be forgotten too, so that the next one starts afresh.
        ForgetAtlasTables();
        WriteTable(table.file, table.valid);
        ASSERT_EQ(table.load(), table.expected) << "the valid file reads whole";
        Check(table, Damaged(table.valid, seed));
    }
};

// Puts every field into the text, so a difference in any of them fails the comparison and shows in
// its message.
std::string Describe(const StructureNameEntry& entry) {
    std::string text =
        std::to_string(entry.id) + "|" + std::to_string(entry.searchable) + "|" + entry.name + "|" + entry.searchName;
    for (const std::string& alternative : entry.alternativeNames)
        text += "|" + alternative;
    return text;
}

// The paired flags stand side by side without a separator: 1 for forMale and 0 for forFemale start
// the text with 10.
std::string Describe(const TumorEntry& entry) {
    std::string text = std::to_string(entry.forMale) + std::to_string(entry.forFemale) + "|" +
                       std::to_string(entry.bodyArea) + "|" + std::to_string(entry.riskStructureId) + "|" +
                       std::to_string(entry.targetStructureId) + "|" + std::to_string(entry.midline) +
                       std::to_string(entry.lateral);
    for (const std::string& part : entry.texts)
        text += "|" + part;
    // A structure 30 with sides 1 and 0 becomes |30:10.
    for (const TumorStructureEntry& structure : entry.structures)
        text += "|" + std::to_string(structure.structureId) + ":" + std::to_string(structure.firstSide) +
                std::to_string(structure.secondSide);
    return text;
}

// The kind keeps the two sorts of list apart even when their keys are equal: kind l, key 7 and ids
// 20 and 30 give l7,20,30.
std::string Describe(const char* kind, int32_t key, const std::vector<int32_t>& ids) {
    std::string text = std::string(kind) + std::to_string(key);
    for (int32_t id : ids)
        text += "," + std::to_string(id);
    return text;
}

Table NamesTable() {
    const std::vector<StructureNameEntry> entries = SampleStructureNames();
    Table table{"snames2.tss", AsString(WriteStructureNames(entries)), {}, {}, {}, {}};
    for (size_t k = 0; k < entries.size(); ++k) {
        const std::vector<StructureNameEntry> prefix(entries.begin(), entries.begin() + static_cast<long>(k) + 1);
        // Writing only the first k + 1 entries gives a file that ends where entry k ends in the
        // full one. The full count is passed so that the stored count is the same as in the valid
        // file.
        table.ends.push_back(WriteStructureNames(prefix, static_cast<int32_t>(entries.size())).size());
        table.expected.push_back(Describe(entries[k]));
    }
    table.load = [] {
        Element::LoadStructureNames();
        std::vector<std::string> described;
        for (const auto& record : StructureNameRecords())
            described.push_back(
                Describe(StructureNameEntry{record->id, static_cast<uint8_t>(record->searchable), record->name,
                                            record->searchName, record->alternativeNames}));
        return described;
    };
    // The smallest record is 27 bytes; the record the damage falls into is kept as read.
    table.maxEntries = [](size_t size) { return size / 27 + 1; };
    return table;
}

Table TumorsTable() {
    const std::vector<TumorEntry> entries = SampleTumors();
    Table table{"tumors.tss", AsString(WriteTumors(entries)), {}, {}, {}, {}};
    for (size_t k = 0; k < entries.size(); ++k) {
        const std::vector<TumorEntry> prefix(entries.begin(), entries.begin() + static_cast<long>(k) + 1);
        table.ends.push_back(WriteTumors(prefix, static_cast<int32_t>(entries.size())).size());
        table.expected.push_back(Describe(entries[k]));
    }
    table.load = [] {
        LoadTumorList();
        std::vector<std::string> described;
        // Counts the nested entries over all tumours, which maxEntries does not see. The check on
        // them is an EXPECT because this lambda returns a value.
        size_t structures = 0;
        for (const auto& record : TumorList()) {
            TumorEntry entry{record->forMale,
                             record->forFemale,
                             record->bodyArea,
                             {record->text1, record->text2, record->text3, record->text4},
                             record->riskStructureId,
                             record->targetStructureId,
                             record->midline,
                             record->lateral,
                             {}};
            for (const TumorStructure& structure : record->structures)
                entry.structures.push_back({structure.structureId, structure.firstSide, structure.secondSide});
            structures += record->structures.size();
            described.push_back(Describe(entry));
        }
        // Structure entries are bounded by the file as well.
        EXPECT_LE(structures * 8, GetFileLength(WorkingDirectory + "/Oculent/Tess/tumors.tss") + 0u);
        return described;
    };
    // Grants no extra entry for the damaged record, unlike the names table: a file of 55 bytes may
    // give none, one of 56 bytes at most one.
    table.maxEntries = [](size_t size) { return size / 56; };
    return table;
}

Table DiagnosticTable() {
    const DiagnosticInfoTables written = SampleDiagnosticInfo();
    Table table{"diaginfo2.tss", AsString(WriteDiagnosticInfo(written)), {}, {}, {}, {}};
    // The full counts of the four sections, in file order, go into every prefix, so each stores
    // the same counts as the valid file.
    const std::array<Count, 4> counts = {
        static_cast<int32_t>(written.groups.size()), static_cast<int32_t>(written.records.size()),
        static_cast<int32_t>(written.relatedLists.size()), static_cast<int32_t>(written.secondLists.size())};
    // Grows through all four loops without being reset, because an entry of a later section ends
    // behind all the sections before it.
    DiagnosticInfoTables prefix;
    // Each prefix is followed by the counts of the sections not yet begun (4 bytes each).
    for (const DiagnosticGroupEntry& group : written.groups) {
        prefix.groups.push_back(group);
        table.ends.push_back(WriteDiagnosticInfo(prefix, counts).size() - 12);
        table.expected.push_back("g" + std::to_string(group.id) + group.title);
    }
    for (const DiagnosticRecordEntry& record : written.records) {
        prefix.records.push_back(record);
        // Two empty sections still follow the records, each with only its count, so 8 bytes come
        // off. After the related lists it is 4, and after the second lists nothing.
        table.ends.push_back(WriteDiagnosticInfo(prefix, counts).size() - 8);
        table.expected.push_back("r" + std::to_string(record.structureId) + "|" + std::to_string(record.flag) + "|" +
                                 std::to_string(record.groupId) + "|" + record.text);
    }
    for (const StructureListEntry& list : written.relatedLists) {
        prefix.relatedLists.push_back(list);
        table.ends.push_back(WriteDiagnosticInfo(prefix, counts).size() - 4);
        table.expected.push_back(Describe("l", list.key, list.ids));
    }
    for (const StructureListEntry& list : written.secondLists) {
        prefix.secondLists.push_back(list);
        table.ends.push_back(WriteDiagnosticInfo(prefix, counts).size());
        table.expected.push_back(Describe("s", list.key, list.ids));
    }
    table.load = [] {
        LoadDiagnosticInfo();
        const DiagnosticTableSet& tables = DiagnosticTables();
        // Flattens the sections in the order in which the ends were collected. Damage in one
        // section can shift the positions of later ones, but Check looks no further than the
        // damage.
        std::vector<std::string> described;
        for (const auto& group : tables.groups)
            described.push_back("g" + std::to_string(group->id) + group->title);
        for (const auto& record : tables.records)
            described.push_back("r" + std::to_string(record->structureId) + "|" + std::to_string(record->flag) + "|" +
                                std::to_string(record->groupId) + "|" + record->text);
        for (const auto& list : tables.relatedLists)
            described.push_back(Describe("l", list->key, list->ids));
        for (const auto& list : tables.secondLists)
            described.push_back(Describe("s", list->key, list->ids));
        return described;
    };
    // Every entry takes at least 8 bytes (a list's key and n); the one the damage falls into
    // in each section is kept as read.
    table.maxEntries = [](size_t size) { return size / 8 + 4; };
    return table;
}

Table ColorsTable() {
    const std::vector<StructureColorEntry> entries = SampleStructureColors();
    Table table{"bocolors1.tss", AsString(WriteStructureColors(entries)), {}, {}, {}, {}};
    for (size_t k = 0; k < entries.size(); ++k) {
        // Records have a fixed size of 8 bytes behind the first 22, so no prefix has to be
        // written: the first ends at 30, the second at 38.
        table.ends.push_back(22 + 8 * (k + 1));
        const auto& rgba = entries[k].rgba;
        table.expected.push_back(std::to_string(entries[k].structureId) + ":" + std::to_string(rgba[0]) + "," +
                                 std::to_string(rgba[1]) + "," + std::to_string(rgba[2]) + "," +
                                 std::to_string(rgba[3]));
    }
    table.load = [] {
        LoadBezierObjectColors();
        std::vector<std::string> described;
        for (const auto& record : BezierColorTables().records) {
            const ColorRGBA& c = record->color;
            described.push_back(std::to_string(record->id) + ":" + std::to_string(c.red) + "," +
                                std::to_string(c.green) + "," + std::to_string(c.blue) + "," + std::to_string(c.alpha));
        }
        return described;
    };
    // Divides the whole size, including the bytes before the records, so the limit is generous: 30
    // bytes hold one record and allow three.
    table.maxEntries = [](size_t size) { return size / 8; };
    return table;
}

Table LayersTable() {
    const std::vector<LayerEntry> entries = SampleLayers();
    Table table{"L.tss", AsString(WriteLayerTable(entries)), {}, {}, {}, {}};
    for (size_t k = 0; k < entries.size(); ++k) {
        table.ends.push_back(22 + 8 * (k + 1));
        table.expected.push_back(std::to_string(entries[k].structureId) + ":" + std::to_string(entries[k].layer));
    }
    table.load = [] {
        Element::LoadLayers();
        std::vector<std::string> described;
        // The layers are kept on the elements, so the elements themselves are counted as entries.
        // One left from an earlier load would add to them.
        for (const Element* element : AllElements())
            described.push_back(std::to_string(element->id) + ":" + std::to_string(element->layer));
        return described;
    };
    table.maxEntries = [](size_t size) { return size / 8; };
    return table;
}

Table AvoidanceTable() {
    // Listed in ascending order. The comparison of the undamaged file goes by position even for
    // this table, so the loaded set has to give the ids in this sequence.
    const std::vector<int32_t> ids = {3, 101, 1010, 2001, 2002, 5004664};
    Table table{"avoidancestructures.tss", AsString(WriteAvoidanceStructures(ids)), {}, {}, {}, {}};
    for (size_t k = 0; k < ids.size(); ++k) {
        // Each id takes 4 bytes behind the first 10: the first ends at 14, the sixth at 34.
        table.ends.push_back(10 + 4 * (k + 1));
        table.expected.push_back(std::to_string(ids[k]));
    }
    table.load = [] {
        LoadAvoidanceStructures();
        std::vector<std::string> described;
        // A null set counts as no entries.
        if (const auto set = AvoidanceStructures())
            for (int32_t id : *set)
                described.push_back(std::to_string(id));
        return described;
    };
    table.maxEntries = [](size_t size) { return size / 4; };
    table.unordered = true;
    return table;
}

TEST_F(HostileTablesTest, HostileCutAndGarbledTablesKeepWhatCameBeforeTheDamage) {
    const Table tables[] = {NamesTable(),  TumorsTable(), DiagnosticTable(),
                            ColorsTable(), LayersTable(), AvoidanceTable()};
    // Each table gets the next seed, 1 to 6, so changing the order of the tables also changes
    // their damage.
    uint32_t seed = 1;
    for (const Table& table : tables) {
        // The tumour list and the avoidance set are not empty before their first load in every
        // order of tests; a fresh state makes the first comparison fair.
        ForgetAtlasTables();
        // These two are recognised by file name and skip the check for an empty table, but not the
        // comparison of the valid file.
        if (table.file == "avoidancestructures.tss" || table.file == "tumors.tss") {
            WriteTable(table.file, table.valid);
            EXPECT_EQ(table.load(), table.expected);
            Check(table, Damaged(table.valid, seed++));
            continue;
        }
        CheckDamaged(table, seed++);
    }
}

// Changes one stored number at a time and leaves the rest of the file valid. The limit from the
// file size then has to hold although the number promises far more, or is negative.
TEST_F(HostileTablesTest, HostileCountsAndListLengthsStayWithinTheFile) {
    std::vector<std::pair<Table, std::vector<Variant>>> cases;

    Table names = NamesTable();
    std::vector<Variant> nameVariants;
    const std::vector<StructureNameEntry> nameEntries = SampleStructureNames();
    // The first record's n: its alternative names follow it, each 8 + length + 1 bytes.
    size_t alternatives = 0;
    for (const std::string& alternative : nameEntries[0].alternativeNames)
        alternatives += 9 + alternative.size();
    // Steps back from the end of the first record over its alternative names and over n itself.
    // Two alternatives of 3 and 5 characters take 12 and 14 bytes, so n would start 30 bytes
    // before the end.
    const size_t nameN = names.ends[0] - alternatives - 4;
    for (int32_t value : HostileCounts) {
        // The count given here is stored in place of the real number of entries, while the entries
        // themselves are all written.
        nameVariants.push_back({"count " + std::to_string(value), AsString(WriteStructureNames(nameEntries, value))});
        std::string bytes = names.valid;
        // The stored bytes are scrambled, so the helper is given the value that is there now as
        // well as the new one. Taking it from the entry keeps this right when the sample changes.
        ReplaceScrambledInt32(bytes, nameN, static_cast<int32_t>(nameEntries[0].alternativeNames.size()), value);
        nameVariants.push_back({"n " + std::to_string(value), bytes});
    }
    cases.emplace_back(names, nameVariants);

    Table tumors = TumorsTable();
    std::vector<Variant> tumorVariants;
    const std::vector<TumorEntry> tumorEntries = SampleTumors();
    TumorEntry bare = tumorEntries[0];
    bare.structures.clear();
    // Without structures the first tumour ends with its n, so n starts 4 bytes before the end of
    // this file.
    const size_t tumorN = WriteTumors({bare}, static_cast<int32_t>(tumorEntries.size())).size() - 4;
    for (int32_t value : HostileCounts) {
        tumorVariants.push_back({"count " + std::to_string(value), AsString(WriteTumors(tumorEntries, value))});
        std::string bytes = tumors.valid;
        ReplaceScrambledInt32(bytes, tumorN, static_cast<int32_t>(tumorEntries[0].structures.size()), value);
        tumorVariants.push_back({"n " + std::to_string(value), bytes});
    }
    cases.emplace_back(tumors, tumorVariants);

    Table diagnostic = DiagnosticTable();
    std::vector<Variant> diagnosticVariants;
    const DiagnosticInfoTables written = SampleDiagnosticInfo();
    DiagnosticInfoTables beforeLists = written;
    beforeLists.relatedLists.clear();
    beforeLists.secondLists.clear();
    // Section 3 starts behind the records; its first list's n follows the count and the key.
    const size_t relatedN = WriteDiagnosticInfo(beforeLists).size() - 8 + 8;
    DiagnosticInfoTables beforeSecond = written;
    beforeSecond.secondLists.clear();
    // Here only one count is left at the end: with 100 bytes it would be at 96, the key at 100 and
    // n at 104.
    const size_t secondN = WriteDiagnosticInfo(beforeSecond).size() - 4 + 8;
    for (int32_t value : HostileCounts) {
        for (size_t section = 0; section < 4; ++section) {
            std::array<Count, 4> counts;
            // Only this section's count is set. Sections before it are undamaged, so Check still
            // demands all their entries.
            counts[section] = value;
            diagnosticVariants.push_back({"section " + std::to_string(section + 1) + " count " + std::to_string(value),
                                          AsString(WriteDiagnosticInfo(written, counts))});
        }
        std::string bytes = diagnostic.valid;
        ReplaceScrambledInt32(bytes, relatedN, static_cast<int32_t>(written.relatedLists[0].ids.size()), value);
        diagnosticVariants.push_back({"related n " + std::to_string(value), bytes});
        // Starts again from the valid bytes, so that only the second list's n is changed.
        bytes = diagnostic.valid;
        ReplaceScrambledInt32(bytes, secondN, static_cast<int32_t>(written.secondLists[0].ids.size()), value);
        diagnosticVariants.push_back({"second n " + std::to_string(value), bytes});
    }
    cases.emplace_back(diagnostic, diagnosticVariants);

    for (const auto& [table, variants] : cases)
        Check(table, variants);

    // A count beyond the records reads them all and stops at the end.
    ForgetAtlasTables();
    // Check cannot demand this: a changed count lies before the first record, so it leaves no
    // entry that must survive. The number of records is therefore compared directly here.
    WriteTable("snames2.tss", WriteStructureNames(nameEntries, 0x7FFFFFFF));
    Element::LoadStructureNames();
    EXPECT_EQ(StructureNameRecords().size(), nameEntries.size());
}

} // namespace
