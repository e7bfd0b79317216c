// Progress bars drawn and read back: the determinate fill and the wrapped moving block.
#include "StandardControlsGL.h"
#include "gui/ProgressBarForm.h"

namespace {

constexpr int Width = 400;
constexpr int Height = 200;

class ProgressBarDrawingTest : public StandardControlsGLTest {
  protected:
    void SetUp() override { OpenGuiWindow(Width, Height); }

    // Whether the bar's pixel at that fraction of its width has the border colour (else the
    // text colour, white).
    bool Filled(ProgressBarForm& form, double fraction) const {
        ProgressBarControl& bar = *form.GetBar();
        const int x = form.GetLeft() + bar.GetLeft() + static_cast<int>(bar.GetWidth() * fraction);
        const int y = form.GetTop() + bar.GetTop() + TextFont->lineHeight / 2;
        if (IsColor(x, y, 0, 0, 250))
            return true;
        EXPECT_TRUE(IsColor(x, y, 255, 255, 255)) << fraction;
        return false;
    }
};

TEST_F(ProgressBarDrawingTest, DeterminateBarFillsItsShareInTheBorderColour) {
    TestRoot root(Width, Height);
    ProgressBarForm form(&root, "Progress", 20, 20);
    form.Open(10);
    for (int i = 0; i < 4; ++i)
        form.GetBar()->Increment();
    root.Draw();
    EXPECT_TRUE(Filled(form, 0.02));
    EXPECT_TRUE(Filled(form, 0.38));
    EXPECT_FALSE(Filled(form, 0.42));
    EXPECT_FALSE(Filled(form, 0.95));
}

TEST_F(ProgressBarDrawingTest, BlockPastThreeQuartersWrapsIntoTwoQuads) {
    TestRoot root(Width, Height);
    ProgressBarForm form(&root, "Progress", 20, 20);
    form.Open(0);
    for (int i = 0; i < 80; ++i)
        form.GetBar()->Increment();
    root.Draw();
    EXPECT_TRUE(Filled(form, 0.02));
    EXPECT_FALSE(Filled(form, 0.07));
    EXPECT_FALSE(Filled(form, 0.5));
    EXPECT_FALSE(Filled(form, 0.78));
    EXPECT_TRUE(Filled(form, 0.82));
    EXPECT_TRUE(Filled(form, 0.98));
}

} // namespace
