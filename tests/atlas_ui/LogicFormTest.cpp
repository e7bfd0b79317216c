// The "Intelligence" form driven headless as a user drives it: frames through the test root,
// keys through DeliverKey, mouse records through the root; its statements loaded by the real
// loader from an I.tss written into the test's program folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "LogicTestSupport.h"
#include "SearchTestSupport.h"
#include "TestLog.h"
#include "atlas_ui/LogicForm.h"
#include "atlas_ui/LogicLeaf.h"
#include "atlas_ui/LogicResultForm.h"
#include "atlas_ui/LogicRoot.h"
#include "atlas_ui/LogicSearchBox.h"
#include "atlas_ui/LogicUIDForm.h"
#include "atlas_ui/LogicsListItem.h"
#include "atlas_ui/LogicsResultListItem.h"
#include "gui/AutoLayout.h"
#include "gui/CheckBox.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/PopupForm.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"
#include "gui/ToggleButton.h"
#include "platform/WindowMessages.h"

namespace {

// Counts its updates.
class CountingControl : public Control {
  public:
    // It has no width or height, so it covers nothing of the form while it stands in front of it.
    explicit CountingControl(Control* parent) : Control(parent, "Counting", 0, 0, 0, 0) {}
    void OnUpdate() override { ++updates; }
    int updates = 0;
};

// GUI lines of 16 units: a search limit of 40 - 5.
constexpr int32_t GuiLines = 40;

// A test calls MakeForm (or Open, in the Results tests) before it uses form, shows structures with
// Show, and then runs Frame so that the pages catch up. The search box tests make no form and work
// on the root alone.
class LogicFormTest : public SearchTest {
  protected:
    void SetUp() override {
        SearchTest::SetUp();
        ResetLogicEngineForTesting();
        // Set before the root is made, because the root takes its height from GuiSize: 16 * 40 =
        // 640 units.
        UseGuiHeight(SearchLineHeight * GuiLines);
        LoadNames(TwentyNames());
        root = std::make_unique<TestRoot>(1280, GuiSize.height);
    }
    void TearDown() override {
        // The form was given the root as its parent, so it goes first, while the root still
        // stands.
        form.reset();
        ResetLogicEngineForTesting();
        root.reset();
        SearchTest::TearDown();
    }

    // The form over a table of these rules, loaded.
    void MakeForm(const std::vector<sample_atlas::LogicEntry>& rules) {
        // Without rules no table is written, which leaves the statements unloaded. With rules the
        // table has to be on disk before the form is made, since the load is waited for right
        // after that.
        if (!rules.empty())
            WriteTable("I.tss", sample_atlas::WriteLogicFile(rules));
        form = std::make_unique<LogicForm>(root.get(), "LogicForm", 20, 20, 600, 600);
        // Waits for the loader to end, so the loaded flag and the statements are settled before
        // the form is shown. Otherwise the outcome of a test would depend on the loader's timing.
        StopLogicLoader();
        form->Show();
    }
    // One frame as the root document runs it: the visible set first, then the tree.
    void Frame() {
        // Run before the tree so that the pages see what was shown or hidden since the last frame.
        // The tests count on a single Frame() after Show() to bring the rows up to date.
        Element::UpdateVisibleSet();
        root->Update();
    }
    static void Show(int32_t id, bool shown = true) { ShowStructure(Element::Lookup(id, true), shown); }
    // One shown side is enough. An id that has no element counts as not shown, so a test may ask
    // about ids that nothing has looked up yet.
    static bool Shown(int32_t id) {
        const Element* element = Element::Lookup(id, false);
        return element && (element->shownLeft || element->shownRight);
    }
    // A control's top left in root coordinates (window pixels count y from the bottom).
    static int32_t RootLeft(Control* control) { return control->GetScreenLeft(); }
    // With a GUI 640 high, a screen top of 600 becomes 40 units below the root's top edge.
    static int32_t RootTop(Control* control) { return GuiSize.height - control->GetScreenTop(); }
    // A click on the centre of a control.
    void ClickOn(Control* control) {
        // The click is aimed at a place and not handed to the control, so it also checks that the
        // control can be reached where the layout put it.
        root->Click(RootLeft(control) + control->GetWidth() / 2, RootTop(control) + control->GetHeight() / 2);
    }
    // Keeps the layout's order and skips items of other types, for which the cast gives null. The
    // pointers are borrowed from the view, so fetch them again after a frame that may have rebuilt
    // the page.
    template <class T> static std::vector<T*> RowsOf(SubView* view) {
        std::vector<T*> rows;
        for (const AutoLayout::Item& item : view->GetContentLayout()->GetItems())
            if (auto* row = dynamic_cast<T*>(item.item))
                rows.push_back(row);
        return rows;
    }
    std::vector<LogicsListItem*> ElementRows() { return RowsOf<LogicsListItem>(form->GetElementsPage()->GetView()); }
    std::vector<LogicsResultListItem*> ResultRows() {
        return RowsOf<LogicsResultListItem>(form->GetResultsPage()->GetView());
    }
    // "text@indent" per line of a clause view: a root's type and front width, a leaf's name and
    // first indent (with the fixed second indent checked).
    static std::vector<std::string> Lines(SubView* view) {
        std::vector<std::string> lines;
        for (const AutoLayout::Item& item : view->GetContentLayout()->GetItems()) {
            if (auto* root = dynamic_cast<LogicRoot*>(item.item)) {
                // The root line's first child is the spacer that indents it, so its width is the
                // indent.
                lines.push_back(root->GetTypeLabel()->GetText() + "@" +
                                std::to_string(root->GetChildren().front()->GetWidth()));
            } else if (auto* leaf = dynamic_cast<LogicLeaf*>(item.item)) {
                // Relies on the order of a leaf's children: the indent that grows with depth is at
                // 0 and the fixed one at 2. A change to that order in LogicLeaf has to be followed
                // here.
                const std::vector<Control*> parts = leaf->GetChildren();
                // EXPECT and not ASSERT, because a fatal assertion returns without a value and
                // cannot be used in a function that returns one.
                EXPECT_EQ(parts[2]->GetWidth(), LogicIndent);
                lines.push_back(leaf->GetNameLabel()->GetText() + "@" + std::to_string(parts[0]->GetWidth()));
            }
        }
        return lines;
    }

    // Declared before form, so that even without TearDown the form would be destroyed first.
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<LogicForm> form;
};

// --- The form ---

TEST_F(LogicFormTest, HiddenEveryFrameUntilTheStatementsAreLoaded) {
    MakeForm({});
    EXPECT_FALSE(LogicStatementsLoaded());
    Frame();
    EXPECT_TRUE(form->IsHidden()) << "a show before loading has no lasting effect";
    form->Show();
    Frame();
    EXPECT_TRUE(form->IsHidden());
    // The statements arrive; the next show keeps the form open.
    WriteTable("I.tss", sample_atlas::WriteLogicFile({{1, "1 IMPLIES 2"}}));
    // Making the form has used up the loader's one start. Without this reset the start below would
    // read nothing and the new table would go unnoticed.
    ResetLogicEngineForTesting();
    StartLogicLoader();
    StopLogicLoader();
    form->Show();
    Frame();
    // A second frame, because the form hid itself during a frame above: one that stays open has to
    // outlast more than the first.
    Frame();
    EXPECT_FALSE(form->IsHidden());
}

TEST_F(LogicFormTest, TabsSwapOnlyTheLowerPartAndTheCloseBoxHides) {
    MakeForm({{1, "1 IMPLIES 2"}});
    Frame();
    EXPECT_EQ(form->GetText(), "Intelligence");
    EXPECT_EQ(form->GetContentLayout(), form->GetElementsLayout());
    EXPECT_TRUE(*form->GetElementsTab()->GetFlag());
    ClickOn(form->GetResultsTab());
    EXPECT_EQ(form->GetContentLayout(), form->GetResultsLayout());
    EXPECT_TRUE(*form->GetResultsTab()->GetFlag());
    EXPECT_FALSE(*form->GetElementsTab()->GetFlag());
    EXPECT_TRUE(form->GetElementsPage()->IsHidden());
    EXPECT_FALSE(form->GetResultsPage()->IsHidden());
    // The header controls belong to both tabs, so switching must not hide them along with the
    // Elements page.
    for (Control* header : std::vector<Control*>{form->GetSearchBox(), form->GetAddButton(), form->GetElementsTab(),
                                                 form->GetResultsTab()})
        EXPECT_FALSE(header->IsHidden()) << header->GetName();
    // The header stays where it was; the page below takes the same place.
    const int32_t searchTop = form->GetSearchBox()->GetTop();
    ClickOn(form->GetElementsTab());
    EXPECT_EQ(form->GetContentLayout(), form->GetElementsLayout());
    EXPECT_EQ(form->GetSearchBox()->GetTop(), searchTop);
    // Compared only after both tabs have been open, so each page has had its turn in the content
    // layout.
    EXPECT_EQ(form->GetElementsPage()->GetTop(), form->GetResultsPage()->GetTop());
    // "Add" does nothing.
    ClickOn(form->GetAddButton());
    EXPECT_FALSE(form->IsHidden());
    EXPECT_EQ(form->GetContentLayout(), form->GetElementsLayout());
    ClickOn(form->GetCloseBox());
    EXPECT_TRUE(form->IsHidden());
}

// The search row leaves room for Add after the stretched box: on either tab, and however often
// the tabs are switched (each switch arranges the form again), every shown child lies inside
// the form, which keeps the width the root gave it.
TEST_F(LogicFormTest, EveryShownChildLiesInsideTheFormOnEitherTab) {
    MakeForm({{1, "1 IMPLIES 2"}});
    Frame();
    const int32_t width = form->GetWidth();
    EXPECT_EQ(width, 600);
    // Results comes twice, so a layout that grows or drifts with each switch shows up on the
    // return to a tab already arranged.
    for (ToggleButton* tab : {form->GetResultsTab(), form->GetElementsTab(), form->GetResultsTab()}) {
        ClickOn(tab);
        Frame();
        SCOPED_TRACE("after " + tab->GetText());
        EXPECT_EQ(form->GetWidth(), width);
        for (Control* child : form->GetChildren()) {
            // The page of the other tab is hidden and not part of the current arrangement, so its
            // place does not count.
            if (child->IsHidden())
                continue;
            // Places are relative to the form. A child at left 580 with width 20 ends at 600 and
            // passes; one unit more fails.
            EXPECT_TRUE(child->GetLeft() >= 0 && child->GetTop() >= 0 &&
                        child->GetLeft() + child->GetWidth() <= form->GetWidth() &&
                        child->GetTop() + child->GetHeight() <= form->GetHeight())
                << child->GetName() << " at " << child->GetLeft() << ", " << child->GetTop() << ", "
                << child->GetWidth() << " x " << child->GetHeight() << " in a form of " << form->GetWidth() << " x "
                << form->GetHeight();
        }
        EXPECT_LE(form->GetSearchBox()->GetLeft() + form->GetSearchBox()->GetWidth(), form->GetAddButton()->GetLeft())
            << "the box ends before Add";
    }
}

// --- The Elements tab ---

TEST_F(LogicFormTest, ElementRowsFollowTheCounterInIdOrder) {
    MakeForm({{1, "1 IMPLIES 2"}});
    // Shown out of id order, so rows sorted by id cannot just be echoing the order of showing.
    Show(18);
    Show(3);
    Show(777);
    Frame();
    std::vector<LogicsListItem*> rows = ElementRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->GetNameLabel()->GetText(), "Lumbar vertebra");
    EXPECT_EQ(rows[1]->GetNameLabel()->GetText(), "Trachea");
    EXPECT_EQ(rows[2]->GetNameLabel()->GetText(), "ERROR") << "a structure without a name";
    EXPECT_TRUE(rows[0]->GetCheck()->IsChecked());
    const int64_t rebuilt = form->GetElementsPage()->GetRebuildCount();
    Frame();
    EXPECT_EQ(form->GetElementsPage()->GetRebuildCount(), rebuilt) << "no rebuild while the counter stands";

    const int32_t counter = VisibilityCounter.load();
    // The check box hides structure 18 at once and moves the counter by one; the row itself stays
    // until the next frame rebuilds the list.
    ClickOn(rows[1]->GetCheck());
    EXPECT_FALSE(Shown(18));
    EXPECT_EQ(VisibilityCounter.load(), counter + 1);
    Frame();
    // Read again, since the rebuild has replaced the list that the old pointers came from.
    rows = ElementRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->GetNameLabel()->GetText(), "ERROR");
}

TEST_F(LogicFormTest, AnElementLabelTakesTheStructureColourWhileShown) {
    MakeForm({{1, "1 IMPLIES 2"}});
    Element::Lookup(3, true)->color = ColorRGBA{10, 200, 30, 255};
    Show(3);
    Frame();
    ASSERT_EQ(ElementRows().size(), 1u);
    const ColorRGBA shown = ElementRows()[0]->GetNameLabel()->GetTextColor();
    // Compared as plain integers, so a failure prints readable numbers; alpha is left out.
    EXPECT_EQ(std::vector<int>({shown.red, shown.green, shown.blue}), std::vector<int>({10, 200, 30}));
    // The page lists shown structures only, so a row for the hidden structure 4 is made by hand.
    // It is in no layout, which is why OnUpdate is called directly.
    LogicsListItem hidden(form->GetElementsPage()->GetView(), "LogicsListItem", Element::Lookup(4, true));
    hidden.OnUpdate();
    const ColorRGBA white = hidden.GetNameLabel()->GetTextColor();
    EXPECT_EQ(std::vector<int>({white.red, white.green, white.blue}), std::vector<int>({255, 255, 255}));
    EXPECT_FALSE(hidden.GetCheck()->IsChecked());
}

// --- The search box ---

class LogicSearchBoxTest : public LogicFormTest {
  protected:
    // The box is placed on the root by itself, without a form, so keys and clicks have just one
    // receiver to reach.
    void SetUp() override {
        LogicFormTest::SetUp();
        box = new LogicSearchBox(root.get(), "TextSearch");
        box->SetTop(BoxTop);
        box->SetLeft(BoxLeft);
        root->AddChild(box);
        box->Focus();
    }
    void TearDown() override {
        // The test owns the box through a raw pointer. It is deleted before the base TearDown
        // destroys the root it was made with.
        delete box;
        LogicFormTest::TearDown();
    }
    void Type(const std::string& text) {
        // Unsigned, so a byte above 127 does not turn negative. Characters must stay within 0 to
        // 255, because codes from 256 up stand for key-downs.
        for (unsigned char c : text)
            DeliverKey(c);
        // One frame after the last character, so the matches read afterwards belong to the whole
        // text.
        Frame();
    }
    // Row 0 starts one line below the top of the box. With lines of 16 its centre is 10 + 16 + 8 =
    // 34, and that of row 2 is 10 + 48 + 8 = 66.
    static int32_t RowY(int32_t row) { return BoxTop + SearchLineHeight * (row + 1) + SearchLineHeight / 2; }
    std::vector<std::string> MatchTexts() const {
        std::vector<std::string> texts;
        for (const SearchMatch& match : box->GetMatches())
            texts.push_back(FormatSearchMatch(match));
        return texts;
    }

    static constexpr int32_t BoxTop = 10;
    static constexpr int32_t BoxLeft = 10;
    LogicSearchBox* box = nullptr;
};

TEST_F(LogicSearchBoxTest, BeginningsComeFirstThenTheRestSorted) {
    Type("lu");
    // Case is ignored. The pulmonary vein counts as a beginning through its second name, "lung
    // vein". Aorta following a name with P marks where the second sorted group starts.
    EXPECT_EQ(MatchTexts(),
              (std::vector<std::string>{"Lumbar vertebra", "lunate bone", "Lung", "Pulmonary vein aka lung vein",
                                        "Aorta", "Left lung", "Lower lobe of left lung", "Right lung"}));
    EXPECT_GT(box->GetListWidth(), 0);
}

TEST_F(LogicSearchBoxTest, EnterWithOneMatchShowsItOnBothSidesOnce) {
    Type("trach");
    ASSERT_EQ(box->GetMatches().size(), 1u);
    const int32_t counter = VisibilityCounter.load();
    // One press of Enter arrives twice, as character 13 and as a key-down code. If the box acted
    // on both, the counter would rise by two.
    DeliverKey(13);
    DeliverKey(256 + VK_RETURN);
    EXPECT_EQ(VisibilityCounter.load(), counter + 1) << "the character and the key-down code act once";
    const Element* trachea = Element::Lookup(18, false);
    ASSERT_NE(trachea, nullptr);
    EXPECT_TRUE(trachea->shownLeft && trachea->shownRight);
    EXPECT_FALSE(box->IsListOpen());
    Frame();
    EXPECT_FALSE(box->IsListOpen()) << "the taken text is not matched again";
}

TEST_F(LogicSearchBoxTest, EnterWithSeveralMatchesShowsNothingNew) {
    Type("lu");
    DeliverKey(13);
    EXPECT_FALSE(box->IsListOpen());
    // Covers the ids of all twenty loaded names, so a match taken by mistake would be noticed
    // whichever it was.
    for (int32_t id = 1; id <= 20; ++id)
        EXPECT_FALSE(Shown(id)) << id;
}

TEST_F(LogicSearchBoxTest, AClickOnARowShowsItAndEscapeForgetsTheChoice) {
    Type("lu");
    // Row 2 is the third match of "lu", Lung, which is structure 1.
    root->Click(50, RowY(2));
    EXPECT_TRUE(Shown(1));
    EXPECT_EQ(box->GetText(), "Lung");
    EXPECT_EQ(box->GetChosenStructure(), 1);
    EXPECT_FALSE(box->IsListOpen());
    box->End();
    // The backspace edits the taken text, which opens the list again, so that Escape has both a
    // list to close and a choice to forget.
    Type("\b");
    EXPECT_TRUE(box->IsListOpen());
    // Created only now, so that it holds what the two Escape codes write and nothing from the
    // typing before.
    testing_support::TestLog log;
    DeliverKey(27);
    DeliverKey(256 + VK_ESCAPE);
    EXPECT_EQ(box->GetChosenStructure(), 0);
    EXPECT_FALSE(box->IsListOpen());
    const std::string text = log.Text();
    EXPECT_NE(text.find("Key Pressed (27, '"), std::string::npos) << text;
    // The same position found from the front and from the back means there is no second
    // occurrence.
    EXPECT_EQ(text.find("Key Pressed (VK_ESC)"), text.rfind("Key Pressed (VK_ESC)")) << "once";
}

TEST_F(LogicSearchBoxTest, HoverHighlightsTheRowsStructureAlone) {
    Type("lu");
    const int32_t before = HighlightCounter.load();
    root->Move(50, RowY(0));
    EXPECT_EQ(box->GetSelected(), 0);
    EXPECT_TRUE(Element::Lookup(3, false)->highlighted);
    EXPECT_EQ(HighlightCounter.load(), before + 1);
    // The move clears structure 3 and highlights structure 1, yet the counter rises by one for the
    // whole change, not once for each structure.
    root->Move(50, RowY(2));
    EXPECT_FALSE(Element::Lookup(3, false)->highlighted);
    EXPECT_TRUE(Element::Lookup(1, false)->highlighted);
    EXPECT_EQ(HighlightCounter.load(), before + 2);
    // Every click goes to the open list; one outside its rows closes it.
    root->Click(900, 600);
    EXPECT_FALSE(box->IsListOpen());
}

TEST_F(LogicSearchBoxTest, ASmallWindowShowsOnlyThePrompt) {
    UseGuiHeight(SearchLineHeight * 5);
    // SetUp focused the box at 40 lines, so it is focused again under the new height. Five lines
    // leave a limit of 5 - 5 = 0 rows.
    box->Focus();
    EXPECT_EQ(SearchLimit(), 0);
    Type("lu");
    EXPECT_EQ(box->GetMatches().size(), 1u) << "the scan stops at the first beginning";
    EXPECT_EQ(LogicMoreResultsText(1), "More Results, Refine Search... (1 more)");
    // No row can be taken.
    root->Click(50, RowY(0));
    EXPECT_FALSE(Shown(3));
}

// --- The Results tab ---

class LogicResultsTest : public LogicFormTest {
  protected:
    void Open(const std::vector<sample_atlas::LogicEntry>& rules) {
        MakeForm(rules);
        // No frame is run here, so a test can show its structures first and decide itself when the
        // rows are built.
        ClickOn(form->GetResultsTab());
    }
};

TEST_F(LogicResultsTest, ARowShowsTheFollowingSideAndThePopupTheMetSide) {
    // Structure 3 alone meets the left side through the "or", so the rule applies without 1 and 2.
    Open({{1, "(1 ^ 2) | 3 IMPLIES 4"}});
    Frame();
    EXPECT_TRUE(ResultRows().empty());
    Show(3);
    Frame();
    ASSERT_EQ(ResultRows().size(), 1u);
    LogicsResultListItem* row = ResultRows()[0];
    EXPECT_EQ(row->GetShownView(), row->GetResolutionView());
    EXPECT_EQ(row->GetShownView()->GetName(), "Resolution");
    EXPECT_EQ(Lines(row->GetShownView()), (std::vector<std::string>{"lunate bone@15"}));
    EXPECT_EQ(row->GetHiddenView()->GetName(), "Statement");
    EXPECT_EQ(row->GetHiddenView()->GetParent(), row->GetPopup());
    // Each level adds 15: the outer clause is at 0, its own term 3 and the inner clause at 15, and
    // the inner terms 1 and 2 at 30. A clause's own terms come before its subclauses, although the
    // rule is written the other way round.
    EXPECT_EQ(Lines(row->GetHiddenView()),
              (std::vector<std::string>{"Any of:@0", "Lumbar vertebra@15", "All of:@15", "Lung@30", "Left lung@30"}));
    EXPECT_EQ(row->GetPopup()->GetName(), "HiddenView");
    EXPECT_EQ(row->GetPopup()->GetParent(), root.get());
    EXPECT_TRUE(row->GetPopup()->IsHidden());
    // The height follows the shown view alone, while the width counts both views, even though the
    // hidden one sits in the popup.
    EXPECT_EQ(row->GetHeight(), row->GetShownView()->GetHeight());
    EXPECT_EQ(row->GetWidth(), row->GetShownView()->GetWidth() + row->GetHiddenView()->GetWidth());
}

TEST_F(LogicResultsTest, AnEqualsRuleMetOnTheRightShowsTheLeft) {
    // EQUALS works in both directions. Here 6 is met, so 5 follows and the two views swap roles
    // compared with an IMPLIES rule.
    Open({{1, "5 EQUALS 6"}});
    Show(6);
    Frame();
    ASSERT_EQ(ResultRows().size(), 1u);
    LogicsResultListItem* row = ResultRows()[0];
    EXPECT_EQ(row->GetShownView(), row->GetStatementView());
    EXPECT_EQ(Lines(row->GetShownView()), (std::vector<std::string>{"Lower lobe of left lung@15"}));
    EXPECT_EQ(Lines(row->GetHiddenView()), (std::vector<std::string>{"Right lung@15"}));
}

TEST_F(LogicResultsTest, AClickOpensThePopupAtThePointerAndOutsideHidesIt) {
    Open({{1, "3 IMPLIES 4"}});
    Show(3);
    Frame();
    ASSERT_EQ(ResultRows().size(), 1u);
    LogicsResultListItem* row = ResultRows()[0];
    ASSERT_EQ(RowsOf<LogicLeaf>(row->GetShownView()).size(), 1u);
    Label* label = RowsOf<LogicLeaf>(row->GetShownView())[0]->GetNameLabel();
    // Three units in from the label's corner and not its centre, so the popup's place can only
    // come from the pointer.
    const int32_t x = RootLeft(label) + 3;
    const int32_t y = RootTop(label) + 3;
    root->Click(x, y);
    PopupForm* popup = row->GetPopup();
    EXPECT_FALSE(popup->IsHidden());
    EXPECT_EQ(popup->GetLeft(), x);
    EXPECT_EQ(popup->GetTop(), y);
    EXPECT_EQ(root->GetChildren().front(), popup) << "in front";
    Frame();
    // Right of the form, which ends at 20 + 600 = 620, but still inside the root of 1280 by 640.
    root->Click(1200, 600);
    EXPECT_TRUE(popup->IsHidden());
}

TEST_F(LogicResultsTest, UncheckingALeafRebuildsAndARuleThatNoLongerHoldsGoes) {
    // With 3 and 5 shown both rules hold. Once 3 is hidden, rule 1 fails and rule 2 still holds
    // through 5, so exactly one row must remain.
    Open({{1, "3 IMPLIES 4"}, {2, "3 OR 5 IMPLIES 6"}});
    Show(3);
    Show(5);
    Frame();
    ASSERT_EQ(ResultRows().size(), 2u);
    // Open a popup, so the rebuild also takes a shown popup along.
    LogicsResultListItem* second = ResultRows()[1];
    second->OpenPopup();
    EXPECT_FALSE(second->GetPopup()->IsHidden());
    // A root child in front of the form, whose update must not be skipped when the form's
    // rebuild takes the popups before it out of the root's list.
    CountingControl counting(root.get());
    root->AddChild(&counting);
    root->MoveChildToFront(&counting);
    // Opened again after the counting control came to the front, so that the popup lies before it
    // in the root's list and its removal shifts the control's position.
    second->OpenPopup();
    const size_t rootChildren = root->GetChildren().size();
    const std::vector<LogicLeaf*> leaves = RowsOf<LogicLeaf>(second->GetHiddenView());
    ASSERT_EQ(leaves.size(), 2u);
    // Leaf 3 in the popup: unchecking hides structure 3.
    ClickOn(leaves[0]->GetCheck());
    EXPECT_FALSE(Shown(3));
    // Read after the click and before the frame, so the rise by one shows that the rebuild happens
    // in the frame.
    const int64_t rebuilt = form->GetResultsPage()->GetRebuildCount();
    Frame();
    EXPECT_EQ(form->GetResultsPage()->GetRebuildCount(), rebuilt + 1);
    ASSERT_EQ(ResultRows().size(), 1u) << "rule 1 no longer holds";
    EXPECT_EQ(root->GetChildren().size(), rootChildren - 1) << "the old popups went, one new came";
    for (Control* child : root->GetChildren())
        EXPECT_FALSE(child->GetName() == "HiddenView" && !child->IsHidden()) << "no shown popup is left";
    EXPECT_EQ(counting.updates, 1) << "updated in the rebuild frame";
    // The control lives on this test's stack, so the root must let go of it before the test
    // returns.
    root->RemoveChild(&counting);
}

TEST_F(LogicResultsTest, NewRowsLeaveEveryOtherRootChildUpdatedInTheirFrame) {
    // Rule 3 holds while 9 is hidden, so there is one row before anything is shown. Showing 3 adds
    // rules 1 and 2, and with them two new popups among the root's children.
    Open({{1, "3 IMPLIES 4"}, {2, "3 OR 5 IMPLIES 6"}, {3, "NOT 9 IMPLIES 7"}});
    Frame();
    ASSERT_EQ(ResultRows().size(), 1u);
    std::vector<std::unique_ptr<CountingControl>> counters;
    for (int i = 0; i < 3; ++i) {
        // Made after the first frame, so each count covers only the frame that adds the rows.
        // Exactly 1 means that the control was neither skipped nor updated twice while the root's
        // list changed.
        counters.push_back(std::make_unique<CountingControl>(root.get()));
        root->AddChild(counters.back().get());
        root->MoveChildToFront(counters.back().get());
    }
    Show(3);
    Frame();
    ASSERT_EQ(ResultRows().size(), 3u);
    for (const auto& counter : counters) {
        EXPECT_EQ(counter->updates, 1);
        // The root holds plain pointers, so each control is taken off before the vector destroys
        // it.
        root->RemoveChild(counter.get());
    }
}

TEST_F(LogicResultsTest, ATermWithoutAStructureShowsError) {
    // The first term needs more than 32 bits. A term that has no name still gets its own line, so
    // the clause keeps both leaves.
    Open({{1, "3 IMPLIES 4294967296 AND 99"}});
    Show(3);
    Frame();
    ASSERT_EQ(ResultRows().size(), 1u);
    // 2^32 is structure 0 by its low bits; neither it nor 99 has a name.
    EXPECT_EQ(Lines(ResultRows()[0]->GetShownView()), (std::vector<std::string>{"All of:@0", "ERROR@15", "ERROR@15"}));
}

TEST_F(LogicResultsTest, NothingIsListedBeforeTheStatementsAreLoaded) {
    MakeForm({});
    // The page is shown and, below, updated directly, because the form hides itself as long as
    // nothing is loaded. Otherwise the page might not be updated at all and the count would prove
    // nothing.
    form->GetResultsPage()->Show();
    Show(3);
    Frame();
    form->GetResultsPage()->OnUpdate();
    // Zero means the page did not even build an empty list, although a structure was shown.
    EXPECT_EQ(form->GetResultsPage()->GetRebuildCount(), 0);
}

} // namespace
