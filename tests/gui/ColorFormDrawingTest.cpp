// The colour picker drawn on a real context: the wheel's drawn colours match what a click there
// picks, and the form is opaque whatever the GUI alpha.
#include <cmath>
#include <numbers>

#include "StandardControlsGL.h"
#include "foundation/TaskQueue.h"
#include "gui/ColorExample.h"
#include "gui/ColorForm.h"
#include "gui/ColorKey.h"

namespace {

// Draws the form through a root in a real window, reads pixels back and compares them with the
// bound colour or with a swatch's exact colour. Points in the window are the form's left and top
// plus the child's, as a child is placed relative to its parent.
constexpr int Width = 800;
constexpr int Height = 700;

class ColorFormDrawingTest : public StandardControlsGLTest {
  protected:
    void SetUp() override {
        OpenGuiWindow(Width, Height);
        root = std::make_unique<TestRoot>(Width, Height);
        form = std::make_unique<ColorForm>(root.get(), "ColorForm", 10, 10);
    }
    // The form goes before the root it was given as parent, and queued tasks run before the base
    // class tears down.
    void TearDown() override {
        form.reset();
        root.reset();
        MainTaskQueue().RunAll();
        StandardControlsGLTest::TearDown();
    }
    void Frame(float grey) {
        ClearTo(grey);
        root->Draw();
    }

    std::unique_ptr<TestRoot> root;
    std::unique_ptr<ColorForm> form;
};

TEST_F(ColorFormDrawingTest, ColourPickedAtTheRimIsTheColourDrawnThere) {
    ColorRGBA bound{255, 255, 255, 255};
    form->Open(&bound, nullptr, nullptr);
    ColorKey* wheel = form->GetWheel();
    const double r = wheel->GetRadius();
    const double cx = form->GetLeft() + wheel->GetLeft() + r;
    const double cy = form->GetTop() + wheel->GetTop() + r;
    for (int degrees : {0, 120, 240}) {
        SCOPED_TRACE(degrees);
        const double a = degrees * std::numbers::pi / 180.0;
        const int x = static_cast<int>(std::lround(cx + (r - 6) * std::cos(a)));
        // y is subtracted because rows grow downward while the angle runs counter-clockwise: at
        // 120 degrees the point lies left of the centre and above it.
        const int y = static_cast<int>(std::lround(cy - (r - 6) * std::sin(a)));
        Frame(0.0f);
        const std::array<int, 4> drawn = Pixel(x, y);
        root->Click(x, y);
        EXPECT_NEAR(bound.red, drawn[0], 3);
        EXPECT_NEAR(bound.green, drawn[1], 3);
        EXPECT_NEAR(bound.blue, drawn[2], 3);
        // Two dark colours would also match each other, so one component has to be bright at each
        // of the three hues.
        EXPECT_GT(std::max({drawn[0], drawn[1], drawn[2]}), 200);
    }
}

TEST_F(ColorFormDrawingTest, DrawnOpaqueAtAnyGuiAlphaWhichIsRestored) {
    form->Open(nullptr, nullptr, nullptr);
    GuiTheme.guiAlpha = 100;
    // Were the swatch blended, this grey background would show up in its green and blue.
    Frame(0.5f);
    EXPECT_EQ(GuiTheme.guiAlpha, 100);
    ColorExample* red = form->GetSwatches()[0];
    const int x = form->GetLeft() + red->GetLeft() + red->GetWidth() / 2;
    const int y = form->GetTop() + red->GetTop() + red->GetHeight() / 2;
    EXPECT_TRUE(IsColor(x, y, 255, 0, 0)) << Pixel(x, y)[0] << "," << Pixel(x, y)[1] << "," << Pixel(x, y)[2];
}

} // namespace
