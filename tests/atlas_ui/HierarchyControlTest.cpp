// The hierarchy tree without a window: loading the two files and choosing a body area's branch,
// the selected tumour's structures, resetting, the rows, the mouse on rows, arrows and bars,
// the deferred rebuild, the wheel, the kept scroll offset and the saved expansion.
#include <tinyxml.h>

#include <set>

#include "HierarchyTestSupport.h"
#include "TestLog.h"
#include "gui/CheckBox.h"
#include "gui/ColorForm.h"
#include "gui/Menu.h"
#include "gui/Slider.h"

namespace {

using sample_atlas::HierarchyEntry;

// Area groups of the sample's "Head and Neck" (70001), by the generator's numbering.
constexpr int32_t CentralNervousSystem = 70101, Bones = 70103, Glands = 70104, Airway = 70105, Vessels = 70106;

// What area 1 of the sample shows while only its root is expanded. The order counts too, since the
// tests compare it with the row texts as a vector.
std::vector<std::string> HeadAndNeckTopRows() {
    return {"Central nervous system",     "Eye and orbit",      "Bones", "Glands",
            "Airway and digestive tract", "Vessels and nerves", "Skin"};
}

// Includes the starting item itself when it is expanded, so a tree with only its root open gives a
// set of one id, not an empty set.
std::set<int32_t> ExpandedIds(HierarchyItem* item) {
    std::set<int32_t> ids;
    item->CollectExpanded(ids);
    return ids;
}

// The area number is an index into the list of root ids, where a 0 stands ahead of the ids from
// the file. Area 2 of "12,40,7" is therefore 40, the second id in the file, and its only child
// becomes the only row. Area 0 reads the files but leaves no current root.
TEST_F(HierarchyTest, RootIdsChooseTheBranchOfEachBodyArea) {
    WriteTree({{1, 0, 0, 0, "All"},
               {12, 1, 0, 1, "Twelve"},
               {40, 1, 0, 2, "Forty"},
               {7, 1, 0, 3, "Seven"},
               {41, 40, 0, 0, "Under forty"}});
    WriteRoots("12,40,7");
    HierarchyControl& tree = MakeList();
    tree.LoadHierarchy(0);
    EXPECT_EQ(tree.GetRootIds(), (std::vector<int32_t>{0, 12, 40, 7}));
    EXPECT_EQ(tree.GetCurrentRoot(), nullptr);
    tree.LoadHierarchy(2);
    ASSERT_NE(tree.GetCurrentRoot(), nullptr);
    EXPECT_EQ(tree.GetCurrentRoot()->id, 40);
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Under forty"}));
    tree.LoadHierarchy(3);
    EXPECT_EQ(tree.GetCurrentRoot()->id, 7);
    // The list holds four ids, so 4 is the first index past its end and -1 lies before its start.
    // Both must end in the message.
    for (int32_t area : {4, -1}) {
        testing_support::TestLog log;
        tree.LoadHierarchy(area);
        EXPECT_NE(log.Text().find("MESSAGE = Unable to load the list of body areas hierarchies."), std::string::npos)
            << area;
        EXPECT_NE(log.Text().find("CAPTION = Hierarchy Loading..."), std::string::npos);
    }
}

// The text is split at commas behind the fixed leading 0. Blanks and line breaks around a number
// do no harm, and a piece that does not start as a number counts as 0 but keeps its place, so
// later areas do not shift. Nothing after the last comma adds no piece: ",,," gives three zeros,
// not four, and an empty text gives none.
TEST_F(HierarchyTest, RootListPiecesReadAsDecimalsOrZero) {
    WriteTree({{1, 0, 0, 0, "All"}});
    struct Case {
        std::string text;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        // The line break after the last comma is one more piece, read as 0.
        {" 12,\n40 ,x7,\n", {0, 12, 40, 0, 0}},
        {"12,40,7\n", {0, 12, 40, 7}},
        {"", {0}},
        {",,,", {0, 0, 0, 0}},
        {"-5", {0, -5}},
        {std::string(1 << 20, '9'), {0, 0}}, // overflows the int: "%d" gives what it gives, no crash
    };
    for (const Case& c : cases) {
        WriteRoots(c.text);
        // A new control for each text, so ids read from an earlier file cannot take part in the
        // comparison.
        HierarchyControl tree(nullptr, "InfoList", 0, 0, 100, 100);
        tree.LoadHierarchy(0);
        // The count must hold even for the overlong number, while its value is left unchecked
        // below because an overflowing conversion has no defined result. The message is cut to 20
        // characters, or a failure would print a megabyte of digits.
        ASSERT_EQ(tree.GetRootIds().size(), c.ids.size()) << c.text.substr(0, 20);
        if (c.text.size() < 100) {
            EXPECT_EQ(tree.GetRootIds(), c.ids) << c.text;
        }
    }
}

// The same control goes through every stage: no files, the root list alone, an unreadable tree,
// then both files good. A failed load must leave nothing behind that stops the next one. The full
// stop in the searched texts matters, as it tells "the hierarchy." from "the hierarchy list.".
TEST_F(HierarchyTest, MissingFilesGiveTheirMessagesAndTheNextCallRetries) {
    HierarchyControl& tree = MakeList();
    {
        testing_support::TestLog log;
        tree.LoadHierarchy(1);
        EXPECT_NE(log.Text().find("MESSAGE = Unable to load the file containing the hierarchy list."),
                  std::string::npos);
    }
    WriteRoots("70001,70002");
    {
        testing_support::TestLog log;
        tree.LoadHierarchy(1);
        EXPECT_NE(log.Text().find("MESSAGE = Unable to load the file containing the hierarchy."), std::string::npos);
    }
    // The file now exists and opens, so the failure moves on to reading its content: a different
    // message, and no half-read tree is kept.
    testing_support::WriteFileBytes(TessPath("Hierarchy.tss"), "not a hierarchy");
    {
        testing_support::TestLog log;
        tree.LoadHierarchy(1);
        EXPECT_NE(log.Text().find("MESSAGE = Unable to load the hierarchies."), std::string::npos);
        EXPECT_EQ(tree.GetTree(), nullptr);
    }
    WriteTree(sample_atlas::SampleHierarchy());
    tree.LoadHierarchy(1);
    ASSERT_NE(tree.GetCurrentRoot(), nullptr);
    EXPECT_EQ(RowTexts(), HeadAndNeckTopRows());
}

// Both files are good here, so the missing tree can only come from the absent form. The flag is
// put back before the checks.
TEST_F(HierarchyTest, NoInfoFormLoadsNothing) {
    WriteSample();
    NoInfoForm = true;
    HierarchyControl& tree = MakeList();
    tree.LoadHierarchy(1);
    NoInfoForm = false;
    EXPECT_EQ(tree.GetTree(), nullptr);
    EXPECT_TRUE(Rows().empty());
}

// Unlike an area number out of range, an id that the tree lacks is passed over without a message.
// Rows on screen are therefore no proof of a current root: here they still belong to area 1 while
// GetCurrentRoot() is null.
TEST_F(HierarchyTest, ARootIdNotInTheTreeLeavesNoCurrentRootAndThePreviousRows) {
    WriteTree(sample_atlas::SampleHierarchy());
    WriteRoots("70001,99999");
    HierarchyControl& tree = MakeList();
    tree.LoadHierarchy(1);
    const std::vector<std::string> before = RowTexts();
    ASSERT_FALSE(before.empty());
    testing_support::TestLog log;
    tree.LoadHierarchy(2);
    EXPECT_EQ(tree.GetCurrentRoot(), nullptr);
    EXPECT_EQ(RowTexts(), before);
    EXPECT_EQ(log.Text().find("MESSAGE"), std::string::npos);
}

TEST_F(HierarchyTest, TheSelectedTumourIsAppliedByOrientation) {
    WriteSample();
    // The sample's parotid tumour: same-side structures with the second flag only, the rest both.
    const auto tumors = sample_atlas::SampleTumors();
    const auto& parotid = tumors[2];
    ASSERT_EQ(parotid.texts[0], "Parotid gland");
    auto record = std::make_unique<TumorRecord>();
    for (const auto& entry : parotid.structures)
        record->structures.push_back({entry.structureId, entry.firstSide, entry.secondSide});
    TumorList().push_back(std::move(record));
    SelectedTumorIndex = 0;

    // Orientation 0 takes the flags as left and right, so the parotid's second flag shows its
    // right side. Orientation 1 swaps them and shows the left. With 2 either flag shows both
    // sides. 3 lies outside the known values: no structure is applied and no group opens.
    struct Case {
        int32_t orientation;
        // Parotid gland (second flag only) and Brainstem (both flags), left and right.
        std::array<bool, 4> shown;
        std::set<int32_t> expandedGroups;
    };
    const std::set<int32_t> opened{CentralNervousSystem, Bones, Glands, Vessels};
    const Case cases[] = {
        {0, {false, true, true, true}, opened},
        {1, {true, false, true, true}, opened},
        {2, {true, true, true, true}, opened},
        {3, {false, false, false, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        TargetOrientation = c.orientation;
        HierarchyControl tree(nullptr, "InfoList", 0, 0, 100, 100);
        tree.LoadHierarchy(0);
        // Loading area 0 first gets the files read without choosing a branch, so the counter's
        // change from here on belongs to the choice of area 1 alone.
        const int32_t before = VisibilityCounter.load();
        tree.LoadHierarchy(1);
        // Counts the items below the root with a stack of its own. The root is left out here and
        // is the 1 in the expected sum.
        const size_t below = [&] {
            size_t n = 0;
            std::vector<HierarchyItem*> pending{tree.GetCurrentRoot()};
            while (!pending.empty()) {
                HierarchyItem* item = pending.back();
                pending.pop_back();
                n += item == tree.GetCurrentRoot() ? 0 : 1;
                for (auto& child : item->children)
                    pending.push_back(child.get());
            }
            return n;
        }();
        // The counter is expected to rise once per item of the branch, root included, and then
        // once per structure of the tumour, which falls to zero for orientation 3.
        const size_t applied = c.orientation <= 2 ? parotid.structures.size() : 0;
        EXPECT_EQ(static_cast<size_t>(VisibilityCounter.load() - before), 1 + below + applied);
        Element* gland = Element::Lookup(1005, false);
        Element* brainstem = Element::Lookup(1010, false);
        EXPECT_EQ(
            (std::array<bool, 4>{gland->shownLeft, gland->shownRight, brainstem->shownLeft, brainstem->shownRight}),
            c.shown);
        std::set<int32_t> groups = ExpandedIds(tree.GetCurrentRoot());
        // The root is taken out because it is open in every case, even when nothing is applied. It
        // has its own check below.
        groups.erase(70001);
        EXPECT_EQ(groups, c.expandedGroups);
        EXPECT_TRUE(tree.GetCurrentRoot()->expanded);
    }
}

// Everything is opened and switched on beforehand, so a Reset that skipped some item would be
// seen.
TEST_F(HierarchyTest, ResetSwitchesEverythingOffAndExpandsOnlyTheRoot) {
    WriteSample();
    HierarchyControl& tree = MakeList();
    tree.LoadHierarchy(1);
    HierarchyItem* root = tree.GetCurrentRoot();
    root->SetExpandedAll(true);
    root->SetVisibility(true, true, true, true);
    tree.Reset();
    EXPECT_EQ(ExpandedIds(root), (std::set<int32_t>{70001}));
    // Walks the items, not the rows: after the reset the deeper ones sit under collapsed parents,
    // and their elements must be off as well.
    std::vector<HierarchyItem*> pending{root};
    while (!pending.empty()) {
        HierarchyItem* item = pending.back();
        pending.pop_back();
        EXPECT_FALSE(item->element->shownLeft || item->element->shownRight) << item->id;
        for (auto& child : item->children)
            pending.push_back(child.get());
    }
}

TEST_F(HierarchyTest, RowsShowTheirNamesTreeLinesAndPictures) {
    WriteSample();
    NameStructure(1005, "Glandula parotidea");
    HierarchyControl& tree = MakeList();
    tree.LoadHierarchy(1);
    EXPECT_EQ(RowTexts(), HeadAndNeckTopRows());

    // A top-level item without children: no picture and no lines.
    HierarchyItemControl* skin = RowOf("Skin");
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->GetArrow()->Lines().empty());
    // The third value is the side of the square, so 0 means that no picture is drawn.
    EXPECT_EQ(skin->GetArrow()->PictureSquare()[2], 0);
    EXPECT_TRUE(skin->GetBars().empty());
    // A collapsed item with children: the collapsed picture, no line down.
    HierarchyItemControl* glands = RowOf("Glands");
    EXPECT_FALSE(glands->GetArrow()->expanded);
    // Line height 16: the picture is 16 square at x = 16 - 16 - 1.
    EXPECT_EQ(glands->GetArrow()->PictureSquare(), (std::array<int32_t, 3>{-1, 0, 16}));
    EXPECT_TRUE(glands->GetArrow()->Lines().empty());

    // Setting the flags alone leaves the rows as they were; RebuildRows makes them follow. The row
    // pointers taken above are not used past this point, and "Glands" is looked up afresh.
    tree.GetCurrentRoot()->SetExpandedAll(true);
    tree.RebuildRows();
    // Structure name first, the item's own name without one.
    EXPECT_NE(RowOf("Glandula parotidea"), nullptr);
    EXPECT_EQ(RowOf("Parotid gland"), nullptr);
    HierarchyItemControl* larynx = RowOf("Larynx");
    ASSERT_NE(larynx, nullptr);
    EXPECT_TRUE(larynx->GetBars().empty()); // depth 2: under a top-level item
    const auto lines = larynx->GetArrow()->Lines();
    // Each line is x and y of its start, then of its end. Half the line height of 16 puts the
    // connector at x = 8 and the branch at y = 8. For a last child the connector stops at 8
    // instead of 16, and an open top-level item has only the line from its middle down.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (std::array<int32_t, 4>{8, 0, 8, 16})); // not the last child
    EXPECT_EQ(lines[1], (std::array<int32_t, 4>{8, 8, 24, 8}));
    EXPECT_EQ(RowOf("Vagus nerve")->GetArrow()->Lines()[0], (std::array<int32_t, 4>{8, 0, 8, 8}));
    EXPECT_EQ(RowOf("Glands")->GetArrow()->Lines(), (std::vector<std::array<int32_t, 4>>{{8, 8, 8, 16}}));
    EXPECT_GE(larynx->GetTextLeft(), larynx->GetArrow()->GetLeft() + larynx->GetArrow()->GetWidth() + 5);
    EXPECT_EQ(larynx->GetWidth(), larynx->GetTextLeft() + 6 + 20);
}

// A row at depth 3 has one bar, standing for its parent. "Middle" has a sibling after it, so the
// line goes on past "Under middle"; "Last" has none, so the bar under it only keeps the space.
TEST_F(HierarchyTest, BarsAreBlankUnderLastChildren) {
    WriteTree({{1, 0, 0, 0, "All"},
               {2, 1, 0, 0, "Area"},
               {3, 2, 0, 1, "Top"},
               {4, 3, 0, 1, "Middle"},
               {5, 3, 0, 2, "Last"},
               {6, 4, 0, 0, "Under middle"},
               {7, 5, 0, 0, "Under last"}});
    WriteRoots("2");
    HierarchyControl& tree = MakeList();
    tree.LoadHierarchy(1);
    tree.GetCurrentRoot()->SetExpandedAll(true);
    tree.RebuildRows();
    ASSERT_EQ(RowOf("Under middle")->GetBars().size(), 1u);
    EXPECT_FALSE(RowOf("Under middle")->GetBars()[0]->blank);
    ASSERT_EQ(RowOf("Under last")->GetBars().size(), 1u);
    EXPECT_TRUE(RowOf("Under last")->GetBars()[0]->blank);
}

// Starts each test with the sample's head and neck loaded and only the root open. Item() searches
// the tree itself, so it also finds items that have no row at the moment.
class HierarchyMouseTest : public HierarchyTest {
  protected:
    void SetUp() override {
        HierarchyTest::SetUp();
        WriteSample();
        MakeList().LoadHierarchy(1);
        FillRootHooks();
    }
    HierarchyItem* Item(int32_t id) { return list->GetCurrentRoot()->FindById(id); }
};

// The flag changes within the click, but the rows are rebuilt by a posted task. Rebuilding at once
// would destroy the row whose handler is still running.
TEST_F(HierarchyMouseTest, APlainClickTogglesAndTheRowsFollowAtTheNextDrawPass) {
    HierarchyItemControl* glands = RowOf("Glands");
    ClickWith(glands, 0);
    EXPECT_TRUE(Item(Glands)->expanded);
    EXPECT_EQ(RowOf("Glands"), glands) << "the clicked row lives until the click returned";
    RunDrawPassTasks(false);
    EXPECT_NE(RowOf("Parotid gland"), nullptr);
    // On the arrow and on the text alike.
    ClickWith(RowOf("Glands")->GetArrow(), 0);
    RunDrawPassTasks(false);
    EXPECT_FALSE(Item(Glands)->expanded);
    EXPECT_EQ(RowOf("Parotid gland"), nullptr);
}

// The click leaves a rebuild in the queue that outlives the list. Running it must not touch the
// destroyed control, so the test passes by getting to its end.
TEST_F(HierarchyMouseTest, APostedRebuildOfADestroyedListDoesNothing) {
    ClickWith(RowOf("Glands"), 0);
    root->RemoveChild(list.get());
    list.reset();
    RunDrawPassTasks(false);
    SUCCEED();
}

TEST_F(HierarchyMouseTest, HoverHighlightsTheSubtreeClearsThePointerLabelAndSetsTheKeyFormText) {
    // Starts with a text, so that the clearing can be seen.
    hoverText = "previous";
    int32_t x = 0, y = 0;
    CentreOf(RowOf("Glands")->GetArrow(), x, y);
    root->Move(x, y);
    for (int32_t id : {1005, 1006, 1007})
        EXPECT_TRUE(Element::Lookup(id, false)->highlighted) << id;
    EXPECT_FALSE(Element::Lookup(1008, false)->highlighted);
    EXPECT_EQ(hoverText, "");
    EXPECT_EQ(keyFormText, "Glands");
    EXPECT_EQ(HierarchyItemControl::TextColor(*Item(Glands), true).blue, 255);
}

TEST_F(HierarchyMouseTest, ShiftClickSwitchesTheSubtreeOnBothSides) {
    Element* gland = Element::Lookup(1005, false);
    Element* group = Item(Glands)->element;
    // One side on is enough for the group to count as shown, so the first click switches all off
    // and only the second switches both sides on.
    group->shownRight = true;
    ClickWith(RowOf("Glands"), VK_SHIFT);
    EXPECT_FALSE(group->shownLeft || group->shownRight);
    EXPECT_FALSE(gland->shownLeft || gland->shownRight);
    ClickWith(RowOf("Glands"), VK_SHIFT);
    for (Element* element : {group, gland, Element::Lookup(1007, false)})
        EXPECT_TRUE(element->shownLeft && element->shownRight) << element->id;
    EXPECT_FALSE(Item(Glands)->expanded) << "a modified click does not toggle";
}

TEST_F(HierarchyMouseTest, ACheckBoxCopiesItsSideOnlyToTheDescendants) {
    Element* gland = Element::Lookup(1005, false);
    // The gland's left side is on while the group's is off. Copying both sides, as Shift-click
    // does, would switch it off.
    gland->shownLeft = true;
    auto* right = dynamic_cast<CheckBox*>(ChildNamed(RowOf("Glands"), "RightCheck"));
    ASSERT_NE(right, nullptr);
    ClickWith(right, 0);
    EXPECT_TRUE(Item(Glands)->element->shownRight);
    EXPECT_TRUE(gland->shownRight);
    EXPECT_TRUE(gland->shownLeft) << "the other side stays";
    EXPECT_FALSE(Item(Glands)->element->shownLeft);
    // Gives a rebuild that the click might have posted the chance to run before the check that the
    // box did not toggle the row.
    RunDrawPassTasks(false);
    EXPECT_FALSE(Item(Glands)->expanded);
}

TEST_F(HierarchyMouseTest, AltCtrlAndRightClickReachTheirTargets) {
    ColorForm picker(nullptr, "ColorForm", 0, 0);
    picker.Hide();
    SetSharedColorForm(&picker);
    ClickWith(RowOf("Glands"), VK_MENU);
    EXPECT_FALSE(picker.IsHidden());
    // The form is a local of this test, so the shared pointer must be cleared before it goes out
    // of scope.
    SetSharedColorForm(nullptr);

    // Larynx has a row only while its group is open. Calling RebuildRows directly needs no draw
    // pass, as no row's handler is running.
    Item(Airway)->expanded = true;
    list->RebuildRows();
    std::vector<int32_t> pages;
    GetAtlasHooks().navigatePage = [&pages](int32_t id) { pages.push_back(id); };
    {
        testing_support::TestLog log;
        ClickWith(RowOf("Larynx"), VK_CONTROL);
        EXPECT_NE(log.Text().find("Info Item: Info Item Clicked - URL=1008"), std::string::npos);
        EXPECT_EQ(pages, (std::vector<int32_t>{1008}));
    }

    Menu menu(nullptr, "ElementContextMenu");
    menu.AddItem("Text", [](std::string, void*) {});
    SetElementContextMenu(&menu);
    {
        testing_support::TestLog log;
        int32_t x = 0, y = 0;
        CentreOf(RowOf("Larynx"), x, y);
        root->RightClick(x, y);
        // The menu carries the clicked structure as its user data, which is how its entries can
        // know what they were opened for.
        EXPECT_EQ(menu.GetUserData(), Element::Lookup(1008, false));
        EXPECT_NE(log.Text().find("Info Item: Info Item Right Clicked (Text=Larynx)"), std::string::npos);
    }
    // The menu is a local too: it is hidden and both the capture and the shared pointer are
    // cleared before it is destroyed.
    menu.Hide();
    SetModalCaptureControl(nullptr);
    SetElementContextMenu(nullptr);
}

// One notch is 2.5 lines of 16, 40 units, divided by the whole content height and not by the
// scrollable rest: with a content of 800 it would be 0.05. The second notch up would pass the top
// and is held at 0.
TEST_F(HierarchyMouseTest, TheWheelMovesTheFractionByTwoAndAHalfLines) {
    list->GetCurrentRoot()->SetExpandedAll(true);
    list->RebuildRows();
    const int32_t content = list->GetContentLayout()->GetHeight();
    ASSERT_GT(content, list->GetHeight());
    Slider* bar = list->GetVerticalScrollbar();
    int32_t x = 0, y = 0;
    CentreOf(Rows().front()->GetArrow(), x, y);
    root->Wheel(x, y, -1);
    EXPECT_NEAR(bar->RefreshedPosition(), 2.5f * 16 / content, 1e-5);
    root->Wheel(x, y, 1);
    root->Wheel(x, y, 1);
    EXPECT_FLOAT_EQ(bar->RefreshedPosition(), 0.0f);
}

// A drag event with the left button no longer down is the release. It is handed straight to the
// row, without going through the root.
TEST_F(HierarchyMouseTest, TheReleaseThatEndsADragCountsAsAClick) {
    MouseEventArgs release;
    release.kind = MouseLeftDrag;
    release.left = false;
    RowOf("Glands")->OnLeftDrag(release);
    EXPECT_TRUE(release.handled);
    EXPECT_TRUE(Item(Glands)->expanded);
}

// The offset is the floored v * (H - h), limited to the new range newH - newh and divided by it.
// For the fourth case 0.333 * 300 = 99.9 gives 99, over 700 - 200 = 500. When the new content
// fits, the range is 0 and the result is 0 without a division.
TEST(HierarchyScroll, RebuildKeepsThePixelOffset) {
    struct Case {
        float v;
        int32_t H, h, newH, newh;
        float expected;
    };
    const Case cases[] = {
        {0.5f, 500, 100, 900, 100, 200.0f / 800.0f},  // same offset, longer list
        {1.0f, 900, 100, 300, 100, 1.0f},             // offset beyond the shorter list: clamped
        {0.5f, 500, 100, 100, 100, 0.0f},             // fits: back to the top
        {0.333f, 400, 100, 700, 200, 99.0f / 500.0f}, // floored pixels
        {0.0f, 400, 100, 700, 100, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(HierarchyControl::KeptScrollFraction(c.v, c.H, c.h, c.newH, c.newh), c.expected)
            << c.v << " " << c.H << " " << c.newH;
}

TEST_F(HierarchyTest, SavedExpansionComesBackIntoAResetTree) {
    WriteSample();
    HierarchyControl& tree = MakeList();
    tree.LoadHierarchy(1);
    for (int32_t id : {Glands, Airway, Vessels})
        tree.GetCurrentRoot()->FindById(id)->expanded = true;
    tree.RebuildRows();
    const std::vector<std::string> rows = RowTexts();
    TiXmlElement document("Document");
    ASSERT_TRUE(tree.SerializeState(true, 0, &document));
    tree.Reset();
    tree.RebuildRows();
    // Makes sure that the reset changed the rows, or the comparison after loading would prove
    // nothing. Loading rebuilds the rows itself; the test does not call RebuildRows again.
    ASSERT_NE(RowTexts(), rows);
    ASSERT_TRUE(tree.SerializeState(false, 0, &document));
    EXPECT_EQ(RowTexts(), rows);
    int items = 0;
    for (TiXmlElement* item = document.FirstChildElement("HierarchyItems")->FirstChildElement("Item"); item;
         item = item->NextSiblingElement("Item"))
        ++items;
    EXPECT_EQ(items, 4); // the current root too

    // A "HUID" that is no number restores item 0: nothing here.
    TiXmlElement odd("Document");
    // LinkEndChild hands the new elements over to their parent, so the document frees them and
    // they must not be deleted here.
    auto* items2 = new TiXmlElement("HierarchyItems");
    auto* item = new TiXmlElement("Item");
    item->SetAttribute("HUID", "abc");
    items2->LinkEndChild(item);
    odd.LinkEndChild(items2);
    ASSERT_TRUE(tree.SerializeState(false, 0, &odd));
    // Four items were open after the load before. One left shows that loading replaces the
    // expansion and does not add to it.
    EXPECT_TRUE(ExpandedIds(tree.GetCurrentRoot()).size() == 1u);
    EXPECT_FALSE(tree.SerializeState(false, 0, nullptr));
}

// Saving still writes the "HierarchyItems" element, only without entries. Loading a document that
// names Glands succeeds but opens nothing, which is checked from the whole tree because there is
// no current root to search from.
TEST_F(HierarchyTest, WithoutACurrentRootSavingIsEmptyAndLoadingIgnoresTheIds) {
    WriteSample();
    HierarchyControl& tree = MakeList();
    tree.LoadHierarchy(0);
    TiXmlElement document("Document");
    ASSERT_TRUE(tree.SerializeState(true, 0, &document));
    ASSERT_NE(document.FirstChildElement("HierarchyItems"), nullptr);
    EXPECT_EQ(document.FirstChildElement("HierarchyItems")->FirstChildElement(), nullptr);
    auto* item = new TiXmlElement("Item");
    item->SetAttribute("HUID", Glands);
    document.FirstChildElement("HierarchyItems")->LinkEndChild(item);
    EXPECT_TRUE(tree.SerializeState(false, 0, &document));
    EXPECT_FALSE(tree.GetTree()->FindById(Glands)->expanded);
    EXPECT_TRUE(Rows().empty());
}

} // namespace
