// The report's rules without controls: normalising entries, group and row order, the report
// text, the settings files and the tab definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "atlas_ui/ReportRules.h"
#include "foundation/Paths.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testing_support;

// Checks the report's rules on hand-made data. Entries are first normalised, which merges repeated
// ones, then built into ordered groups of rows, and the groups are finally turned into text. Group
// order and on/off state come from header settings, which are shared by the whole process and read
// from files in WorkingDirectory. The fixture therefore resets those settings and points
// WorkingDirectory at a temporary folder around each test. It also owns the groups and records
// that the entries refer to by plain pointer.
class ReportRulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Settings read by an earlier test would otherwise change group order and on/off state
        // here.
        ResetHeaderSettingsForTesting();
        previousFolder_ = WorkingDirectory;
        WorkingDirectory = folder_.Path();
    }
    void TearDown() override {
        WorkingDirectory = previousFolder_;
        ResetHeaderSettingsForTesting();
    }

    // Each group has its own allocation, so the returned pointer stays valid when the vector
    // grows.
    DiagnosticGroup* Group(int32_t id, const std::string& title) {
        groups_.push_back(std::make_unique<DiagnosticGroup>(DiagnosticGroup{id, title}));
        return groups_.back().get();
    }
    DiagnosticRecord* Record(DiagnosticGroup* group, const std::string& text, uint8_t flag = 0) {
        auto record = std::make_unique<DiagnosticRecord>();
        record->flag = flag;
        // Without a group the record still carries an id, 77, but its group pointer is null, as
        // for a record whose group was not found.
        record->groupId = group ? group->id : 77;
        record->group = group;
        record->text = text;
        records_.push_back(std::move(record));
        return records_.back().get();
    }
    // A record's text takes precedence, so name matters only for entries without a record.
    static ReportEntry Entry(int32_t id, DiagnosticRecord* record, int32_t sides, const std::string& name = "") {
        return ReportEntry{id, nullptr, record, sides, record ? record->text : name};
    }
    static std::vector<std::string> Titles(const std::vector<ReportGroup>& groups) {
        std::vector<std::string> titles;
        for (const ReportGroup& group : groups)
            titles.push_back(group.group->title);
        return titles;
    }
    static std::vector<std::string> Rows(const ReportGroup& group) {
        std::vector<std::string> rows;
        for (const ReportRow& row : group.rows)
            rows.push_back(row.text);
        return rows;
    }
    // Takes the entries by value: normalising changes the list, and callers use theirs again. A
    // null tab means no filter, while an empty one lets no ordinary group through.
    static std::vector<ReportGroup> Report(std::vector<ReportEntry> entries,
                                           const std::vector<int32_t>* tab = nullptr) {
        NormaliseReportEntries(entries);
        return BuildReportGroups(entries, tab);
    }
    // The headers are inserted as they are, so callers must pass well-formed XML with any special
    // characters already escaped.
    void WriteSettings(const std::string& name, const std::string& headers) {
        WriteFileBytes(folder_ / name, "<?xml version=\"1.0\" ?>\n<CustomHeaders>" + headers + "</CustomHeaders>\n");
    }

    TempFolder folder_;
    std::vector<std::unique_ptr<DiagnosticGroup>> groups_;
    std::vector<std::unique_ptr<DiagnosticRecord>> records_;

  private:
    std::string previousFolder_;
};

TEST_F(ReportRulesTest, RowTextsReplaceTheSidePlaceholderAndRaiseTheFirstLetter) {
    struct Case {
        std::string text;
        int32_t sides;
        std::vector<std::string> rows;
    };
    // sides is a bit set: 1 is right, 2 is left, and 3 gives two rows, right first. Text without
    // the placeholder gives one row whatever the sides. The first ASCII letter is raised, not the
    // first character: "  12 ribs" becomes "  12 Ribs", and the byte e9 is passed over so that the
    // t after it is raised.
    const std::vector<Case> cases = {
        {"%LeftRightUpDownSideways kidney", 1, {"Right kidney"}},
        {"%LeftRightUpDownSideways kidney", 2, {"Left kidney"}},
        {"the %LeftRightUpDownSideways eye", 3, {"The right eye", "The left eye"}},
        {"the heart", 3, {"The heart"}},
        {"%LeftRightUpDownSideways and %LeftRightUpDownSideways", 1, {"Right and right"}},
        {"  12 ribs", 0, {"  12 Ribs"}},
        {"\xe9t\xe9", 0, {"\xe9T\xe9"}},
        {"", 1, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowTextsOf(c.text, c.sides), c.rows) << c.text << " sides " << c.sides;
}

TEST_F(ReportRulesTest, OneRecordMetOnBothSidesBecomesTwoSortedRows) {
    DiagnosticGroup* organs = Group(10, "Organs at risk");
    DiagnosticRecord* eye = Record(organs, "The %LeftRightUpDownSideways eye is sensitive.");
    // Same id and same record, met once on the left (2) and once on the right (1): the two merge
    // into one entry with sides 3.
    std::vector<ReportEntry> entries = {Entry(1002, eye, 2), Entry(1002, eye, 1)};
    NormaliseReportEntries(entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].sides, 3);
    const auto groups = BuildReportGroups(entries, nullptr);
    ASSERT_EQ(groups.size(), 1u);
    // Rows are sorted by text, so left comes before right here although RowTextsOf yields right
    // first.
    EXPECT_EQ(Rows(groups[0]), (std::vector<std::string>{"The left eye is sensitive.", "The right eye is sensitive."}));
}

TEST_F(ReportRulesTest, GroupsFollowTheSettingsAndTheAlsoRelevantGroupComesLast) {
    DiagnosticGroup* organs = Group(10, "Organs at risk");
    DiagnosticGroup* glands = Group(20, "glands");
    DiagnosticGroup* airway = Group(30, "Airway and digestive tract");
    DiagnosticGroup* bones = Group(40, "Bones");
    DiagnosticGroup* vessels = Group(50, "Vessels and nerves");
    // Organs get a fixed order and Bones are switched off; the other groups have no setting and
    // fall back to the default order.
    WriteSettings("DefaultAoI.xml", "<Header UID=\"10\" Enabled=\"1\" Order=\"100\" Text=\"Organs at risk\" />"
                                    "<Header UID=\"40\" Enabled=\"0\" Order=\"0\" Text=\"Bones\" />");
    ASSERT_TRUE(ReadHeaderSettings(DefaultSettingsPath()));
    // Entries 2 and 8 share a name and must give one row. Entry 7 has its record's flag set and
    // entry 9 has no group, so neither may appear.
    std::vector<ReportEntry> entries = {
        Entry(1, Record(bones, "The mandible."), 1),  Entry(2, nullptr, 0, "larynx cartilage"),
        Entry(3, Record(vessels, "The carotid."), 1), Entry(4, Record(glands, "The parotid."), 2),
        Entry(5, Record(airway, "the larynx."), 1),   Entry(6, Record(organs, "The cord."), 1),
        Entry(7, Record(organs, "Skin.", 1), 1),      Entry(8, nullptr, 0, "larynx cartilage"),
        Entry(9, Record(nullptr, "No group."), 1),
    };
    const auto groups = Report(entries);
    // Organs lead with order 100. The groups without a setting follow by title, ignoring case, so
    // "glands" stands between "Airway" and "Vessels". Bones come after them despite order 0
    // because they are switched off.
    EXPECT_EQ(Titles(groups),
              (std::vector<std::string>{"Organs at risk", "Airway and digestive tract", "glands", "Vessels and nerves",
                                        "Bones", "These are also relevant to the selected region: "}));
    EXPECT_EQ(Rows(groups[0]), std::vector<std::string>{"The cord."});
    EXPECT_EQ(Rows(groups[5]), std::vector<std::string>{"Larynx cartilage"});
    // A switched-off group stays in the list with its rows marked as not included; it is
    // ReportText that leaves it out.
    EXPECT_FALSE(groups[4].on);
    EXPECT_FALSE(groups[4].rows[0].included);
    EXPECT_EQ(ReportText(groups), "Organs at risk\r\n\tThe cord.\r\n"
                                  "Airway and digestive tract\r\n\tThe larynx.\r\n"
                                  "glands\r\n\tThe parotid.\r\n"
                                  "Vessels and nerves\r\n\tThe carotid.\r\n"
                                  "These are also relevant to the selected region: \r\n\tLarynx cartilage\r\n"
                                  "\r\n\tKnowledge Assisted Report (KAR), by Korvane");
}

TEST_F(ReportRulesTest, GroupsSharingTitleAndOrderKeepTheirRowsUnderTheirOwnHeadings) {
    DiagnosticGroup* first = Group(60, "Nerves");
    DiagnosticGroup* second = Group(61, "NERVES");
    // The entries alternate between two groups whose titles differ only in case and whose order is
    // equal. Grouping by title alone would mix their rows under one heading.
    const auto groups = Report({Entry(1, Record(second, "Second b."), 1), Entry(2, Record(first, "First b."), 1),
                                Entry(3, Record(second, "Second a."), 1), Entry(4, Record(first, "First a."), 1)});
    ASSERT_EQ(groups.size(), 2u);
    // The tie goes to the group with id 60, although the first entry belongs to 61.
    EXPECT_EQ(groups[0].group, first);
    EXPECT_EQ(Rows(groups[0]), (std::vector<std::string>{"First a.", "First b."}));
    EXPECT_EQ(Rows(groups[1]), (std::vector<std::string>{"Second a.", "Second b."}));
}

TEST_F(ReportRulesTest, TabsChooseGroupsButNeverTheAlsoRelevantGroup) {
    DiagnosticGroup* organs = Group(10, "Organs at risk");
    DiagnosticGroup* glands = Group(20, "Glands");
    const std::vector<ReportEntry> entries = {Entry(1, Record(organs, "Cord."), 1),
                                              Entry(2, Record(glands, "Parotid."), 1), Entry(3, nullptr, 0, "x")};
    const std::vector<int32_t> onlyGlands = {20};
    // An empty list is a tab without groups, unlike the null pointer, which means no tab at all.
    const std::vector<int32_t> none;
    EXPECT_EQ(Titles(Report(entries, &onlyGlands)),
              (std::vector<std::string>{"Glands", "These are also relevant to the selected region: "}));
    EXPECT_EQ(Titles(Report(entries, &none)),
              std::vector<std::string>{"These are also relevant to the selected region: "});
}

TEST_F(ReportRulesTest, AnEmptyReportHasNoTextAndAClosedGroupNone) {
    EXPECT_EQ(ReportText({}), "");
    DiagnosticGroup* organs = Group(10, "Organs at risk");
    const std::vector<ReportGroup> closed = {{organs, false, {{1, "Cord.", false}}}};
    EXPECT_EQ(ReportText(closed), "");
    // The group is on but its only row is excluded: the heading and the closing line are still
    // written.
    const std::vector<ReportGroup> excluded = {{organs, true, {{1, "Cord.", false}}}};
    EXPECT_EQ(ReportText(excluded), "Organs at risk\r\n\r\n\tKnowledge Assisted Report (KAR), by Korvane");
}

// The comparison ties record-less entries with everything; a sort given it directly may read
// past the range. Every shuffle of the same entries must give the same report.
TEST_F(ReportRulesTest, EveryShuffleOfManyEntriesGivesTheSameReportText) {
    // Ids 101, 103 and 105 all get the title "Same", and 100 and 106 both get "Group 0", so
    // ordering by title alone leaves ties.
    std::vector<DiagnosticGroup*> groups;
    for (int32_t g = 0; g < 7; ++g)
        groups.push_back(Group(100 + g, g % 2 ? "Same" : "Group " + std::to_string(g % 3)));
    // Groups 101 and 102 share order 5 but differ in being switched on, which adds another near
    // tie.
    WriteSettings("CustomAoI.xml", "<Header UID=\"101\" Enabled=\"0\" Order=\"5\" Text=\"x\" />"
                                   "<Header UID=\"102\" Enabled=\"1\" Order=\"5\" Text=\"y\" />");
    ASSERT_TRUE(ReadHeaderSettings(CustomSettingsPath()));
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    std::vector<DiagnosticRecord*> pool;
    // Records 0, 30 and 60 have no group, records r and r + 45 have the same text, and every
    // seventeenth one has its flag set.
    for (int32_t r = 0; r < 90; ++r)
        pool.push_back(Record(r % 30 == 0 ? nullptr : groups[random() % groups.size()],
                              "Text %LeftRightUpDownSideways " + std::to_string(r % 45), r % 17 == 0 ? 1 : 0));
    std::vector<ReportEntry> entries;
    for (int32_t i = 0; i < 500; ++i) {
        // Every fifth entry has no record. Its i is a multiple of 5, so i % 40 gives just eight
        // names for a hundred such entries, and many of them are duplicates.
        if (i % 5 == 0)
            entries.push_back(Entry(i, nullptr, 0, "structure " + std::to_string(i % 40)));
        else
            entries.push_back(Entry(i, pool[random() % pool.size()], static_cast<int32_t>(1 + random() % 2)));
    }
    const std::string expected = ReportText(Report(entries));
    ASSERT_FALSE(expected.empty());
    for (int round = 0; round < 20; ++round) {
        // Shuffles the already shuffled list further; Report works on a copy, so the entries
        // themselves stay the same set.
        std::shuffle(entries.begin(), entries.end(), random);
        ASSERT_EQ(ReportText(Report(entries)), expected) << "round " << round;
    }
}

TEST_F(ReportRulesTest, SettingsFilesSkipInvalidHeadersAndFallBack) {
    EXPECT_FALSE(ReadHeaderSettings(CustomSettingsPath()));
    // Put in by hand to show that the failed read below leaves existing settings alone.
    HeaderSettings()[5] = HeaderSetting{5, "Kept", false, 3};
    EXPECT_FALSE(ReadHeaderSettings(DefaultSettingsPath()));
    EXPECT_FALSE(IsGroupEnabled(5));

    // None of these headers is usable: an empty title, a UID and an Enabled value that are not
    // numbers, and a missing Order. The read still succeeds.
    WriteSettings("CustomAoI.xml", "<Header UID=\"10\" Enabled=\"1\" Order=\"100\" Text=\"\" />"
                                   "<Header UID=\"abc\" Enabled=\"1\" Order=\"100\" Text=\"Bad\" />"
                                   "<Header UID=\"20\" Enabled=\"x\" Order=\"100\" Text=\"Bad\" />"
                                   "<Header UID=\"30\" Enabled=\"1\" Text=\"No order\" />");
    EXPECT_TRUE(ReadHeaderSettings(CustomSettingsPath()));
    // The one setting is the entry for group 5 from above: a read adds to the settings and does
    // not clear them first.
    EXPECT_EQ(HeaderSettings().size(), 1u);
    EXPECT_TRUE(IsGroupEnabled(10));
    // Group 10's header was dropped, so its order is not 100 but the default, the largest int32_t,
    // which puts groups without a setting behind those with a lower order.
    EXPECT_EQ(GetGroupOrder(10), 2147483647);

    // The two orders are the limits of int32_t, and both must be accepted.
    WriteSettings("CustomAoI.xml", "<Header UID=\"40\" Enabled=\"0\" Order=\"-2147483648\" Text=\"Bones\" />"
                                   "<Header UID=\"5\" Enabled=\"7\" Order=\"2147483647\" Text=\"Kept\" />");
    EXPECT_TRUE(ReadHeaderSettings(CustomSettingsPath()));
    EXPECT_FALSE(IsGroupEnabled(40));
    EXPECT_EQ(GetGroupOrder(40), -2147483648);
    // Any number other than zero switches a group on, so 7 replaces the false stored for group 5
    // earlier.
    EXPECT_TRUE(IsGroupEnabled(5));

    // With no header at all the read fails, unlike the file above, whose headers were present but
    // invalid.
    WriteFileBytes(folder_ / "CustomAoI.xml", "<CustomHeaders></CustomHeaders>");
    EXPECT_FALSE(ReadHeaderSettings(CustomSettingsPath()));
    // A valid header does not count under a root element of another name.
    WriteFileBytes(folder_ / "CustomAoI.xml",
                   "<Other><Header UID=\"1\" Enabled=\"1\" Order=\"1\" Text=\"t\"/></Other>");
    EXPECT_FALSE(ReadHeaderSettings(CustomSettingsPath()));
}

TEST_F(ReportRulesTest, SavingWritesTheHeadingOrderAndKeepsGroupsOutsideTheReport) {
    // Groups 99 and 3 do not occur in the headings saved below, so their values have to come
    // through the save unchanged.
    WriteSettings("CustomAoI.xml", "<Header UID=\"99\" Enabled=\"0\" Order=\"7\" Text=\"Elsewhere\" />"
                                   "<Header UID=\"3\" Enabled=\"1\" Order=\"9\" Text=\"Early\" />");
    ASSERT_TRUE(ReadHeaderSettings(CustomSettingsPath()));
    DiagnosticGroup* a = Group(20, "A");
    DiagnosticGroup* b = Group(10, "B & <C>");
    DiagnosticGroup* c = Group(30, "C");
    // The position in this list sets the saved order in steps of 100: A gets 0, C gets 100 and B
    // gets 200.
    const std::vector<ReportGroup> headings = {{a, true, {}}, {c, false, {}}, {b, true, {}}};
    ASSERT_TRUE(SaveHeaderSettings(headings, CustomSettingsPath()));
    // The headers are written by ascending UID, not by order, and special characters in titles are
    // escaped.
    EXPECT_EQ(ReadFileBytes(folder_ / "CustomAoI.xml"),
              "<?xml version=\"1.0\" ?>\n"
              "<CustomHeaders>\n"
              "    <Header UID=\"3\" Enabled=\"1\" Order=\"9\" Text=\"Early\" />\n"
              "    <Header UID=\"10\" Enabled=\"1\" Order=\"200\" Text=\"B &amp; &lt;C&gt;\" />\n"
              "    <Header UID=\"20\" Enabled=\"1\" Order=\"0\" Text=\"A\" />\n"
              "    <Header UID=\"30\" Enabled=\"0\" Order=\"100\" Text=\"C\" />\n"
              "    <Header UID=\"99\" Enabled=\"0\" Order=\"7\" Text=\"Elsewhere\" />\n"
              "</CustomHeaders>\n");
    // Clears the settings in memory, so the checks below can only pass on what was read back from
    // the file.
    ResetHeaderSettingsForTesting();
    ASSERT_TRUE(ReadHeaderSettings(CustomSettingsPath()));
    EXPECT_EQ(HeaderSettings().at(10).title, "B & <C>");
    EXPECT_EQ(GetGroupOrder(10), 200);
}

TEST_F(ReportRulesTest, ASaveThatCannotReplaceTheFileLeavesTheOldOneWhole) {
    // A folder where the temporary file would go makes the write fail before the rename.
    const std::string path = CustomSettingsPath();
    WriteFileBytes(path, "old settings");
    // The file inside keeps the folder from being empty, so it cannot simply be removed to make
    // room for the temporary file.
    WriteFileBytes(path + ".part/blocker", "x");
    DiagnosticGroup* a = Group(20, "A");
    EXPECT_FALSE(SaveHeaderSettings({{a, true, {}}}, path));
    EXPECT_EQ(ReadFileBytes(path), "old settings");
}

TEST_F(ReportRulesTest, TabsComeAfterTheBuiltInTabAndOnlyTrueMarksTheDefault) {
    // The file does not exist yet: the built-in tab is there regardless, and it is not marked as
    // default.
    auto tabs = ReadTabDefinitions(DiagnosticTabsPath());
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].name, "All");
    EXPECT_EQ(tabs[0].toolTip, "All Groups");
    EXPECT_FALSE(tabs[0].isDefault);

    // "TRUE" counts in any case while "yes" does not. The header with UID "x" is skipped without
    // losing its neighbours, and a tab without attributes is still kept.
    WriteFileBytes(DiagnosticTabsPath(), "<Tabs><Tab Name=\"One\" Tooltip=\"First\" Default=\"TRUE\">"
                                         "<Header UID=\"10\"/><Header UID=\"x\"/><Header UID=\"30\"/></Tab>"
                                         "<Tab Name=\"Two\" Default=\"yes\"/><Tab/></Tabs>");
    tabs = ReadTabDefinitions(DiagnosticTabsPath());
    // The built-in tab plus the three from the file.
    ASSERT_EQ(tabs.size(), 4u);
    EXPECT_EQ(tabs[1].name, "One");
    EXPECT_EQ(tabs[1].toolTip, "First");
    EXPECT_TRUE(tabs[1].isDefault);
    EXPECT_EQ(tabs[1].groups, (std::vector<int32_t>{10, 30}));
    EXPECT_FALSE(tabs[2].isDefault);
    EXPECT_TRUE(tabs[2].groups.empty());
    EXPECT_EQ(tabs[3].name, "");
}

// Files other programs or damage left: none may crash or hang the reader.
TEST_F(ReportRulesTest, HostileSettingsFilesAreSurvived) {
    const std::string path = CustomSettingsPath();
    // The seed is fixed, so the same noise is read on every run.
    std::mt19937 random(11);
    std::string noise(100000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    WriteFileBytes(path, noise);
    // The results are not checked; these two calls only have to return.
    ReadHeaderSettings(path);
    ReadTabDefinitions(path);

    std::string deep;
    // A hundred thousand nested elements, none of them closed: a reader that recursed once per
    // level could run out of stack.
    for (int i = 0; i < 100000; ++i)
        deep += "<CustomHeaders>";
    WriteFileBytes(path, deep);
    EXPECT_FALSE(ReadHeaderSettings(path));
    EXPECT_EQ(ReadTabDefinitions(path).size(), 1u);

    std::string many;
    // Only header 5 gets a title of 65536 characters, one more than a 16-bit length can hold; the
    // others have three.
    for (int i = 0; i < 10000; ++i)
        many += "<Header UID=\"" + std::to_string(i) + "\" Enabled=\"1\" Order=\"" + std::to_string(i) + "\" Text=\"" +
                std::string(i == 5 ? 65536 : 3, 'a') + "\" />";
    WriteSettings("CustomAoI.xml", many);
    EXPECT_TRUE(ReadHeaderSettings(path));
    EXPECT_EQ(HeaderSettings().size(), 10000u);
    EXPECT_EQ(HeaderSettings().at(5).title.size(), 65536u);

    // The file ends inside an attribute value, as after an interrupted write, and must be refused.
    WriteFileBytes(path, "<CustomHeaders><Header UID=\"1\" Enabled=\"1\" Order=\"1\" Text=\"cut");
    EXPECT_FALSE(ReadHeaderSettings(path));
}

} // namespace
