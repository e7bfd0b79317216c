// Matching names against a search text, the list's size and prompt, and the report of every
// match, on the loaded name table without GL.
#include <gtest/gtest.h>

#include "SearchTestSupport.h"
#include "atlas_ui/SearchBox.h"

namespace {

// Turns the matches into the text each row would show, so order and alternative names are compared
// in one step.
std::vector<std::string> Rows(const SearchMatchList& list) {
    std::vector<std::string> rows;
    for (const SearchMatch& match : list.matches)
        rows.push_back(FormatSearchMatch(match));
    return rows;
}

// Calls the matching functions directly, with no box or window. The GUI height sets the limit and
// the fixed font makes every width a character count, so the expected sizes can be worked out by
// hand.
class SearchMatchingTest : public SearchTest {};

TEST_F(SearchMatchingTest, ListsStartsThenContainsWithinTheLimit) {
    LoadNames(TwentyNames());
    struct Case {
        std::string text;
        int32_t guiHeight;
        std::vector<std::string> rows;
        int32_t width;
        int32_t height;
        std::string prompt;
    };
    const std::string vein = "Pulmonary vein aka lung vein";
    // The width is the longest match plus 58; the height is 16 for each row within the limit, plus
    // 8, plus 16 for a prompt. With "lu" at limit 3 the fourth match is not a row, yet its 28
    // characters still set the width, while the height is 3 * 16 + 8 + 16 = 72.
    const Case cases[] = {
        // Limit 10: four that start with it, then the four that contain it (an alternative
        // found inside shows the plain name); the hidden record never.
        {"lu",
         16 * 15,
         {"Lumbar vertebra", "lunate bone", "Lung", vein, "Aorta", "Left lung", "Lower lobe of left lung",
          "Right lung"},
         28 + 58,
         16 * 8 + 8,
         ""},
        {"LUNG",
         16 * 15,
         {"Lung", vein, "Left lung", "Lower lobe of left lung", "Right lung"},
         28 + 58,
         16 * 5 + 8,
         ""},
        // Limit 3: more primaries than the limit, so no secondary block; one line for the rest.
        {"lu", 16 * 8, {"Lumbar vertebra", "lunate bone", "Lung", vein}, 28 + 58, 16 * 3 + 8 + 16, "(1 more)"},
        // Limit 1: the visit stops once three primaries are found.
        {"lu", 16 * 6, {"Lumbar vertebra", "lunate bone", "Lung"}, 15 + 58, 16 + 8 + 16, "(2 more)"},
        // Five lines or fewer: limit 0, the visit stops after the first primary, only the prompt.
        {"lu", 16 * 5, {"Lung"}, 4 + 58, 8 + 16, "(1 more)"},
        {"lu", 0, {"Lung"}, 4 + 58, 8 + 16, "(1 more)"},
        {"zz", 16 * 15, {}, 0, 0, ""},
        {"", 16 * 15, {}, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " at height " + std::to_string(c.guiHeight));
        // Must come before the search, since it replaces both the height that SearchLimit reads
        // and the font passed in.
        UseGuiHeight(c.guiHeight);
        // An empty text is never searched here, so its case checks that a new list starts with no
        // size.
        SearchMatchList list;
        if (!c.text.empty())
            FindSearchMatches(c.text, SearchLimit(), TextFont.get(), list);
        EXPECT_EQ(Rows(list), c.rows);
        EXPECT_EQ(list.width, c.width);
        EXPECT_EQ(list.height, c.height);
        // The matches beyond the limit are the ones the prompt counts: 4 - 3 gives "(1 more)" and
        // 3 - 1 gives "(2 more)". As the visit can stop early, this may be less than the real
        // number: four names fit "lu" at limit 1.
        const size_t limit = static_cast<size_t>(SearchLimit());
        if (c.prompt.empty())
            EXPECT_LE(list.matches.size(), limit);
        else
            EXPECT_EQ(MoreResultsText(list.matches.size() - limit),
                      "More Results, Refine Search or hit ENTER... " + c.prompt);
    }
}

TEST_F(SearchMatchingTest, AliasIndexOnlyForAPrimaryMatchOnAnAlternative) {
    LoadNames(TwentyNames());
    SearchMatchList list;
    FindSearchMatches("lu", 10, TextFont.get(), list);
    for (const SearchMatch& match : list.matches) {
        SCOPED_TRACE(match.record->name);
        // Both alternatives of record 8 start with "lu", and the first one, index 0, wins. Aorta
        // is found through "aortic blue", but only inside it, so it keeps -1.
        EXPECT_EQ(match.aliasIndex, match.record->id == 8 ? 0 : -1);
        EXPECT_TRUE(match.record->searchable);
    }
}

TEST_F(SearchMatchingTest, EqualNamesKeepTableOrderAndCompareUsesOwnNamesOnly) {
    // The four names differ only in case or in a longer ending, so the first three compare equal
    // and must stay in table order.
    LoadNames(
        {{1, 1, "Nerve", "", {"a"}}, {2, 1, "nerve", "", {}}, {3, 1, "NERVE", "", {}}, {4, 1, "Nerve b", "", {}}});
    SearchMatchList list;
    FindSearchMatches("ner", 10, TextFont.get(), list);
    std::vector<int32_t> ids;
    for (const SearchMatch& match : list.matches)
        ids.push_back(match.record->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4}));
    const auto& records = StructureNameRecords();
    // If the alternative "a" were used, it would sort before "nerve" and give true. The names
    // themselves are equal, and for equal names the comparison must give false in both directions,
    // as sorting requires.
    EXPECT_FALSE(CompareMatchNames({0, records[0].get()}, {-1, records[1].get()}));
    EXPECT_TRUE(CompareMatchNames({-1, records[2].get()}, {-1, records[3].get()}));
}

TEST_F(SearchMatchingTest, BadInputNeverCrashesOrGivesNegativeSizes) {
    // Bytes above 127 that are not valid UTF-8, an empty alternative and an empty name. The escape
    // \xE9 ends at the "t", which is no hex digit.
    LoadNames({{1, 1, "\xE9tude \xFF\x80", "", {"", "\xC0"}}, {2, 1, "", "", {}}});
    // The limits are 0, 0 and 35: height 0 would give -5, which is held at 0.
    for (int32_t height : {0, 16 * 5, 16 * 40}) {
        UseGuiHeight(height);
        for (const std::string& text : {std::string("\xE9"), std::string("\xFF\x80"), std::string(10000, 'a'),
                                        std::string(" "), std::string("\xC0")}) {
            SearchMatchList list;
            FindSearchMatches(text, SearchLimit(), TextFont.get(), list);
            EXPECT_GE(list.width, 0);
            EXPECT_GE(list.height, 0);
            // The result is not looked at; the call only has to return for each of these texts.
            BuildSearchReport(text);
        }
    }
    SearchMatchList list;
    FindSearchMatches("\xE9t", 10, TextFont.get(), list);
    EXPECT_EQ(list.matches.size(), 1u);
    // Clears the first table so that the record loaded next is the only one.
    ResetStructureNamesForTesting();
    LoadNames({{9, 1, "Only", "", {}}});
    // Without a font there is no line height, so only the fixed 8 remains of the height. The list
    // still holds the match of the search above, and a size of 1 shows that a search replaces old
    // content.
    FindSearchMatches("o", 0, nullptr, list);
    EXPECT_EQ(list.matches.size(), 1u);
    EXPECT_EQ(list.height, 8);
}

// Six records that fall into different groups for "left lung": two that start with it, one of them
// by its alternative name, one that contains it, one that shares a single word, one with nothing
// in common and one that is hidden.
class SearchReportTest : public SearchTest {
  protected:
    void SetUp() override {
        SearchTest::SetUp();
        LoadNames({{1, 1, "Left lung", "", {}},
                   {2, 1, "Lower lobe of left lung", "", {}},
                   {3, 1, "Right lung", "", {}},
                   {4, 1, "Heart", "", {}},
                   {5, 1, "Pulmonary vein", "", {"left lung vein"}},
                   {6, 0, "Hidden left lung", "", {}}});
    }
};

TEST_F(SearchReportTest, GroupsAbsoluteCloseAndPartialMatches) {
    const SearchReport report = BuildSearchReport("left lung");
    const std::string header = "Your search for left lung returned the follow results: \n\n";
    EXPECT_EQ(report.title, header);
    // The body repeats the title. Record 5 is absolute because its alternative starts with the
    // text, record 2 has the text further in, and record 3 shares only "lung". Heart and the
    // hidden record 6 are left out.
    EXPECT_EQ(report.body, header + "\n\n<HR>\n\nAbsolute matches: \n\t<{1, Left lung}>\n"
                                    "\t<{5, Pulmonary vein aka left lung vein}>\n"
                                    "\n\n<HR>\n\nClose matches: \n\t<{2, Lower lobe of left lung}>\n"
                                    "\n\n<HR>\n\nPartial matches: \n\t<{3, Right lung}>\n");
}

TEST_F(SearchReportTest, EmptyTextListsEverySearchableRecordAsClose) {
    const SearchReport report = BuildSearchReport("");
    // The empty text leaves two spaces in the header. No alternative name is shown, so record 5
    // appears without its "aka" part.
    EXPECT_EQ(report.body, "Your search for  returned the follow results: \n\n"
                           "\n\n<HR>\n\nClose matches: \n\t<{1, Left lung}>\n\t<{2, Lower lobe of left lung}>\n"
                           "\t<{3, Right lung}>\n\t<{4, Heart}>\n\t<{5, Pulmonary vein}>\n");
    // With no match, the body is the header alone, without any group heading.
    EXPECT_EQ(BuildSearchReport("zz").body, "Your search for zz returned the follow results: \n\n");
}

} // namespace
