// A scroll view read back: rows scrolled out are not drawn, half-visible ones are cut at the
// view's edge, a disabled view is dimmed and a hovered one has a highlighted border.
#include "StandardControlsGL.h"
#include "gui/Slider.h"
#include "gui/SubView.h"

namespace {

constexpr int Width = 400;
constexpr int Height = 300;

// Fills its whole rectangle, and far beyond it, in one colour.
class FloodRow : public Control {
  public:
    FloodRow(int32_t width, int32_t height, ThemeColor color)
        : Control(nullptr, "Row", 0, 0, width, height), color_(color) {}
    void DrawContent() override {
        glColor4ub(color_.red, color_.green, color_.blue, 255);
        glBegin(GL_QUADS);
        glVertex2i(-500, -500);
        glVertex2i(-500, 500);
        glVertex2i(500, 500);
        glVertex2i(500, -500);
        glEnd();
    }
    const ThemeColor color_;
};

const ThemeColor rowColors[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};

class SubViewDrawingTest : public StandardControlsGLTest {
  protected:
    void SetUp() override { OpenGuiWindow(Width, Height); }
    // A 300 x 200 view at (20, 40) with five rows of 50.
    std::unique_ptr<SubView> MakeView(TestRoot& root) {
        auto view = std::make_unique<SubView>(&root, "View", 40, 20, 300, 200, false, 0, 0);
        root.AddChild(view.get());
        for (const ThemeColor& color : rowColors)
            view->AddControl(new FloodRow(250, 50, color));
        return view;
    }
    bool Is(int x, int y, const ThemeColor& color) const { return IsColor(x, y, color.red, color.green, color.blue); }
    int CountOf(const ThemeColor& color) const {
        int count = 0;
        for (int y = 0; y < Height; y += 2) {
            for (int x = 0; x < Width; x += 2)
                count += Is(x, y, color) ? 1 : 0;
        }
        return count;
    }
};

TEST_F(SubViewDrawingTest, RowsAreShiftedAndCutToTheView) {
    TestRoot root(Width, Height);
    auto view = MakeView(root);
    ASSERT_FALSE(view->GetVerticalScrollbar()->IsHidden());
    view->GetVerticalScrollbar()->ChooseValue(1.0f);
    const int offset = static_cast<int>(view->VerticalOffset());
    ASSERT_GT(offset, 50);
    ClearTo(0);
    root.Draw();
    // The first row lies wholly above the view: not drawn at all.
    EXPECT_EQ(CountOf(rowColors[0]), 0);
    // The second row shows from the view's top, and nothing of it above.
    EXPECT_TRUE(Is(60, 40 + 1, rowColors[1]));
    EXPECT_TRUE(Is(60, 40 + 100 - offset - 1, rowColors[1]));
    EXPECT_TRUE(Is(60, 40 - 2, ThemeColor{0, 0, 0}));
    // The last row ends above the view's bottom.
    EXPECT_TRUE(Is(60, 40 + 250 - offset - 2, rowColors[4]));
    EXPECT_TRUE(Is(60, 40 + 250 - offset + 2, ThemeColor{0, 0, 0}));

    view->GetVerticalScrollbar()->ChooseValue(0.5f);
    const int half = static_cast<int>(view->VerticalOffset());
    ASSERT_GT(half, 0);
    ASSERT_LT(half, 50);
    ClearTo(0);
    root.Draw();
    // Cut at the top and at the bottom edge.
    EXPECT_TRUE(Is(60, 40 + 1, rowColors[0]));
    EXPECT_TRUE(Is(60, 40 - 2, ThemeColor{0, 0, 0}));
    EXPECT_TRUE(Is(60, 40 + 198, rowColors[4]));
    EXPECT_TRUE(Is(60, 40 + 202, ThemeColor{0, 0, 0}));
    // Nothing of a row beside the view either.
    EXPECT_TRUE(Is(10, 100, ThemeColor{0, 0, 0}));
}

TEST_F(SubViewDrawingTest, ADisabledViewIsDimmedAtAThirdOfTheGuiAlpha) {
    TestRoot root(Width, Height);
    SubView view(&root, "View", 40, 20, 300, 200, false, 0, 0);
    root.AddChild(&view);
    view.Disable();
    ClearTo(1.0f);
    root.Draw();
    // White under (24, 24, 24) at alpha 85: 255 - 85 + 8.
    EXPECT_TRUE(IsColor(100, 100, 178, 178, 178));
    EXPECT_TRUE(IsColor(10, 10, 255, 255, 255));
    EXPECT_EQ(GuiTheme.guiAlpha, 255);
}

TEST_F(SubViewDrawingTest, AHoveredViewHasAHighlightedBorder) {
    TestRoot root(Width, Height);
    SubView view(&root, "View", 40, 20, 300, 200, false, 0, 0);
    root.AddChild(&view);
    view.SetDrawBorder(true);
    view.SetBorderColor(ColorRGBA{200, 0, 0, 255});
    auto borderHas = [&](const ThemeColor& color) {
        for (int x = 19; x <= 23; ++x) {
            if (Is(x, 140, color))
                return true;
        }
        return false;
    };
    ClearTo(0);
    root.Draw();
    EXPECT_TRUE(borderHas(ThemeColor{200, 0, 0}));
    Control::SetHoverControl(&view);
    ClearTo(0);
    root.Draw();
    EXPECT_TRUE(borderHas(view.GetHighlightColor().Rgb()));
    EXPECT_FALSE(borderHas(ThemeColor{200, 0, 0}));
}

} // namespace
