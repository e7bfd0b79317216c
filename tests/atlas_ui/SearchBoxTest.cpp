// The search box driven as a user drives it: keys through DeliverKey, mouse records through the
// test root, the page browser through recording hooks.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include "SearchTestSupport.h"
#include "TestLog.h"
#include "atlas_ui/SearchBox.h"
#include "gui/GuiState.h"
#include "platform/KeyState.h"

namespace {

// The box stands at (10, 10), so the points used in the tests can be worked out by hand.
constexpr int32_t BoxTop = 10;
constexpr int32_t BoxLeft = 10;
// An x inside both the box, which runs from 10 to 210, and the list for "lu", which is 86 wide and
// so ends near 96.
constexpr int32_t InBox = 50;
// Rows of "lu" at a limit of 10.
constexpr int32_t Lumbar = 0, Lung = 2;

// Each test gets a focused box in a root window over the twenty names. Keys change only the text;
// the list is matched again in the root's update, and rows are then hovered or clicked by window
// position. The effects are read from the box, from the elements and from the vectors that the
// base class's hooks fill.
class SearchBoxTest : public SearchTest {
  protected:
    void SetUp() override {
        SearchTest::SetUp();
        LoadNames(TwentyNames());
        root = std::make_unique<TestRoot>(1280, GuiSize.height);
        box = std::make_unique<SearchBox>(root.get(), "Searchbox", BoxTop, BoxLeft, 200);
        root->AddChild(box.get());
        // DeliverKey names no control, so the box must hold the focus before a test types.
        box->Focus();
    }
    void TearDown() override {
        // The key state outlives the test, so a Shift left down would turn the next test's clicks
        // into visibility toggles.
        SetShift(false);
        // The root was given a plain pointer to the box, so the box is taken out of it before it
        // is destroyed, and the root, which the box was built on, goes last.
        root->RemoveChild(box.get());
        box.reset();
        root.reset();
        SearchTest::TearDown();
    }

    // Sends all the bytes first and updates once, so typing "lu" costs one rebuild and not two.
    // The unsigned char keeps bytes above 127 from becoming negative key codes.
    void Type(const std::string& text) {
        for (unsigned char c : text)
            DeliverKey(c);
        root->Update();
    }
    // The middle of a row, counted from the line below the box: row 0 is 10 + 16 + 8 = 34 and row
    // 2 is 66. Row -1 gives 18, which is the text line of the box itself.
    static int32_t RowY(int32_t row) { return BoxTop + SearchLineHeight * (row + 1) + SearchLineHeight / 2; }
    static void SetShift(bool down) {
        SetKeyDown(VK_SHIFT, down);
        RefreshKeyState();
    }
    // Looks up without creating, so a wrong id does not quietly add an element to the table.
    Element* ElementOf(int32_t id) { return Element::Lookup(id, false); }

    std::unique_ptr<TestRoot> root;
    std::unique_ptr<SearchBox> box;
};

TEST_F(SearchBoxTest, TypingOpensTheListOnlyWhenTheTextChanges) {
    Type("l");
    EXPECT_TRUE(box->IsListOpen());
    EXPECT_EQ(box->GetRebuildCount(), 1);
    root->Update();
    EXPECT_EQ(box->GetRebuildCount(), 1) << "an unchanged text is not matched again";
    Type("u");
    EXPECT_EQ(box->GetRebuildCount(), 2);
    // The widest row is "Pulmonary vein aka lung vein", 28 characters at one unit each; the 58 is
    // added to every list that has matches.
    EXPECT_EQ(box->GetListWidth(), 28 + 58);
    // Two backspaces take "lu" back to an empty text before the single update.
    DeliverKey(8);
    DeliverKey(8);
    root->Update();
    EXPECT_FALSE(box->IsListOpen());
    EXPECT_EQ(box->GetRebuildCount(), 2) << "an empty text builds no list";
}

TEST_F(SearchBoxTest, HoverMovesTheOneHighlightAndLeavingKeepsIt) {
    Type("lu");
    // The counter runs on across tests, so only the difference from this value means anything.
    const int32_t before = HighlightCounter.load();
    root->Move(InBox, RowY(Lumbar));
    EXPECT_EQ(box->GetSelected(), Lumbar);
    EXPECT_TRUE(ElementOf(3)->highlighted);
    // Only the highlight itself counts; the clearing before it does not.
    EXPECT_EQ(HighlightCounter.load(), before + 1);
    root->Move(InBox, RowY(Lung));
    EXPECT_FALSE(ElementOf(3)->highlighted);
    EXPECT_TRUE(ElementOf(1)->highlighted);
    EXPECT_EQ(HighlightCounter.load(), before + 2);
    EXPECT_TRUE(box->IsTopMost());
    // This point is outside both the box and the list. The last hovered row keeps its highlight
    // and no further hover text is sent.
    root->Move(900, 200);
    EXPECT_TRUE(ElementOf(1)->highlighted);
    EXPECT_EQ(hoverTexts.back(), "Lung");
}

TEST_F(SearchBoxTest, ShiftClickTogglesBothSidesAndKeepsTheListOpen) {
    Type("lu");
    Element* lung = ElementOf(1);
    struct Case {
        bool left, right, expected;
    };
    // A structure shown on one side counts as shown, so {true, false} hides both sides and does
    // not show the missing one.
    for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, false}}) {
        lung->shownLeft = c.left;
        lung->shownRight = c.right;
        const int32_t before = VisibilityCounter.load();
        SetShift(true);
        root->Click(InBox, RowY(Lung));
        SetShift(false);
        EXPECT_EQ(lung->shownLeft, c.expected);
        EXPECT_EQ(lung->shownRight, c.expected);
        // One click is one step of the counter, even when both sides change.
        EXPECT_EQ(VisibilityCounter.load(), before + 1);
        EXPECT_TRUE(box->IsListOpen());
        EXPECT_TRUE(navigated.empty());
    }
}

TEST_F(SearchBoxTest, ClickingARowSelectsAndOpensItsPage) {
    testing_support::TestLog log;
    Type("lu");
    root->Click(InBox, RowY(Lung));
    EXPECT_EQ(box->GetText(), "Lung");
    EXPECT_EQ(box->GetChosenStructure(), 1);
    EXPECT_EQ(navigated, (std::vector<int32_t>{1}));
    EXPECT_FALSE(box->IsListOpen());
    EXPECT_TRUE(ElementOf(1)->highlighted);
    // The click itself changed the text from "lu" to "Lung"; this update must not take that for
    // typing and match again.
    root->Update();
    EXPECT_FALSE(box->IsListOpen()) << "a selected text does not reopen the list";
    const std::string text = log.Text();
    // The message appears twice in the log for one click, although the page is opened only once.
    const auto enter = text.find("Enter Key Hit - Navigating to URL");
    ASSERT_NE(enter, std::string::npos) << text;
    EXPECT_NE(text.find("Enter Key Hit - Navigating to URL", enter + 1), std::string::npos) << text;
}

TEST_F(SearchBoxTest, EnterNavigatesToASingleMatchAndReportsSeveral) {
    // Only Heart contains "hear", so Enter goes straight to structure 7 and no report is shown.
    Type("hear");
    DeliverKey(13);
    EXPECT_EQ(navigated, (std::vector<int32_t>{7}));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(box->IsListOpen());

    // Empties the text; otherwise "lu" would be added to what the first search left behind.
    SearchBox::ClearMatches(*box);
    Type("lu");
    DeliverKey(13);
    EXPECT_EQ(navigated.size(), 1u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Your search for lu returned the follow results: \n\n");
    EXPECT_NE(shown[0].second.find("\t<{3, Lumbar vertebra}>\n"), std::string::npos);
    EXPECT_FALSE(box->IsListOpen());
}

TEST_F(SearchBoxTest, WithoutAPageBrowserOnlyTheBoxChanges) {
    // The hooks are global, and the base SetUp fills them in again for the next test.
    GetAtlasHooks().navigatePage = nullptr;
    GetAtlasHooks().showPageText = nullptr;
    Type("lu");
    DeliverKey(13);
    EXPECT_FALSE(box->IsListOpen());
    // Enter left "lu" in the box, so these keys make it "lung", whose first row is Lung.
    Type("ng");
    root->Click(InBox, RowY(0));
    EXPECT_EQ(box->GetText(), "Lung");
    EXPECT_EQ(box->GetChosenStructure(), 1);
}

TEST_F(SearchBoxTest, OutsideClickForgetsRightClickKeepsEscapeForgets) {
    testing_support::TestLog log;
    Type("lu");
    root->Click(InBox, RowY(Lung));
    ASSERT_EQ(box->GetChosenStructure(), 1);

    // Retyping without emptying the box keeps the chosen structure; "Search" opens it again.
    DeliverKey(35 + 256);
    DeliverKey(8);
    root->Update();
    ASSERT_TRUE(box->IsListOpen());
    SearchBox::SubmitSearch(*box);
    // The second 1 comes from the structure chosen earlier, as the shortened text no longer spells
    // its name.
    EXPECT_EQ(navigated, (std::vector<int32_t>{1, 1}));

    DeliverKey(8);
    root->Update();
    ASSERT_TRUE(box->IsListOpen());
    root->RightClick(900, 200);
    EXPECT_FALSE(box->IsListOpen());
    EXPECT_EQ(box->GetChosenStructure(), 1);
    // The right click also takes the focus away, so the box has to be clicked again before more
    // keys can reach it.
    EXPECT_EQ(FocusedControl.load(), nullptr);

    root->Click(InBox, RowY(-1));

    DeliverKey(8);
    root->Update();
    ASSERT_TRUE(box->IsListOpen());
    root->Click(900, 200);
    EXPECT_FALSE(box->IsListOpen());
    // 0 stands for no chosen structure.
    EXPECT_EQ(box->GetChosenStructure(), 0);

    root->Click(InBox, RowY(-1));
    // The three backspaces left "L", so this makes "Lun": lunate bone is row 0 and Lung is row 1.
    Type("un");
    root->Click(InBox, RowY(1));
    ASSERT_EQ(box->GetChosenStructure(), 1);
    DeliverKey(27);
    EXPECT_EQ(box->GetChosenStructure(), 0);
    EXPECT_NE(log.Text().find("Key Pressed (VK_ESC)"), std::string::npos);
    EXPECT_NE(log.Text().find("Key Pressed (27, '\x1b')"), std::string::npos);
}

TEST_F(SearchBoxTest, WithALimitOfZeroNoRowIsClickable) {
    // 80 / 16 - 5 gives a limit of 0. This also resets the GUI state, so the box is focused again
    // afterwards.
    UseGuiHeight(16 * 5);
    box->Focus();
    Type("lu");
    ASSERT_TRUE(box->IsListOpen());
    // The match is stored although no row may be drawn for it, so the click has to be checked
    // against the limit and not against the number of matches.
    EXPECT_EQ(box->GetMatches().size(), 1u);
    // The point (50, 34) falls on the prompt inside the list, so the click neither chooses a match
    // nor counts as an outside click that closes the list.
    root->Click(InBox, RowY(0));
    EXPECT_TRUE(navigated.empty());
    EXPECT_EQ(box->GetChosenStructure(), 0);
    EXPECT_TRUE(box->IsListOpen());
}

TEST_F(SearchBoxTest, RestoredStateSetsTheTextAndSendsTab) {
    testing_support::TestLog log;
    Type("lung");
    TiXmlElement node("State");
    // True writes the text into the node and false reads it back. Clearing the box in between
    // proves that the text comes from the node.
    ASSERT_TRUE(box->SerializeState(true, 0, &node));
    SearchBox::ClearMatches(*box);
    ASSERT_TRUE(box->SerializeState(false, 0, &node));
    EXPECT_EQ(box->GetText(), "lung");
    EXPECT_NE(log.Text().find("Key Pressed (9, '\t')"), std::string::npos) << log.Text();
    // Without a node the call reports failure.
    EXPECT_FALSE(box->SerializeState(false, 0, nullptr));
}

} // namespace
