// PropertiesGrid and PropertiesForm without GL: column widths, line counts, the scroll bars'
// visibility, fitting the form and wheel scrolling, on the fixed-advance font.
#include <gtest/gtest.h>

#include "StandardControls.h"
#include "foundation/TaskQueue.h"
#include "gui/PropertiesForm.h"
#include "gui/PropertiesGrid.h"
#include "gui/Slider.h"
#include "platform/WindowMessages.h"

namespace {

// Visible line counts and pixel offsets below are worked out with this height, so it has to match
// the line height of the fixed-advance font.
constexpr int32_t LineHeight = 16;

class PropertiesFormTest : public StandardControlTest {
  protected:
    void SetUp() override {
        StandardControlTest::SetUp();
        form = std::make_unique<PropertiesForm>("Properties", 10, 10);
    }
    // The form goes first, so that whatever its destruction puts on the main queue runs here and
    // not in the next test. Shift is released because a failed assertion can leave a test while
    // the key is still down, and the next wheel test would then step by one line.
    void TearDown() override {
        form.reset();
        MainTaskQueue().RunAll();
        SetKeyDown(VK_SHIFT, false);
        RefreshKeyState();
        StandardControlTest::TearDown();
    }
    void AddRows(int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            form->AddRow("(0010,00" + std::to_string(10 + i) + ")", "Value " + std::to_string(i));
    }
    // One notch on the grid, straight to its handler.
    void Wheel(int notch) {
        // The grid has to mark the event handled on every notch, including one that cannot move it
        // any further.
        MouseEventArgs event;
        event.wheel = notch > 0 ? 120 : -120;
        form->GetGrid()->OnMouseWheel(event);
        EXPECT_TRUE(event.handled);
    }
    float Position() { return form->GetVerticalScrollBar()->GetPosition(); }

    TestRoot root{1280, 1024};
    std::unique_ptr<PropertiesForm> form;
};

TEST(PropertiesGridColumns, EndOnAMultipleOf25WithRoomToSpare) {
    // The cases fit the widest text plus 15, rounded up to a multiple of 25: 10 gives 25 exactly,
    // 11 gives 26 and so 50, 61 gives 76 and so 100.
    const std::pair<int32_t, int32_t> cases[] = {{0, 25},   {10, 25},  {11, 50}, {60, 75},
                                                 {61, 100}, {75, 100}, {86, 125}};
    for (const auto& [widest, column] : cases)
        EXPECT_EQ(PropertiesGrid::ColumnWidth(widest), column) << widest;
}

TEST_F(PropertiesFormTest, FewRowsHideTheBarAndStartAtTheTop) {
    // The bar starts away from the top, so the zero position checked below proves that it was
    // reset.
    form->GetVerticalScrollBar()->MoveTo(0.7f);
    form->AddRow("Name", "Value");
    form->AddRow("Name", "Second value"); // the same name: a second row
    form->FitAndShow();
    PropertiesGrid* grid = form->GetGrid();
    ASSERT_EQ(grid->GetRows().size(), 2u);
    EXPECT_EQ(grid->GetRows()[1].name, "Name");
    EXPECT_EQ(grid->GetTotalLines(), 2);
    EXPECT_EQ(grid->GetNameColumnWidth(), 25);  // widest name 4
    EXPECT_EQ(grid->GetValueColumnWidth(), 50); // widest value 12
    EXPECT_TRUE(form->GetVerticalScrollBar()->IsHidden());
    EXPECT_EQ(Position(), 0.0f);
    EXPECT_EQ(grid->VerticalOffset(), 0);
    EXPECT_FALSE(form->IsHidden());
    // Every row fits: the wheel moves nothing and is still taken.
    Wheel(-1);
    EXPECT_EQ(Position(), 0.0f);
}

TEST_F(PropertiesFormTest, ManyRowsStayInsideTheWindowAndShowTheBar) {
    AddRows(400);
    form->FitAndShow();
    EXPECT_LE(form->GetTop() + form->GetHeight(), 1024);
    EXPECT_LE(form->GetHeight(), 1024);
    EXPECT_FALSE(form->GetVerticalScrollBar()->IsHidden());
    PropertiesGrid* grid = form->GetGrid();
    EXPECT_EQ(grid->GetTotalLines(), 400);
    EXPECT_EQ(grid->GetVisibleLines(), grid->GetHeight() / LineHeight);
    EXPECT_LT(grid->GetVisibleLines(), 400);
}

TEST_F(PropertiesFormTest, WheelMovesFiveLinesOrOneWithShiftWithinTheRange) {
    AddRows(100);
    form->FitAndShow();
    PropertiesGrid* grid = form->GetGrid();
    // The hidden lines are the scroll range: position 1 puts the last line at the bottom, and one
    // line is 1 / hidden of the way.
    const int32_t hidden = grid->GetTotalLines() - grid->GetVisibleLines();
    ASSERT_GT(hidden, 5);
    Wheel(-1);
    EXPECT_FLOAT_EQ(Position(), 5.0f / static_cast<float>(hidden));
    EXPECT_EQ(grid->VerticalOffset(), 5 * LineHeight);
    SetKeyDown(VK_SHIFT, true);
    RefreshKeyState();
    Wheel(-1);
    EXPECT_FLOAT_EQ(Position(), 6.0f / static_cast<float>(hidden));
    for (int i = 0; i < 7; ++i)
        Wheel(1); // one line each, the last one against the top
    EXPECT_EQ(Position(), 0.0f);
    SetKeyDown(VK_SHIFT, false);
    RefreshKeyState();
    // Five hundred lines of travel over a hundred rows, so the position must stop at exactly 1.
    for (int i = 0; i < 100; ++i)
        Wheel(-1);
    EXPECT_EQ(Position(), 1.0f);
    EXPECT_EQ(grid->VerticalOffset(), hidden * LineHeight);
    // The rows drawn are those in view: a handful, not all hundred.
    const auto [first, last] = grid->RowsInView(LineHeight);
    EXPECT_EQ(first, static_cast<size_t>(hidden));
    // The end of the range is exclusive: 100 is one past the last row, 99.
    EXPECT_EQ(last, 100u);
}

TEST_F(PropertiesFormTest, HugeValuesNeitherCrashNorHang) {
    form->AddRow(std::string(10000, 'n'), std::string(10000, 'v'));
    form->AddRow("", "");
    form->FitAndShow();
    EXPECT_LE(form->GetWidth(), 1280);
    EXPECT_FALSE(form->GetHorizontalScrollBar()->IsHidden());
    // Each column is 10000 + 15 rounded up to 10025, so the content is 20050 wide and has to
    // scroll sideways inside a 1280 window.
    EXPECT_EQ(form->GetGrid()->GetContentWidth(), 2 * PropertiesGrid::ColumnWidth(10000));
}

} // namespace
