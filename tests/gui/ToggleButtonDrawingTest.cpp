// A toggle button drawn in a real context: its caption turns green while checked.
#include "StandardControlsGL.h"
#include "gui/ToggleButton.h"

namespace {

constexpr int Width = 240;
constexpr int Height = 120;

class ToggleButtonDrawingTest : public StandardControlsGLTest {
  protected:
    void SetUp() override { OpenGuiWindow(Width, Height); }
    // Pixels of the rectangle that only a green caption can give.
    int GreenPixels(int left, int top, int width, int height) const {
        int count = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) {
                const auto p = Pixel(x, y);
                count += (p[1] >= 200 && p[0] <= 40 && p[2] <= 40) ? 1 : 0;
            }
        return count;
    }
};

TEST_F(ToggleButtonDrawingTest, ACheckedToggleButtonHasAGreenCaption) {
    TestRoot root(Width, Height);
    ToggleButton toggle(&root, "Toggle", 10, 10, "WWWW");
    root.AddChild(&toggle);
    root.Draw();
    EXPECT_EQ(GreenPixels(10, 10, toggle.GetWidth(), toggle.GetHeight()), 0);
    root.Click(20, 15);
    root.Move(200, 100);
    ASSERT_TRUE(toggle.IsChecked());
    ClearTo(0);
    root.Draw();
    EXPECT_GT(GreenPixels(10, 10, toggle.GetWidth(), toggle.GetHeight()), 3);
    // The pressed face fills the rest.
    EXPECT_TRUE(IsColor(11 + 2, 10 + toggle.GetHeight() - 3, 86, 86, 86));
}

} // namespace
