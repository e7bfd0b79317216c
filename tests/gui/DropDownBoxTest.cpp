// DropDownBox without GL: opening and choosing through the real mouse dispatch, the item
// operations, sorting and saved state, on the fixed-advance font.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tinyxml.h>
#include <vector>

#include "StandardControls.h"
#include "gui/DropDownBox.h"

namespace {

constexpr int32_t LineHeight = 16;

// Puts the box under test in a parent that records who notified it, next to a sibling that covers
// the parent's whole 400 x 300 area. Clicks and moves enter through the root, so hit testing and
// child order take part in each result.
class DropDownBoxTest : public StandardControlTest {
  protected:
    void SetUp() override {
        StandardControlTest::SetUp();
        box = std::make_unique<DropDownBox>(nullptr, "Modality", 10, 20, 100);
        root.AddChild(&parent);
        parent.AddChild(box.get());
        parent.AddChild(&sibling);
    }

    // A point of the parent's coordinates in the window (the parent is at 50, 100).
    void ClickInParent(int32_t x, int32_t y) { root.Click(50 + x, 100 + y); }

    // The fixture owns these controls and hands the tree plain pointers. The box is declared last
    // and is therefore destroyed first, while the parent and root still exist.
    TestRoot root{1280, 1024};
    std::vector<std::string> events;
    ReportingParent parent{nullptr, "P", 100, 50, 400, 300, &events};
    Control sibling{nullptr, "Sibling", 0, 0, 400, 300};
    std::unique_ptr<DropDownBox> box;
};

TEST_F(DropDownBoxTest, ClickOpensThenChoosesTheRowAndClosesTellingTheParentOnce) {
    for (const char* text : {"CT", "MR", "PT"})
        box->AddItem(DropDownItem(text, text));
    box->SelectFirst();
    // Window point (80, 115), inside the closed box, which starts at (20, 10) in the parent.
    // Opening clears the selection made by SelectFirst and does not notify the parent.
    ClickInParent(30, 15);
    EXPECT_TRUE(box->IsOpen());
    EXPECT_EQ(box->GetSelectedIndex(), -1);
    EXPECT_TRUE(parent.senders.empty());
    EXPECT_EQ(box->GetHeight(), LineHeight);
    box->Update();
    // The height grows in Update, not in the click: one line for the box itself plus three rows, 4
    // * 16 = 64.
    EXPECT_EQ(box->GetHeight(), 4 * LineHeight);
    // The open list stays in front of its siblings.
    parent.MoveChildToFront(&sibling);
    EXPECT_EQ(parent.GetChildren().front(), box.get());

    // Row 1 lies two lines below the box's top.
    ClickInParent(30, 10 + 2 * LineHeight + 3);
    // The click was at y = 45 in the parent. The box line covers 10 to 25 and row 0 covers 26 to
    // 41, so it falls in row 1, "MR".
    EXPECT_FALSE(box->IsOpen());
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    EXPECT_EQ(box->GetSelectedText(), "MR");
    EXPECT_EQ(parent.senders, std::vector<Control*>{box.get()});

    ClickInParent(30, 15);
    ASSERT_TRUE(box->IsOpen());
    // Open, the box claims points far from its rectangle, and a click outside the rows clears.
    MouseEventArgs far;
    far.x = 390;
    far.y = 290;
    EXPECT_TRUE(box->Contains(far));
    EXPECT_TRUE(box->IsTopMost());
    // The sibling also covers this point, so the click reaches the box only because the open box
    // claims it.
    ClickInParent(390, 290);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_EQ(box->GetSelectedIndex(), -1);
    EXPECT_EQ(box->GetSelectedText(), "");
    // Closing without a choice notifies the parent too: one message for "MR", one for this.
    EXPECT_EQ(parent.senders.size(), 2u);
    box->Disable();
    EXPECT_FALSE(box->Contains(far));
}

// With a single item, a click outside the rows does not clear the selection as it does with three
// items; the only item becomes selected.
TEST_F(DropDownBoxTest, OneItemIsSelectedWhenTheListClosesWithoutAChoice) {
    box->AddItem(DropDownItem("Only", "only"));
    ClickInParent(30, 15);
    ClickInParent(390, 290);
    EXPECT_EQ(box->GetSelectedIndex(), 0);
    EXPECT_EQ(box->GetSelectedValue(), "only");
}

TEST_F(DropDownBoxTest, HoveringOverTheOpenListMarksTheRow) {
    for (const char* text : {"CT", "MR"})
        box->AddItem(DropDownItem(text, text));
    ClickInParent(30, 15);
    // Three pixels into the first row under the box line. The later move to y = 250 in the parent
    // lies below both rows, which end at 58, so no row is marked.
    root.Move(50 + 30, 100 + 10 + LineHeight + 3);
    EXPECT_EQ(box->GetHoveredRow(), 0);
    root.Move(50 + 30, 100 + 250);
    EXPECT_EQ(box->GetHoveredRow(), -1);
}

TEST_F(DropDownBoxTest, ItemOperations) {
    // An item with empty text is not added, so the box is still empty and SelectFirst has nothing
    // to select.
    box->AddItem(DropDownItem("", "empty"));
    EXPECT_EQ(box->GetCount(), 0);
    box->SelectFirst();
    EXPECT_EQ(box->GetSelectedIndex(), -1);
    box->AddItem(DropDownItem("b", "2"));
    // Uniqueness goes by text and respects case: the second "A" is refused although its value
    // differs, while "a" is accepted. AddItem makes no such check, so "b" can appear twice.
    box->AddUniqueItem(DropDownItem("A", "1"));
    box->AddUniqueItem(DropDownItem("A", "again"));
    box->AddUniqueItem(DropDownItem("a", "3"));
    box->AddItem(DropDownItem("b", "4"));
    EXPECT_EQ(Texts(box->GetItems()), (std::vector<std::string>{"b", "A", "a", "b"}));

    box->SelectByValue("1");
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    box->SortByText();
    EXPECT_EQ(Texts(box->GetItems()), (std::vector<std::string>{"A", "a", "b", "b"}));
    // Of the two equal texts, the one added first still comes first after sorting.
    EXPECT_EQ(box->GetItems()[2].value, "2");
    // The index stays: it may now name another item.
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    EXPECT_EQ(box->GetSelectedValue(), "3");
    box->SortByValue();
    EXPECT_EQ(box->GetItems()[0].value, "1");

    // The two calls differ only on a miss: TrySelectByValue keeps the current selection,
    // SelectByValue clears it.
    box->TrySelectByValue("missing");
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    box->SelectByValue("missing");
    EXPECT_EQ(box->GetSelectedIndex(), -1);
    // Two items have this text; the first in the current order, sorted by value, is taken.
    box->SelectByText("b");
    EXPECT_EQ(box->GetSelectedValue(), "2");
    // An index past the end is tolerated and reads back as empty text.
    box->SetSelectedIndex(99);
    EXPECT_EQ(box->GetSelectedText(), "");

    box->FitWidth();
    // Each character of the test font advances by 1, so the width is the longest text's length
    // plus 4; with no items only the 4 remains.
    EXPECT_EQ(box->GetWidth(), 1 + 4);
    box->AddItem(DropDownItem("wider text", "w"));
    box->FitWidth();
    EXPECT_EQ(box->GetWidth(), 10 + 4);
    box->Clear();
    EXPECT_EQ(box->GetCount(), 0);
    box->FitWidth();
    EXPECT_EQ(box->GetWidth(), 4);
}

TEST_F(DropDownBoxTest, StateIsTheSelectedValue) {
    box->AddItem(DropDownItem("Computed tomography", "CT"));
    box->SelectByValue("CT");
    TiXmlElement root("Form");
    // Without an element to write into, saving reports failure.
    EXPECT_FALSE(box->SerializeState(true, 0, nullptr));
    ASSERT_TRUE(box->SerializeState(true, 0, &root));
    ASSERT_TRUE(root.FirstChildElement("Modality"));
    EXPECT_STREQ(root.FirstChildElement("Modality")->Attribute("SelectedValue"), "CT");

    DropDownBox other(nullptr, "Modality", 0, 0, 100);
    other.AddItem(DropDownItem("Magnetic resonance", "MR"));
    other.SelectFirst();
    // The saved "CT" is not among this box's items. Loading still succeeds, but it clears the
    // selection instead of keeping "MR".
    ASSERT_TRUE(other.SerializeState(false, 0, &root));
    EXPECT_EQ(other.GetSelectedIndex(), -1);

    // An element for this box that has no value, or an unknown one, clears the selection. When the
    // form has no element of the box's name, the selection stays. Loading returns true in all
    // three cases.
    for (const char* xml :
         {"<Form><Modality/></Form>", "<Form><Modality SelectedValue=\"&amp;&lt;\" Junk=\"1\"/></Form>",
          "<Form><Other SelectedValue=\"MR\"/></Form>"}) {
        TiXmlDocument document;
        document.Parse(xml);
        ASSERT_TRUE(document.RootElement()) << xml;
        other.SelectFirst();
        EXPECT_TRUE(other.SerializeState(false, 0, document.RootElement()));
        EXPECT_EQ(other.GetSelectedText(),
                  std::string(xml).find("Other") != std::string::npos ? "Magnetic resonance" : "");
    }
}

} // namespace
