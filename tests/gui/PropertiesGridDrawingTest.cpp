// The properties grid drawn on a real context: its separators and texts where the columns and
// rows put them, shifted by both scroll offsets.
#include "StandardControlsGL.h"
#include "foundation/TaskQueue.h"
#include "gui/PropertiesForm.h"
#include "gui/PropertiesGrid.h"
#include "gui/Slider.h"

namespace {

constexpr int Width = 900;
constexpr int Height = 500;

class PropertiesGridDrawingTest : public StandardControlsGLTest {
  protected:
    void SetUp() override {
        OpenGuiWindow(Width, Height);
        root = std::make_unique<TestRoot>(Width, Height);
        form = std::make_unique<PropertiesForm>("Properties", 0, 0);
        for (int i = 0; i < 60; ++i)
            form->AddRow("Name " + std::to_string(i), "Value " + std::to_string(i));
        form->AddRow("Long", std::string(300, 'W'));
        form->FitAndShow();
        grid = form->GetGrid();
    }
    void TearDown() override {
        form.reset();
        root.reset();
        MainTaskQueue().RunAll();
        StandardControlsGLTest::TearDown();
    }
    void Frame() {
        ClearTo(0);
        root->Draw();
    }
    int GridX(int x) { return form->GetLeft() + grid->GetLeft() + x; }
    int GridY(int y) { return form->GetTop() + grid->GetTop() + y; }
    // The separators are the text colour at half the GUI alpha over the form's dark body; a
    // vertical line at x lights pixel x - 1 or x.
    bool IsSeparator(int x, int y) {
        for (int px : {x - 1, x}) {
            const auto p = Pixel(px, y);
            if (p[0] > 120 && p[0] < 200)
                return true;
        }
        return false;
    }
    bool HasText(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Pixel(x, y)[0] > 200)
                    return true;
        return false;
    }

    std::unique_ptr<TestRoot> root;
    std::unique_ptr<PropertiesForm> form;
    PropertiesGrid* grid = nullptr;
};

TEST_F(PropertiesGridDrawingTest, SeparatorsAndTextsFollowTheOffsets) {
    const int lineHeight = TextFont->lineHeight;
    ASSERT_FALSE(form->GetVerticalScrollBar()->IsHidden());
    ASSERT_FALSE(form->GetHorizontalScrollBar()->IsHidden());
    const int nameColumn = grid->GetNameColumnWidth();
    const int rowLineX = grid->GetWidth() - 3;

    Frame();
    EXPECT_TRUE(IsSeparator(GridX(nameColumn), GridY(lineHeight / 2)));
    EXPECT_TRUE(IsSeparator(GridX(rowLineX), GridY(2 * lineHeight)));
    EXPECT_FALSE(IsSeparator(GridX(rowLineX), GridY(2 * lineHeight + lineHeight / 2)));
    EXPECT_TRUE(HasText(GridX(4), GridY(1), GridX(nameColumn - 2), GridY(lineHeight - 1)));

    // Scrolled: every position moves by the offsets.
    form->GetHorizontalScrollBar()->MoveTo(40.0f / static_cast<float>(grid->GetContentWidth() - grid->GetWidth()));
    MouseEventArgs wheel;
    wheel.wheel = -120;
    grid->OnMouseWheel(wheel);
    const int dx = grid->HorizontalOffset();
    const int dy = grid->VerticalOffset();
    ASSERT_GT(dx, 30);
    ASSERT_GT(dy, 4 * lineHeight);
    Frame();
    EXPECT_TRUE(IsSeparator(GridX(nameColumn - dx), GridY(lineHeight / 2)));
    EXPECT_FALSE(IsSeparator(GridX(nameColumn), GridY(lineHeight / 2)));
    const int firstLine = 6 * lineHeight - dy; // the line above row 6
    EXPECT_TRUE(IsSeparator(GridX(rowLineX), GridY(firstLine)));
    EXPECT_TRUE(
        HasText(GridX(4 - dx), GridY(firstLine + 1), GridX(nameColumn - dx - 2), GridY(firstLine + lineHeight - 1)));
}

} // namespace
