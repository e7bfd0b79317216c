// SubView without GL: which bars show, scroll offsets, hit testing at the scrolled position,
// the parent told twice, row order changes, clearing and deleting rows, equal row sizes.
#include "gui/SubView.h"

#include <cmath>

#include "FormControls.h"
#include "StandardControls.h"
#include "gui/AutoLayout.h"
#include "gui/Label.h"
#include "gui/Slider.h"

namespace {

// Its arranging sets its height, as a label's wrapping does.
class SizingRow : public Control {
  public:
    SizingRow(int32_t width, int32_t height, int32_t arrangedHeight)
        : Control(nullptr, "Sizing", 0, 0, width, height), arrangedHeight_(arrangedHeight) {}
    // Ignores the size it is offered and takes arrangedHeight_ instead, so the height after
    // arranging differs from the one given to the constructor.
    void Arrange(int32_t, int32_t) override { SetHeight(arrangedHeight_); }

  private:
    int32_t arrangedHeight_;
};

class SubViewTest : public StandardControlTest {
  protected:
    // Made after the font: the bars take its line height.
    void SetUp() override {
        StandardControlTest::SetUp();
        // The numbers are top, left, width and height, then the direction flag (false stacks rows
        // downwards) and two margins of zero.
        view_ = std::make_unique<SubView>(nullptr, "View", 10, 10, 300, 200, false, 0, 0);
    }
    void TearDown() override {
        // The view goes before the base fixture is torn down, the reverse of SetUp, so its bars
        // are destroyed while the GUI state they were made under is still there.
        view_.reset();
        StandardControlTest::TearDown();
    }

    // A vertical view 300 x 200 at (10, 10) without margins.
    std::unique_ptr<SubView> view_;

    // Returns the rows added by this call, not those already in the view; names start again at
    // Row0 on every call. The view deletes the rows unless ClearChildren hands them back.
    std::vector<Control*> AddRows(int count, int32_t width, int32_t height) {
        std::vector<Control*> rows;
        for (int i = 0; i < count; ++i) {
            auto* row = new CountedRow("Row" + std::to_string(i), width, height);
            view_->AddControl(row);
            rows.push_back(row);
        }
        return rows;
    }
    // The point is in the coordinates of the view's parent, so (20, 20) lies 10 units inside a
    // view at (10, 10). The other event fields keep their defaults.
    static MouseEventArgs At(double x, double y) {
        MouseEventArgs event;
        event.x = x;
        event.y = y;
        return event;
    }
};

TEST_F(SubViewTest, BarsShowWhenTheRowsDoNotFitAndGoBackToTheStartWhenHidden) {
    Slider* vertical = view_->GetVerticalScrollbar();
    Slider* horizontal = view_->GetHorizontalScrollbar();
    EXPECT_EQ(vertical->GetName(), "VerticalScrollbar");
    EXPECT_EQ(horizontal->GetName(), "HorizontalScrollbar");
    // Three rows of 50 take 150 of the 200 units of height, and 280 of the 300 of width, so
    // neither bar is needed.
    std::vector<Control*> rows = AddRows(3, 280, 50);
    EXPECT_TRUE(vertical->IsHidden());
    EXPECT_TRUE(horizontal->IsHidden());
    EXPECT_EQ(view_->VerticalOffset(), 0.0f);

    // Five rows make 250 and no longer fit. One of the two new rows is kept in the list, since the
    // rest of the test uses rows[0] alone.
    rows.push_back(AddRows(2, 280, 50)[0]);
    EXPECT_FALSE(vertical->IsHidden());
    EXPECT_TRUE(horizontal->IsHidden());
    vertical->ChooseValue(1.0f);
    // The hidden horizontal bar's height counts.
    EXPECT_EQ(view_->VerticalOffset(), static_cast<float>(horizontal->GetHeight() + 50));
    // The range is 250 - (200 - bar height), which is bar height + 50. Half of it is rounded down,
    // so an odd range still scrolls by whole pixels.
    vertical->ChooseValue(0.5f);
    EXPECT_EQ(view_->VerticalOffset(), std::floor(0.5f * static_cast<float>(horizontal->GetHeight() + 50)));

    // Four rows of 50 are left, 200 in all: content exactly as high as the view counts as fitting.
    rows[0]->SetHeight(0);
    view_->Rearrange();
    EXPECT_TRUE(vertical->IsHidden());
    EXPECT_EQ(vertical->GetPosition(), 0.0f);
    EXPECT_EQ(view_->VerticalOffset(), 0.0f);
    // Shown again, it starts at the top.
    rows[0]->SetHeight(50);
    // The position was set back to 0 when the bar was hidden, so the earlier 0.5 does not return
    // with the bar.
    view_->Rearrange();
    EXPECT_FALSE(vertical->IsHidden());
    EXPECT_EQ(view_->VerticalOffset(), 0.0f);
}

TEST_F(SubViewTest, AHorizontalPositionBelowOneHundredthScrollsNothing) {
    // A row of 400 in a view 300 wide leaves a range of 100. The hidden vertical bar's width is
    // not added, unlike the hidden horizontal bar's height in the vertical range.
    AddRows(1, 400, 50);
    Slider* horizontal = view_->GetHorizontalScrollbar();
    ASSERT_FALSE(horizontal->IsHidden());
    EXPECT_TRUE(view_->GetVerticalScrollbar()->IsHidden());
    horizontal->ChooseValue(0.005f);
    EXPECT_EQ(view_->HorizontalOffset(), 0.0f);
    horizontal->ChooseValue(1.0f);
    EXPECT_EQ(view_->HorizontalOffset(), 100.0f);
}

TEST_F(SubViewTest, HitTestingTriesTheBarsThenTheRowsAtTheScrolledPosition) {
    std::vector<Control*> rows = AddRows(5, 280, 50);
    Slider* vertical = view_->GetVerticalScrollbar();
    // Scrolled to the end the offset is above 50, so the point 10 units below the view's top falls
    // past the first row.
    vertical->ChooseValue(1.0f);
    const int32_t offset = static_cast<int32_t>(view_->VerticalOffset());
    ASSERT_GT(offset, 50);
    // View y 10 is content y 10 + offset: the second row.
    EXPECT_EQ(view_->FindControlAt(At(20, 20)), rows[(10 + offset) / 50]);
    // The bar's own position is relative to the view, so the view's origin of 10 is added, and 1
    // more to land inside the bar.
    EXPECT_EQ(view_->FindControlAt(At(10 + vertical->GetLeft() + 1, 10 + vertical->GetTop() + 1)), vertical);
    EXPECT_EQ(view_->FindControlAt(At(400, 400)), nullptr);

    // A disabled view answers for its whole area itself: neither rows nor bars are found. The
    // points (10, 10) and (310, 210) show that both corners belong to the view, the far one
    // included.
    view_->Disable();
    for (const auto& point : {At(20, 20), At(10 + vertical->GetLeft() + 1, 15), At(10, 10), At(310, 210)})
        EXPECT_EQ(view_->FindControlAt(point), view_.get()) << point.x << ", " << point.y;
}

// Rows are laid out unscrolled and drawn shifted back, clipped to the view: outside the view
// they are not drawn, so they take nothing there, and a control below the view keeps its
// events. Inside, a row gets its events in its own parent's (scrolled) coordinates.
TEST_F(SubViewTest, ClippedRowsTakeEventsOnlyInsideTheViewAndInScrolledCoordinates) {
    TestRoot root(1280, 1024);
    Control form(&root, "Form", 0, 0, 600, 600);
    root.AddChild(&form);
    view_->SetParent(&form);
    form.AddChild(view_.get());
    // The view ends at y 210 and this control starts at 215. Unscrolled, five rows would reach y
    // 260 and overlap it, which is what the clipping has to prevent.
    RecordingControl below(&form, "Below", 215, 10, 300, 100);
    form.AddChild(&below);
    std::vector<Control*> rows = AddRows(5, 280, 50);
    // Half of a range of at least 50 gives an offset of 25 or more, enough to tell scrolled from
    // unscrolled coordinates.
    view_->GetVerticalScrollbar()->ChooseValue(0.5f);
    const auto offset = static_cast<int32_t>(view_->VerticalOffset());
    ASSERT_GT(offset, 10);

    // Below the view lie the unscrolled places of the last rows.
    root.Click(50, 230);
    EXPECT_EQ(below.Handlers(), std::vector<std::string>{"left"});
    EXPECT_EQ(form.FindControlAt(At(50, 230)), &below);
    EXPECT_FALSE(view_->Contains(At(50, 230)));

    // Inside: the row drawn there, and the point in the view's row coordinates.
    const double y = 10 + 120;
    Control* hit = form.FindControlAt(At(50, y));
    ASSERT_EQ(hit, rows[(120 + offset) / 50]);
    // The view's origin is taken off and the offset added: x is 50 - 10 = 40, y is 130 - 10 +
    // offset.
    MouseEventArgs local = hit->ToLocal(At(50, y));
    EXPECT_EQ(local.x, 40.0);
    EXPECT_EQ(local.y, 120.0 + offset);
    EXPECT_TRUE(hit->Contains(local));
    // The bars do not scroll.
    Slider* bar = view_->GetVerticalScrollbar();
    EXPECT_EQ(bar->ToLocal(At(50, y)).y, 120.0);
    // The view belongs to the fixture and outlives the local form, so the link is undone on both
    // sides before the form is destroyed.
    form.RemoveChild(view_.get());
    view_->SetParent(nullptr);
}

TEST_F(SubViewTest, TheRowThePointerLeavesIsToldInItsScrolledCoordinates) {
    TestRoot root(1280, 1024);
    view_->SetParent(&root);
    root.AddChild(view_.get());
    std::vector<RecordingControl*> rows;
    for (int i = 0; i < 5; ++i) {
        rows.push_back(new RecordingControl(nullptr, "Row" + std::to_string(i), 0, 0, 280, 50));
        view_->AddControl(rows.back());
    }
    view_->GetVerticalScrollbar()->ChooseValue(1.0f);
    const auto offset = static_cast<int32_t>(view_->VerticalOffset());
    // View y 10 is content y 10 + offset, inside the row computed on the next line, which becomes
    // the hovered control.
    root.Move(50, 20);
    RecordingControl* first = rows[static_cast<size_t>((10 + offset) / 50)];
    ASSERT_EQ(HoverControl.load(), first);
    // The pointer moves 130 units down, more than two rows, so another row must take the hover.
    root.Move(50, 150);
    ASSERT_NE(HoverControl.load(), first);
    ASSERT_FALSE(first->calls.empty());
    // The last call the old row recorded is the move that left it. Its y of 150 - 10 + offset is
    // in row coordinates, so the row's own Contains can reject it.
    const MouseEventArgs& leaving = first->calls.back().event;
    EXPECT_EQ(leaving.y, 140.0 + offset);
    EXPECT_FALSE(first->Contains(leaving));
    root.RemoveChild(view_.get());
    view_->SetParent(nullptr);
}

TEST_F(SubViewTest, TheParentIsToldTwiceAndClicksStayUnhandled) {
    ReportingParent parent(nullptr, "Parent", 0, 0, 500, 500);
    auto* view = new SubView(&parent, "Inner", 0, 0, 100, 100, false, 0, 0);
    parent.AddChild(view);
    Control sender(nullptr, "Sender", 0, 0, 1, 1);
    // One event gives two reports: first the original sender, then the view itself, so a parent
    // may watch for either.
    view->EventOccured(&sender);
    EXPECT_EQ(parent.senders, (std::vector<Control*>{&sender, view}));
    MouseEventArgs click = At(10, 10);
    // The click adds two more reports, four in all with the view last, and stays unhandled so that
    // the caller can still pass it on.
    view->OnLeftClick(click);
    EXPECT_FALSE(click.handled);
    EXPECT_EQ(parent.senders.size(), 4u);
    EXPECT_EQ(parent.senders[3], view);
    delete view;
}

TEST_F(SubViewTest, MovingARowSwapsTheDrawingOrderAndKeepsThePositions) {
    std::vector<Control*> rows = AddRows(3, 100, 20);
    // The first row cannot go up and the last cannot go down: both calls leave the order as it
    // was.
    view_->MoveItemUp(rows[0]);
    view_->MoveItemDown(rows[2]);
    EXPECT_EQ(view_->GetChildren(), rows);
    // Even then it re-arranges.
    rows[0]->SetHeight(30);
    view_->MoveItemUp(rows[0]);
    EXPECT_EQ(rows[1]->GetTop(), 30);

    // The row trades places with its neighbour in the child list, which sets the drawing order.
    // The layout keeps its own order.
    view_->MoveItemUp(rows[2]);
    EXPECT_EQ(view_->GetChildren(), (std::vector<Control*>{rows[0], rows[2], rows[1]}));
    view_->MoveItemDown(rows[0]);
    EXPECT_EQ(view_->GetChildren(), (std::vector<Control*>{rows[2], rows[0], rows[1]}));
    // With heights 30, 20 and 20 the tops are still 0, 30 and 50, in the order the rows were added
    // and not in that of the child list.
    EXPECT_EQ(rows[0]->GetTop(), 0);
    EXPECT_EQ(rows[1]->GetTop(), 30);
    EXPECT_EQ(rows[2]->GetTop(), 50);
}

TEST_F(SubViewTest, ClearingReleasesTheRowsAndDeletingDeletesEachOnce) {
    std::vector<Control*> rows = AddRows(2, 100, 20);
    // The hover is set on the view itself, to show that clearing resets it before it can refer to
    // a released control.
    Control::SetHoverControl(view_.get());
    view_->ClearChildren();
    EXPECT_EQ(HoverControl.load(), nullptr);
    EXPECT_TRUE(view_->GetChildren().empty());
    EXPECT_TRUE(view_->GetContentLayout()->GetItems().empty());
    // ClearChildren lets go of the rows without deleting them, so the caller has to.
    for (Control* row : rows)
        delete row;

    // Set to zero here because the rows deleted just above may have been counted as well.
    CountedRow::destroyed = 0;
    rows = AddRows(3, 100, 20);
    // Listed twice in the layout.
    view_->AddControl(rows[1]);
    Control::SetHoverControl(view_.get());
    view_->DeleteChildren();
    EXPECT_EQ(HoverControl.load(), nullptr);
    // Three and not four: the row listed twice in the layout must be deleted once.
    EXPECT_EQ(CountedRow::destroyed, 3);
    EXPECT_TRUE(view_->GetChildren().empty());
    EXPECT_TRUE(view_->GetContentLayout()->GetItems().empty());
    // An empty view: no bars, nothing found but itself.
    EXPECT_TRUE(view_->GetVerticalScrollbar()->IsHidden() || view_->GetChildren().empty());
    view_->Rearrange();
    EXPECT_TRUE(view_->GetVerticalScrollbar()->IsHidden());
    EXPECT_EQ(view_->FindControlAt(At(20, 20)), view_.get());
}

TEST_F(SubViewTest, EqualRowSizeGivesEveryRowTheLastRowsArrangedSize) {
    // The true flag lays the rows side by side, so the size made equal is their height.
    SubView view(nullptr, "Across", 0, 0, 300, 100, true, 0, 0);
    auto* first = new Control(nullptr, "A", 0, 0, 40, 10);
    auto* second = new Control(nullptr, "B", 0, 0, 40, 60);
    // It starts at 20 and arranges itself to 37. All rows then get 37, although the second was 60
    // high: the last row decides, not the tallest.
    auto* last = new SizingRow(40, 20, 37);
    view.SetEqualRowSize(true);
    view.AddControl(first);
    view.AddControl(second);
    view.AddControl(last);
    for (Control* row : {first, second, static_cast<Control*>(last)})
        EXPECT_EQ(row->GetHeight(), 37);
}

TEST_F(SubViewTest, OddSizesNeverGoNegative) {
    // Margins of 30 in a view of 0 x 0 would make the content width negative if they were simply
    // subtracted.
    SubView tiny(nullptr, "Tiny", 0, 0, 0, 0, false, 30, 30);
    tiny.Rearrange();
    EXPECT_GE(tiny.GetContentLayout()->GetWidth(), 0);
    tiny.AddControl(new Control(nullptr, "R", 0, 0, 10, 10));
    // With no room to scroll in, a position computed by division could become NaN and spread into
    // every row coordinate.
    EXPECT_FALSE(std::isnan(tiny.VerticalOffset()));
    EXPECT_FALSE(std::isnan(tiny.HorizontalOffset()));
    // Name order puts a before b by comparing the controls' names, whatever order they were added
    // in.
    tiny.SetNameOrder();
    Control a(nullptr, "a", 0, 0, 1, 1);
    Control b(nullptr, "b", 0, 0, 1, 1);
    EXPECT_TRUE(tiny.GetRowOrder()(&a, &b));
}

} // namespace
