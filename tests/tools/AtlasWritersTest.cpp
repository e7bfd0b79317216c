// Golden bytes of every binary atlas layout, written under fixed test keys. The expected files
// are hex literals worked out from the layouts: the header, then each field little-endian and
// XORed with the scrambler's keystream for seed 1 (its first bytes AC 9C CD F1 1E CA C4 F0 are
// what 8 zero bytes become), except L.tss's plain pairs and the unscrambled I.tss.
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "foundation/DataKeys.h"
#include "foundation/StringHelpers.h"
#include "tools/atlasgen/PackageWriters.h"
#include "tools/atlasgen/TableWriters.h"

using namespace sample_atlas;

namespace {

// The writers take the scrambler's seed and header from the data keys, so these are set before
// each test and dropped after it. Under another seed the scrambled literals below would no longer
// match.
class AtlasWriters : public ::testing::Test {
  protected:
    void SetUp() override {
        SetDataKeys({{DataKeyNames::ScramblerSeed, "1"}, {DataKeyNames::ScramblerHeader, "GOLDENHDR1"}});
    }
    void TearDown() override { SetDataKeys({}); }
};

// Two upper-case digits a byte, with single spaces between bytes and none at the end. That is why
// Header ends in a space and the last piece of a literal does not.
std::string Hex(const Bytes& bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += BytesToHex(&byte, 1);
    }
    return text;
}

// The ten characters of GOLDENHDR1 as they stand: the header is not XORed, and the keystream
// starts at the byte after it.
constexpr char Header[] = "47 4F 4C 44 45 4E 48 44 52 31 ";

} // namespace

// The count falls on keystream bytes 33 19 2A B4, so 2 becomes 31 19 2A B4. After it no XOR is
// applied: 1009 is 0x3F1 and shows as F1 03 00 00.
TEST_F(AtlasWriters, LayerTableScramblesItsHeadFieldsAndStoresThePairsPlain) {
    // 8 zero bytes and count 2 scrambled; (100, 0) and (1009, 3) plain.
    EXPECT_EQ(Hex(WriteLayerTable({{100, 0}, {1009, 3}})), std::string(Header) +
                                                               "AC 9C CD F1 1E CA C4 F0 31 19 2A B4 "
                                                               "64 00 00 00 00 00 00 00 F1 03 00 00 03 00 00 00");
}

// Searchable takes one byte. A string is its length with the closing zero, its length without it,
// then the text and the zero, so "Mandible" takes 4 + 4 + 9 = 17 bytes. The whole is 8 + 4 + 4 + 1
// + 17 + 12 + 4 + 18 = 68 scrambled bytes, the last 4 being the alias count.
TEST_F(AtlasWriters, StructureNamesScrambleEveryField) {
    // Count 1; id 1004, searchable 1, "Mandible", "Jaw", one alias "Lower jaw".
    EXPECT_EQ(Hex(WriteStructureNames({{1004, 1, "Mandible", "Jaw", {"Lower jaw"}}})),
              std::string(Header) + "AC 9C CD F1 1E CA C4 F0 32 19 2A B4 B0 87 79 C1 F7 B7 74 58 9F E1 82 E8 0C 21 "
                                    "C4 FF AA 5B 46 AC EE B9 DE 9C BC 54 52 61 A6 26 9E 49 80 89 33 D0 6C 3C 77 31 "
                                    "7E 9A 8D 90 E3 59 C6 EB 6B 41 5B 21 3C EF 43 F8");
}

TEST_F(AtlasWriters, StructureColorsHoldIdAndRgba) {
    // The id takes four bytes and each colour channel one: 220 is DC, its keystream byte is F6,
    // and the result is 2A.
    EXPECT_EQ(Hex(WriteStructureColors({{1009, {220, 40, 40, 255}}})),
              std::string(Header) + "AC 9C CD F1 1E CA C4 F0 32 19 2A B4 AD 87 79 C1 2A 96 5C A7");
}

TEST_F(AtlasWriters, AvoidanceStructuresEndInZeroUnlessAskedNotTo) {
    // This layout has neither the 8 zero bytes nor a count. Its end is marked by a 0, which
    // scrambles to the bare keystream 33 19 2A B4.
    EXPECT_EQ(Hex(WriteAvoidanceStructures({101, 1010})), std::string(Header) + "C9 9C CD F1 EC C9 C4 F0 33 19 2A B4");
    EXPECT_EQ(Hex(WriteAvoidanceStructures({101, 1010}, false)), std::string(Header) + "C9 9C CD F1 EC C9 C4 F0");
}

TEST_F(AtlasWriters, DiagnosticInfoWritesItsFourSections) {
    // Each section opens with its own count, here 1, and no 8 zero bytes come first. A record's
    // flag takes one byte.
    DiagnosticInfoTables tables;
    tables.groups = {{10, "Risk"}};
    tables.records = {{101, 0, 10, "Cord."}};
    tables.relatedLists = {{101, {102}}};
    tables.secondLists = {{101, {103}}};
    EXPECT_EQ(Hex(WriteDiagnosticInfo(tables)),
              std::string(Header) + "AD 9C CD F1 14 CA C4 F0 36 19 2A B4 58 84 79 C1 A4 D7 07 33 9F E8 82 E8 0C 09 "
                                    "A5 91 CE 32 2E C0 8B B9 DC 9C BC 54 54 61 A6 26 97 47 85 ED 1C D0 6D 3C 7D 31 "
                                    "1B 9A 84 90 E2 59 8A 84 7A 24 29 01 57 8E 34 F8 2A 29 E2 B8 CD 0C 55 D1 49 02 "
                                    "E4 60");
}

TEST_F(AtlasWriters, TumorsScrambleTheStructureEntriesAsOneBlock) {
    // A structure entry fills 8 bytes: four for its id, one for each of its two flags and two zero
    // bytes of padding, which are scrambled as well.
    TumorEntry tumor{1, 0, 2, {"Lung", "NSCLC", "2", "0"}, 101, 2001, 0, 1, {{2001, 1, 1}, {2005, 1, 0}}};
    EXPECT_EQ(Hex(WriteTumors({tumor})),
              std::string(Header) + "AD 9C CD F1 1F CA C6 F0 33 19 2F B4 5C 84 7D C1 F6 BE 38 2D F1 8E 82 EE 0C 6C "
                                    "A5 94 CE 32 24 8E D8 FA 96 DF BC 56 51 61 A6 27 D4 28 F7 BB 32 D2 6C 3C 7D 30 "
                                    "7E 9A 84 A0 E3 3C 8A 84 1C F5 2E 01 56 8E 35 FA 4F 29 E2 69 CB 0C 55 D0 2F 02 "
                                    "E4 B5 3C F9 3A 6D 7C F4 01");
}

TEST_F(AtlasWriters, LogicFileIsPlainCountAndRecords) {
    // The text has 15 characters, so its two lengths are 16 and 15, 10 and 0F in hex.
    EXPECT_EQ(Hex(WriteLogicFile({{80011, "1008 EQUALS 104"}})),
              "01 00 00 00 8B 38 01 00 00 00 00 00 10 00 00 00 0F 00 00 00 "
              "31 30 30 38 20 45 51 55 41 4C 53 20 31 30 34 00");
}

TEST_F(AtlasWriters, PlainBodyAreaPackageScramblesTheModelData) {
    OutlineRecord record;
    record.area = 2;
    record.slice = 3;
    record.layer = 1;
    record.structureId = 2004;
    record.name = "Sternum";
    record.kind = 0;
    record.drawOrder = 7;
    record.points = {{1.0f, 2.0f}, {3.5f, 4.0f}};
    record.triangles = {{{{1.0f, 2.0f}, {3.5f, 4.0f}, {0.5f, 0.25f}}}};
    // WriteModelData gives plain bytes; the packing step adds the header and scrambles them. Count
    // 1 turns AC into AD, area 2 turns 1E into 1C and slice 3 turns 33 into 30.
    const BodyAreaPackage package = WriteBodyAreaPackage(WriteModelData({record}), false);
    EXPECT_FALSE(package.tiny);
    EXPECT_EQ(Hex(package.bytes), std::string(Header) +
                                      "AD 9C CD F1 1C CA C4 F0 30 19 2A B4 5D 84 79 C1 F6 BE 74 58 4B EE 82 E8 0C 6C "
                                      "A5 91 CE 32 24 C0 8B B9 DA 9C B4 54 51 61 A1 26 D4 28 A4 FD 57 A2 02 49 10 31 "
                                      "7E 9A 84 90 E4 59 8A 84 1E 24 29 01 57 8E 34 F8 4F 29 62 87 CC 0C 55 91 2E 02 "
                                      "84 20 3B F9 BA 2C 7C F4 81 9E 06 F6 94 88 A7 C9 F2 E0 2C DC AD 31 DE 6A 44 0F "
                                      "93 99 6A 6A");
}

TEST_F(AtlasWriters, CountsOtherThanTheRecordsAreWrittenAsGiven) {
    // Count 5 for two pairs: the scrambled count differs, the pairs are the same.
    const Bytes exact = WriteLayerTable({{100, 0}, {1009, 3}});
    const Bytes overstated = WriteLayerTable({{100, 0}, {1009, 3}}, 5);
    ASSERT_EQ(exact.size(), overstated.size());
    // Offset 18 is the 10 header bytes plus the 8 zero bytes; 33 XOR 5 gives 36.
    EXPECT_EQ(Hex(Bytes(overstated.begin() + 18, overstated.begin() + 22)), "36 19 2A B4");
    EXPECT_TRUE(std::equal(exact.begin() + 22, exact.end(), overstated.begin() + 22));
    // -1 is written as it is, not taken as a request to count the records.
    EXPECT_EQ(Hex(WriteLogicFile({}, -1)), "FF FF FF FF");
    const Bytes model = WriteModelData({}, 0x7FFFFFFF);
    EXPECT_EQ(Hex(model), "FF FF FF 7F");
}
