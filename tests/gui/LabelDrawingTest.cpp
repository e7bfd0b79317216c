// Labels drawn with the real GUI font and read back.
#include "StandardControlsGL.h"
#include "gui/Label.h"

namespace {

constexpr int Width = 240;
constexpr int Height = 120;

class LabelDrawingTest : public StandardControlsGLTest {
  protected:
    void SetUp() override { OpenGuiWindow(Width, Height); }
    // Pixels of the rectangle brighter than the disabled background: the text.
    int BrightPixels(int left, int top, int width, int height) const {
        // The disabled background is 24 and the surroundings are 0, so a red value above 100 can
        // come from neither.
        int count = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                count += Pixel(x, y)[0] > 100 ? 1 : 0;
        return count;
    }
};

TEST_F(LabelDrawingTest, ADisabledLabelShowsItsTextOnTheDarkBackground) {
    TestRoot root(Width, Height);
    Label label(&root, "Caption", 20, 10, 150, "Disabled", LabelAlignLeft);
    root.AddChild(&label);
    label.Disable();
    root.Draw();
    const int32_t height = label.GetHeight();
    ASSERT_EQ(height, TextFont->lineHeight);
    // The corners and the area right of the text hold the background colour.
    const int textEnd = 10 + 4 + TextFont->GetTextWidth("Disabled");
    // The label has top 20, left 10 and width 150, so its columns run from 10 to 159 and both 159
    // points lie on its last column.
    for (const auto& [x, y] :
         {std::pair{10, 20}, std::pair{159, 20}, std::pair{159, 20 + height - 1}, std::pair{textEnd + 5, 25}}) {
        EXPECT_TRUE(IsColor(x, y, 24, 24, 24)) << x << ", " << y;
    }
    // Just outside the label, to its left and below it, the window must still be black.
    EXPECT_TRUE(IsColor(5, 25, 0, 0, 0));
    EXPECT_TRUE(IsColor(100, 20 + height + 2, 0, 0, 0));
    EXPECT_GT(BrightPixels(10, 20, textEnd - 10, height), 20);
}

TEST_F(LabelDrawingTest, AlignedTextStartsWhereThePlacementSays) {
    const struct {
        int32_t alignment;
        const char* name;
    } cases[] = {{LabelAlignLeft, "left"}, {LabelAlignCentre, "centre"}, {LabelAlignRight, "right"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Text left by the previous alignment would be counted as ink outside the run.
        ClearTo(0);
        TestRoot root(Width, Height);
        Label label(&root, "L", 10, 0, 200, "IIII", c.alignment);
        root.AddChild(&label);
        root.Draw();
        // The expected place comes from the placement function itself, whose numbers LabelTest
        // checks. The label has left 0, so a placement's x is also the window's x.
        const std::vector<TextPlacement> at =
            PlaceLabelLines(c.alignment, 200, LabelMargins(), TextFont->lineHeight, {TextFont->GetTextWidth("IIII")});
        ASSERT_EQ(at.size(), 1u);
        const int textWidth = TextFont->GetTextWidth("IIII");
        // Ink lies within the placed run (a pixel of slack for antialiasing) and nowhere else.
        int inside = 0;
        int outside = 0;
        for (int y = 10; y < 10 + label.GetHeight(); ++y) {
            for (int x = 0; x < Width; ++x) {
                // Values up to 60 count as background or faint antialiasing, not as ink.
                if (Pixel(x, y)[0] <= 60)
                    continue;
                if (x >= at[0].x - 1 && x <= at[0].x + textWidth + 1)
                    ++inside;
                else
                    ++outside;
            }
        }
        // Without a minimum of ink inside, a label that drew nothing would pass the check for
        // stray pixels.
        EXPECT_GT(inside, 4);
        EXPECT_EQ(outside, 0);
    }
}

} // namespace
