/*
 * Covers the two operations that change a record in memory without a stream: SwapEndianness on an
 * image's voxels and ParseDescription, which fills tracking data from a line of text. The parser
 * needs a name, a type, a tip and a transformation. A number that can't be read becomes zero, but
 * a missing part makes it return false with the record unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "NavigationTestData.h"

namespace {

// The result is the number of whole scalars, and bytes left over at the end stay in place: 9 bytes
// of size 4 give 2 and leave the ninth alone. Size 3 is counted, 6 / 3 = 2, but not swapped. A
// size of zero or less gives 0.
TEST(NavigationRecordParsing, SwapEndiannessReversesEachScalar) {
    struct Case {
        int32_t scalarSize;
        std::vector<unsigned char> voxels;
        std::vector<unsigned char> expected;
        uint32_t count;
    } cases[] = {
        {1, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 5},
        {2, {1, 2, 3, 4, 5}, {2, 1, 4, 3, 5}, 2},
        {4, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {4, 3, 2, 1, 8, 7, 6, 5, 9}, 2},
        {8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {8, 7, 6, 5, 4, 3, 2, 1, 9, 10}, 1},
        {3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 2},
        {0, {1, 2}, {1, 2}, 0},
        {-2, {1, 2}, {1, 2}, 0},
        {2, {}, {}, 0},
    };
    for (const Case& c : cases) {
        NavigationImage image;
        image.ScalarSize = c.scalarSize;
        image.Voxels = c.voxels;
        EXPECT_EQ(image.SwapEndianness(), c.count) << "scalar size " << c.scalarSize;
        EXPECT_EQ(image.Voxels, c.expected) << "scalar size " << c.scalarSize;
        // Holds for each case, even where no byte has moved.
        EXPECT_FALSE(image.Endianness);
    }
}

// The time stamp and the commas between the parts are skipped. The sixteen numbers keep their
// order from the text, so 10, 20, 30 land at indices 12 to 14.
TEST(NavigationRecordParsing, ParseDescriptionReadsAnInstrumentLine) {
    NavigationTrackingData record;
    ASSERT_TRUE(record.ParseDescription("12:00:01 Instrument Name(Probe), Type(2), Tip(1.5, 2, 3, 1), "
                                        "Transformation[1,0,0,0,0,1,0,0,0,0,1,0,10,20,30,1]"));
    EXPECT_EQ(record.Name, "Probe");
    EXPECT_EQ(record.Type, 2);
    EXPECT_EQ(record.Tip, (std::array<float, 4>{1.5f, 2, 3, 1}));
    EXPECT_EQ(record.Matrix[12], 10.0f);
    EXPECT_EQ(record.Matrix[13], 20.0f);
    EXPECT_EQ(record.Matrix[14], 30.0f);
    EXPECT_EQ(record.Matrix[15], 1.0f);
    EXPECT_EQ(record.Matrix[0], 1.0f);
    EXPECT_EQ(record.Matrix[3], 0.0f);
}

// An empty field still takes its place: in "a,,2,3" the first two become 0, and 2 and 3 stay third
// and fourth. The seventeenth matrix value, 99, is ignored.
TEST(NavigationRecordParsing, ParseDescriptionFieldsThatDoNotReadAreZero) {
    NavigationTrackingData record;
    ASSERT_TRUE(record.ParseDescription("Instrument Name(X) Type(abc) Tip(a,,2,3) "
                                        "Transformation[1,x,0,0,0,1,0,0,0,0,1,0,0,0,0,1,99]"));
    EXPECT_EQ(record.Type, 0);
    EXPECT_EQ(record.Tip, (std::array<float, 4>{0, 0, 2, 3}));
    EXPECT_EQ(record.Matrix[1], 0.0f);
    EXPECT_EQ(record.Matrix[15], 1.0f);
}

// Empty brackets don't count as a match, so the search goes on to the next "Instrument Name" or
// "Transformation".
TEST(NavigationRecordParsing, ParseDescriptionTakesTheFirstNonEmptyMatch) {
    NavigationTrackingData record;
    ASSERT_TRUE(record.ParseDescription("Instrument Name() Instrument Name(Real) Type(4) Tip(1,2,3,4) "
                                        "Transformation[] Transformation[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]"));
    EXPECT_EQ(record.Name, "Real");
    EXPECT_EQ(record.Type, 4);
    EXPECT_EQ(record.Tip[3], 4.0f);
}

// The first four lines each lack one part. The others have an empty name, three tip values instead
// of four, fifteen matrix values instead of sixteen, or no text at all.
TEST(NavigationRecordParsing, ParseDescriptionRefusesIncompleteLines) {
    const char* const refused[] = {
        "Instrument Name(Probe), Type(2), Tip(1.5, 2, 3, 1)",
        "Type(2), Tip(1, 2, 3, 1), Transformation[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]",
        "Instrument Name(Probe), Tip(1, 2, 3, 1), Transformation[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]",
        "Instrument Name(Probe), Type(2), Transformation[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]",
        "Instrument Name(), Type(2), Tip(1, 2, 3, 1), Transformation[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]",
        // Short tip and short matrix.
        "Instrument Name(Probe), Type(2), Tip(1, 2, 3), Transformation[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]",
        "Instrument Name(Probe), Type(2), Tip(1, 2, 3, 1), Transformation[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0]",
        "",
    };
    for (const char* text : refused) {
        // The record starts out filled, so a part stored before the line is refused would change
        // its bytes.
        NavigationTrackingData record = navigation_test::SampleTracking("Kept", 7);
        const std::string before = navigation_test::RecordBytes(record);
        EXPECT_FALSE(record.ParseDescription(text)) << text;
        EXPECT_EQ(navigation_test::RecordBytes(record), before) << text;
        EXPECT_EQ(record.Name, "Kept");
    }
}

} // namespace
