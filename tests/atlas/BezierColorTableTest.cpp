// The structure colour table bocolors1.tss.
#include <gtest/gtest.h>

#include "AtlasTestSupport.h"
#include "TestLog.h"
#include "tools/atlasgen/SampleAtlasFixture.h"

namespace {

using namespace sample_atlas;
using BezierColorTableTest = AtlasTablesTest;

// Checks how structure colours are read from a table file and looked up by id. Tests write a
// table, load it and compare the four colour bytes of a lookup with the entry written. The loaded
// table is shared state that a second load does not refresh, so a test that loads several files
// has to call ForgetAtlasTables before each one.
std::array<uint8_t, 4> Bytes4(const ColorRGBA& color) {
    return {color.red, color.green, color.blue, color.alpha};
}

TEST_F(BezierColorTableTest, SampleColoursAreFoundById) {
    UseProgramFolder(SampleAtlasFixture::Get().ProgramFolder());
    testing_support::TestLog log;
    LoadBezierObjectColors();
    for (const StructureColorEntry& entry : SampleStructureColors()) {
        ColorRGBA color;
        ASSERT_TRUE(FindBezierObjectColor(entry.structureId, color)) << entry.structureId;
        EXPECT_EQ(Bytes4(color), entry.rgba) << entry.structureId;
    }
    ColorRGBA color;
    EXPECT_FALSE(FindBezierObjectColor(1012, color)) << "the tongue takes its layer's colour";
    EXPECT_EQ(BezierColorTables().records.size(), SampleStructureColors().size());
    // The initializing line must appear twice in the log. The second search starts one character
    // past the first hit, otherwise it would find the same line again.
    const std::string text = log.Text();
    const auto enter = text.find("Bezier Object Colors: Initializing");
    ASSERT_NE(enter, std::string::npos);
    EXPECT_NE(text.find("Bezier Object Colors: Initializing", enter + 1), std::string::npos);
}

// Both records are kept, hence the count of 2, but the lookup by id keeps the colour that came
// first.
TEST_F(BezierColorTableTest, FirstEntryOfAnIdWins) {
    WriteTable("bocolors1.tss", WriteStructureColors({{5, {1, 2, 3, 4}}, {5, {9, 9, 9, 9}}}));
    LoadBezierObjectColors();
    ColorRGBA color;
    ASSERT_TRUE(FindBezierObjectColor(5, color));
    EXPECT_EQ(Bytes4(color), (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(BezierColorTables().records.size(), 2u);
}

TEST_F(BezierColorTableTest, CutFileKeepsTheEntriesBeforeTheCut) {
    const std::vector<StructureColorEntry> entries = {{5, {1, 2, 3, 4}}, {6, {5, 6, 7, 8}}, {7, {9, 10, 11, 12}}};
    const std::string bytes = AsString(WriteStructureColors(entries));
    // Both cuts end inside the third entry: the second is still read whole, while id 7 is dropped
    // rather than given a partly read colour.
    for (size_t cut : {size_t{2}, size_t{6}}) {
        SCOPED_TRACE(cut);
        ForgetAtlasTables();
        WriteTable("bocolors1.tss", bytes.substr(0, bytes.size() - cut));
        LoadBezierObjectColors();
        ColorRGBA color;
        EXPECT_TRUE(FindBezierObjectColor(5, color));
        ASSERT_TRUE(FindBezierObjectColor(6, color));
        EXPECT_EQ(Bytes4(color), entries[1].rgba);
        EXPECT_FALSE(FindBezierObjectColor(7, color)) << "a cut entry is not taken";
        EXPECT_EQ(BezierColorTables().records.size(), 2u);
    }
    // A count beyond the entries makes no entry of id 0.
    ForgetAtlasTables();
    // The header claims ten entries but three follow; reading has to stop at the end of the data,
    // not at the claimed count.
    WriteTable("bocolors1.tss", WriteStructureColors(entries, 10));
    LoadBezierObjectColors();
    EXPECT_EQ(BezierColorTables().records.size(), 3u);
}

// A missing file still sets the loaded flag, so the table written afterwards is ignored and id 5
// stays unknown.
TEST_F(BezierColorTableTest, MissingTableStaysEmptyForTheRun) {
    LoadBezierObjectColors();
    EXPECT_TRUE(BezierColorTables().loaded);
    EXPECT_TRUE(BezierColorTables().map.empty());
    WriteTable("bocolors1.tss", WriteStructureColors({{5, {1, 2, 3, 4}}}));
    LoadBezierObjectColors();
    ColorRGBA color;
    EXPECT_FALSE(FindBezierObjectColor(5, color));
}

} // namespace
