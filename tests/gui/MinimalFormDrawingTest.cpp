// A docked minimal form read back: its tab beside the left or right edge with the text turned
// along it, and no children while retracted.
#include "FormControls.h"
#include "FramePictures.h"
#include "gui/CheckBox.h"
#include "gui/MinimalForm.h"

namespace {

constexpr int Width = 400;
constexpr int Height = 300;

// Fills its rectangle in one colour.
class Patch : public Control {
  public:
    Patch(Control* parent, int32_t top, int32_t left, int32_t size, ThemeColor color)
        : Control(parent, "Patch", top, left, size, size), color_(color) {}
    void DrawContent() override {
        glColor4ub(color_.red, color_.green, color_.blue, 255);
        glBegin(GL_QUADS);
        glVertex2i(0, 0);
        glVertex2i(0, GetHeight());
        glVertex2i(GetWidth(), GetHeight());
        glVertex2i(GetWidth(), 0);
        glEnd();
    }

  private:
    ThemeColor color_;
};

class MinimalFormDrawingTest : public StandardControlsGLTest {
  protected:
    void SetUp() override { OpenGuiWindow(Width, Height); }
    void Draw(TestRoot& root) {
        ClearTo(0);
        root.Update();
        root.Draw();
    }
    struct Box {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
    };
    // The bounding box of the text's lit pixels (white over the grey stand-in) in a region.
    Box LitPixels(int x0, int y0, int x1, int y1) const {
        Box box;
        for (int y = std::max(y0, 0); y < std::min(y1, Height); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, Width); ++x) {
                const auto p = Pixel(x, y);
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                    box.x0 = std::min(box.x0, x);
                    box.y0 = std::min(box.y0, y);
                    box.x1 = std::max(box.x1, x);
                    box.y1 = std::max(box.y1, y);
                    ++box.count;
                }
            }
        }
        return box;
    }
    FakeGuiClock clock_;
};

TEST_F(MinimalFormDrawingTest, ASideTabStandsBesideTheFormWithItsTextTurnedAlongIt) {
    FramePictures pictures;
    for (int32_t edge : {2, 4}) {
        SCOPED_TRACE(edge);
        TestRoot root(Width, Height);
        MinimalForm form(&root, "M", 0, 0, 120, 200);
        form.SetText("Sample Tools Here");
        form.SetAutoHide(edge, false);
        form.SetAutoHideFlag(false);
        form.Show();
        Draw(root);
        const int boxWidth = form.GetAutoHideBox()->GetWidth();
        const int tab = form.GetTabLength();
        ASSERT_GT(tab, 60);
        const int tabLeft = edge == 2 ? form.GetWidth() : form.GetLeft() - (boxWidth + 4);
        ASSERT_EQ(form.GetLeft(), edge == 2 ? 0 : Width - 120);
        // The tab's body in the fill colour, below the auto-hide box.
        EXPECT_TRUE(IsColor(tabLeft + (boxWidth + 4) / 2, tab - 4, FillGrey.red, FillGrey.green, FillGrey.blue));
        EXPECT_FALSE(IsColor(tabLeft + (boxWidth + 4) / 2, tab + 4, FillGrey.red, FillGrey.green, FillGrey.blue));
        // Below the auto-hide box, whose outline is lit too.
        const Box lit = LitPixels(tabLeft - 10, boxWidth + 6, tabLeft + boxWidth + 14, tab + 10);
        ASSERT_GT(lit.count, 10);
        // The text's line box is a unit or so deeper than the tab is wide at the left edge
        // (drawn at y -15 before the turn).
        EXPECT_GE(lit.x0, tabLeft - 1);
        EXPECT_LE(lit.x1, tabLeft + boxWidth + 4);
        EXPECT_GT(lit.y0, boxWidth + 6);
        EXPECT_LE(lit.y1, tab);
        // Turned: the text runs along the tab.
        EXPECT_GT(lit.y1 - lit.y0, 3 * (lit.x1 - lit.x0));
    }
}

TEST_F(MinimalFormDrawingTest, ARetractedFormDrawsNoChildren) {
    FramePictures pictures;
    TestRoot root(Width, Height);
    MinimalForm form(&root, "M", 0, 50, 200, 100);
    form.Show();
    // Hanging below the form, clear of the tab.
    Patch patch(&form, 120, 150, 20, ThemeColor{255, 0, 255});
    form.AddChild(&patch);
    form.SetAutoHide(MinimalForm::EdgeTop, false);
    Draw(root);
    EXPECT_TRUE(IsColor(50 + 160, 130, 255, 0, 255));
    Control::SetHoverControl(&root.fallback);
    clock_.Advance(1001);
    for (int i = 0; i < 40 && form.GetSlideState() != MinimalForm::Retracted; ++i) {
        clock_.Advance(100);
        root.Update();
    }
    ASSERT_EQ(form.GetSlideState(), MinimalForm::Retracted);
    Draw(root);
    // The patch would now be at y 3 + 20.
    EXPECT_TRUE(IsColor(50 + 160, 30, 0, 0, 0));
    EXPECT_TRUE(IsColor(50 + 100, 1, FillGrey.red, FillGrey.green, FillGrey.blue));
    form.RemoveChild(&patch);
}

} // namespace
