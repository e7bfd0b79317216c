// The control tree drawn by the root and read back: clips, hover outlines and tool tips.
#include "GLTestWindow.h"

#include <algorithm>

#include "TestRoot.h"
#include "foundation/TaskQueue.h"
#include "gui/Font.h"
#include "gui/GuiClock.h"
#include "gui/Redraw.h"

namespace {

constexpr int Width = 200;
constexpr int Height = 160;

int64_t fakeNowMs = 0;
int64_t FakeClock() {
    return fakeNowMs;
}

// Fills its whole rectangle, and far beyond it, in one colour.
class Filler : public Control {
  public:
    Filler(Control* parent, const char* name, int32_t top, int32_t left, int32_t size, ThemeColor color)
        : Control(parent, name, top, left, size, size), color_(color) {}
    void DrawContent() override {
        glColor4ub(color_.red, color_.green, color_.blue, 255);
        glBegin(GL_QUADS);
        glVertex2i(-500, -500);
        glVertex2i(-500, 500);
        glVertex2i(500, 500);
        glVertex2i(500, -500);
        glEnd();
    }

  private:
    ThemeColor color_;
};

class ControlDrawingTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(Width, Height);
        ResetGuiState(Width, Height);
        SetGuiClock(&FakeClock);
        TextFont = std::make_shared<Font>();
        ASSERT_TRUE(TextFont->Load(10, "Arial", 8, 2));
    }
    void TearDown() override {
        TextFont.reset();
        SetGuiClock(nullptr);
        ResetGuiState();
        GLWindowTest::TearDown();
    }
    static void Clear(float grey) {
        glClearColor(grey, grey, grey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    bool IsBlack(int x, int y) const {
        const auto p = Pixel(x, y);
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    }
};

TEST_F(ControlDrawingTest, AClippedControlsChildIsDrawnOnlyInsideIt) {
    Clear(0.0f);
    TestRoot root(Width, Height);
    Control clipped(&root, "Clipped", 20, 30, 40, 50);
    Filler child(&clipped, "Child", 5, 5, 10, ThemeColor{255, 0, 0});
    root.AddChild(&clipped);
    clipped.AddChild(&child);
    clipped.SetClip(true);
    root.Draw();
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            ASSERT_EQ(IsRed(x, y), x >= 30 && x < 70 && y >= 20 && y < 70) << x << ", " << y;
}

TEST_F(ControlDrawingTest, TheFirstChildIsDrawnLastSoItIsInFront) {
    TestRoot root(Width, Height);
    Filler red(&root, "Red", 10, 10, 40, ThemeColor{255, 0, 0});
    Filler green(&root, "Green", 20, 20, 40, ThemeColor{0, 255, 0});
    root.AddChild(&red);
    root.AddChild(&green);
    // Each filler paints far beyond its rectangle, so the frame shows the one drawn last.
    Clear(0.0f);
    root.Draw();
    EXPECT_TRUE(IsRed(30, 30));
    EXPECT_TRUE(IsRed(150, 150));
    green.BringToFront();
    Clear(0.0f);
    root.Draw();
    const auto p = Pixel(30, 30);
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0, 255, 0}));
}

TEST_F(ControlDrawingTest, TheHoveredControlsBorderTakesTheHighlightColour) {
    Clear(0.0f);
    TestRoot root(Width, Height);
    Control plain(&root, "Plain", 10, 10, 40, 30);
    Control hovered(&root, "Hovered", 10, 100, 40, 30);
    root.AddChild(&plain);
    root.AddChild(&hovered);
    plain.SetDrawBorder(true);
    hovered.SetDrawBorder(true);
    Control::SetHoverControl(&hovered);
    root.Draw();
    // The outline's left edge runs along x = 1 of each control, between two pixel columns.
    auto rgb = [this](int x, int y) {
        const auto p = Pixel(x, y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> border{0, 0, 250}, highlight{128, 128, 255};
    EXPECT_TRUE(rgb(10, 25) == border || rgb(11, 25) == border);
    EXPECT_TRUE(rgb(100, 25) == highlight || rgb(101, 25) == highlight);
    EXPECT_TRUE(IsBlack(25, 25));
}

TEST_F(ControlDrawingTest, TheToolTipAppearsTwoSecondsAfterTheHoverBegan) {
    TestRoot root(Width, Height);
    Control control(&root, "WithTip", 10, 10, 100, 100);
    control.SetToolTip("Tip");
    root.AddChild(&control);
    fakeNowMs = 10000;
    root.Move(30, 40);
    ASSERT_EQ(HoverControl.load(), &control);
    // Just left of the tip's first line, inside its black background.
    const int tipX = 30 + 20 - 1;
    const int tipY = 40 + 20 + TextFont->lineHeight / 2;
    struct Moment {
        int64_t ms;
        bool left, right;
        bool shown;
    };
    const Moment moments[] = {{10000, false, false, false}, {11999, false, false, false}, {12000, false, false, true},
                              {12000, true, false, false},  {12000, false, true, false},  {30000, false, false, true}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.ms);
        fakeNowMs = m.ms;
        CurrentMouseEvent.left = m.left;
        CurrentMouseEvent.right = m.right;
        Clear(0.5f);
        root.Draw();
        EXPECT_EQ(IsBlack(tipX, tipY), m.shown);
        EXPECT_FALSE(IsBlack(tipX - 2, tipY));
    }
    // Moving over the same control keeps the time, so the tip stays.
    fakeNowMs = 31000;
    CurrentMouseEvent.left = CurrentMouseEvent.right = false;
    root.Move(31, 40);
    Clear(0.5f);
    root.Draw();
    EXPECT_TRUE(IsBlack(tipX + 1, tipY));
}

// A due tip lies whole inside the window wherever the pointer is, over the forms drawn after
// its control: near the right edge it moves left, near the bottom it goes above the pointer.
TEST_F(ControlDrawingTest, ADueToolTipLiesWholeInsideTheWindowOverLaterForms) {
    const std::string tip = "A tip of some width";
    const int textWidth = TextFont->GetTextWidth(tip);
    const int lineHeight = TextFont->lineHeight;
    // Room for it right of a pointer at x = 12, none right of one 12 from the right edge.
    ASSERT_LT(12 + 20 + textWidth + 2, Width);
    ASSERT_GT(20 + textWidth + 2, 12);
    struct Case {
        const char* name;
        int x, y;
        // The tip's background: left and top.
        int left, top;
    };
    const Case cases[] = {
        {"room right and below", 12, 20, 12 + 20 - 2, 20 + 20},
        {"at the right edge", Width - 12, 20, Width - textWidth - 4, 20 + 20},
        {"at the bottom edge", 12, Height - 10, 12 + 20 - 2, Height - 10 - 2 - lineHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRoot root(Width, Height);
        // Drawn after the control (index 0 lies on top), it paints the whole window green.
        Filler later(&root, "Later", 0, 0, 4, ThemeColor{0, 200, 0});
        Control control(&root, "WithTip", 8, 8, Width - 16, Height - 16);
        control.SetToolTip(tip);
        root.AddChild(&later);
        root.AddChild(&control);
        fakeNowMs = 10000;
        root.Move(c.x, c.y);
        ASSERT_EQ(HoverControl.load(), &control);
        fakeNowMs = 12000;
        Clear(0.5f);
        root.Draw();
        int left = Width, right = -1, top = Height, bottom = -1;
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                if (!IsBlack(x, y))
                    continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        ASSERT_GE(right, 0) << "the tip is drawn over the later form";
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(right - left + 1, textWidth + 4) << "the whole line's background is in the window";
        EXPECT_EQ(bottom - top + 1, lineHeight);
        Control::SetHoverControl(nullptr);
    }
}

// Frames come for input only a short while: a hovered control whose tip is not yet due asks for
// the frame that shows it, and once shown, or without a tip, asks for none.
TEST_F(ControlDrawingTest, AToolTipNotYetDueAsksForTheFrameThatShowsIt) {
    TestRoot root(Width, Height);
    Control control(&root, "WithTip", 10, 10, 100, 100);
    root.AddChild(&control);
    fakeNowMs = 1000000000;
    root.Move(30, 40);
    TakeRedrawRequest();
    root.Draw();
    EXPECT_FALSE(TakeRedrawRequest()) << "no tip, no frame";
    control.SetToolTip("Tip");
    root.Draw();
    fakeNowMs = 1000001999;
    EXPECT_FALSE(TakeRedrawRequest());
    fakeNowMs = 1000002000;
    EXPECT_TRUE(TakeRedrawRequest());
    root.Draw();
    fakeNowMs += 10000;
    EXPECT_FALSE(TakeRedrawRequest()) << "the shown tip asks for nothing more";
}

TEST_F(ControlDrawingTest, WithoutAFontNoToolTipIsDrawn) {
    TestRoot root(Width, Height);
    Control control(&root, "WithTip", 10, 10, 100, 100);
    control.SetToolTip("Tip");
    root.AddChild(&control);
    fakeNowMs = 10000;
    root.Move(30, 40);
    fakeNowMs = 20000;
    TextFont.reset();
    Clear(0.5f);
    root.Draw();
    EXPECT_FALSE(IsBlack(30 + 19, 40 + 25));
}

TEST_F(ControlDrawingTest, TheRootRunsPostedTasksAndDrawsTheCaptureControlOnTop) {
    Clear(0.0f);
    TestRoot root(Width, Height);
    Filler front(&root, "Front", 0, 0, 60, ThemeColor{0, 255, 0});
    Filler menu(&root, "Menu", 0, 0, 60, ThemeColor{255, 0, 0});
    bool ran = false;
    MainTaskQueue().Post([&] {
        root.AddChild(&front);
        ran = true;
    });
    SetModalCaptureControl(&menu);
    GLint depthBefore = 0, depthAfter = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthBefore);
    root.Draw();
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthAfter);
    EXPECT_TRUE(ran);
    EXPECT_EQ(depthBefore, depthAfter);
    // The menu fills everything over the green front control.
    EXPECT_TRUE(IsRed(10, 10));
    EXPECT_TRUE(IsRed(150, 150));
    SetModalCaptureControl(nullptr);
}

} // namespace
