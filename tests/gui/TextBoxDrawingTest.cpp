// Text, password and drop-down boxes drawn with the real fonts and read back.
#include <memory>

#include "StandardControlsGL.h"
#include "gui/DropDownBox.h"
#include "gui/GuiClock.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 200;

// Kept at namespace scope because the clock is installed as a plain function pointer, which cannot
// carry state. A test sets it before installing FakeClock.
int64_t fakeMilliseconds = 0;
int64_t FakeClock() {
    return fakeMilliseconds;
}

class TextBoxDrawingTest : public StandardControlsGLTest {
  protected:
    void SetUp() override { OpenGuiWindow(Width, Height); }
    void TearDown() override {
        // The clock and FixedFont are shared by the whole process. Left in place, the fake clock
        // would stand still for the tests that follow.
        SetGuiClock(nullptr);
        FixedFont.reset();
        StandardControlsGLTest::TearDown();
    }

    // The brightest pixel of the rectangle (sum of the channels).
    std::array<int, 4> Brightest(int left, int top, int width, int height) const {
        // Starts at black, so an all-black or empty rectangle returns zeros. Among equally bright
        // pixels the first one found is kept.
        std::array<int, 4> best{};
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                const auto p = Pixel(x, y);
                if (p[0] + p[1] + p[2] > best[0] + best[1] + best[2])
                    best = p;
            }
        }
        return best;
    }
    // Pixels of the rectangle brighter than the box background: ink of text.
    int InkPixels(int left, int top, int width, int height, int threshold = 150) const {
        // Compares the red channel alone, so at the default threshold of 150 text in light blue
        // (red 128) is not counted as ink.
        int count = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                count += Pixel(x, y)[0] > threshold ? 1 : 0;
        return count;
    }
};

TEST_F(TextBoxDrawingTest, OneLineSelectionIsDrawnInTheHighlightColour) {
    TestRoot root(Width, Height);
    TextBox box(&root, "Box", 10, 10, 280, false, false, 0);
    root.AddChild(&box);
    box.SetText("IIIIIIIIIIII");
    // Caret 6 and anchor 0 select the first six of twelve letters, leaving the other half in the
    // normal colour for comparison.
    box.SetCaretAndAnchor(6, 0);
    root.Draw();
    const int lineHeight = TextFont->lineHeight;
    // Box left 10 plus the left padding of 4, then the width of the six selected letters.
    const int selectedEnd = 10 + 4 + TextFont->GetPrefixWidth("IIIIIIIIIIII", 6);
    const int textEnd = 10 + 4 + TextFont->GetTextWidth("IIIIIIIIIIII");
    // The two rectangles stop short of the boundary by a pixel on either side, so smoothed edges
    // of the neighbouring letter do not mix the colours.
    const auto selected = Brightest(10 + 4, 10, selectedEnd - 14 - 1, lineHeight);
    const auto plain = Brightest(selectedEnd + 1, 10, textEnd - selectedEnd - 1, lineHeight);
    // Light blue (128, 128, 255) against white.
    EXPECT_GT(selected[2] - selected[0], 60) << selected[0] << " " << selected[1] << " " << selected[2];
    // White text has about equal red and blue even where smoothing darkens it, while the selection
    // keeps far more blue.
    EXPECT_LT(std::abs(plain[2] - plain[0]), 30) << plain[0] << " " << plain[1] << " " << plain[2];
    EXPECT_GT(plain[0], 150);
}

TEST_F(TextBoxDrawingTest, MultiLineTextIsShiftedByTheScrollOffsets) {
    TestRoot root(Width, Height);
    const int lineHeight = TextFont->lineHeight;
    TextBox box(&root, "Box", 10, 10, 200, true, false, 0);
    // Three of the ten lines fit, so the vertical slider has a range of seven lines.
    box.SetHeight(3 * lineHeight);
    root.AddChild(&box);
    Slider vertical(nullptr, "V", 0, 0, 10, 100, false);
    Slider horizontal(nullptr, "H", 0, 0, 100, 10, true);
    box.SetScrollSliders(&vertical, &horizontal);
    // Ink on the first and the last of ten lines; the first line is long.
    box.SetText("IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII\n\n\n\n\n\n\n\n\nIIII");
    box.SetCaretAndAnchor(-1, -1);
    vertical.SetPosition(0.0f);
    horizontal.SetPosition(0.0f);
    root.Draw();
    EXPECT_GT(InkPixels(14, 10, 30, lineHeight), 10);
    // Lines two and three are empty. The rectangle keeps 2 pixels away from its upper and lower
    // edge, so overhang from the first line is not counted.
    EXPECT_EQ(InkPixels(14, 10 + lineHeight + 2, 190, 2 * lineHeight - 4), 0);

    ClearTo(0);
    vertical.SetPosition(1.0f);
    root.Draw();
    // Ten lines scrolled to the end: the last line sits at the bottom of the box.
    EXPECT_EQ(InkPixels(14, 10, 190, lineHeight), 0);
    // The last line takes the third and lowest row of the box, two line heights below its top.
    EXPECT_GT(InkPixels(14, 10 + 2 * lineHeight, 30, lineHeight), 5);

    ClearTo(0);
    vertical.SetPosition(0.0f);
    horizontal.SetPosition(1.0f);
    root.Draw();
    // The long line scrolled left: its end stays inside the box's right padding.
    const int widest = box.GetWidestLine();
    // With the offset of 4 + 4 + widest - 200 checked below, this comes to 206: the box's right
    // edge at 210 less the padding of 4.
    const int end = 10 + 4 + widest - box.HorizontalOffset();
    EXPECT_EQ(box.HorizontalOffset(), 4 + 4 + widest - 200);
    EXPECT_GT(InkPixels(end - 20, 10, 18, lineHeight), 5);
    // Covers the two columns 208 and 209, inside the padding, where the text must not reach.
    EXPECT_EQ(InkPixels(end + 2, 10, 10 + 200 - end - 2, lineHeight), 0);
}

TEST_F(TextBoxDrawingTest, DisabledBoxUsesTheDisabledColours) {
    TestRoot root(Width, Height);
    TextBox box(&root, "Box", 10, 10, 200, false, false, 0);
    root.AddChild(&box);
    box.SetText("IIIIIIII");
    box.Disable();
    root.Draw();
    const int lineHeight = TextFont->lineHeight;
    // The point lies to the right of the eight letters, so it reads the disabled background and no
    // ink.
    EXPECT_TRUE(IsColor(150, 10 + lineHeight / 2, 24, 24, 24));
    const auto ink = Brightest(14, 10, TextFont->GetTextWidth("IIIIIIII"), lineHeight);
    // Disabled text is grey, about half as bright as normal text; the lower limit of 60 makes sure
    // that something was drawn at all.
    EXPECT_LE(ink[0], 129);
    EXPECT_GT(ink[0], 60);
    EXPECT_LE(std::abs(ink[2] - ink[0]), 1);
}

TEST_F(TextBoxDrawingTest, PasswordBoxDrawsOneAsteriskCellPerCharacter) {
    // OpenGuiWindow loads TextFont alone, but the mask is drawn in FixedFont, so it is loaded here
    // and released in TearDown.
    FixedFont = std::make_shared<Font>();
    ASSERT_TRUE(FixedFont->Load(9, "Consolas^Courier New^Courier^Terminal^System", 8, 2));
    const int cell = FixedFont->Advance('*');
    ASSERT_GT(cell, 2);
    struct Case {
        int32_t width;
        bool wholeMask;
    };
    // Eleven cells fit in a box 200 wide but not in one of 50, which gives one left-aligned and
    // one right-aligned mask.
    for (const Case& c : {Case{200, true}, Case{50, false}}) {
        ClearTo(0);
        TestRoot root(Width, Height);
        PasswordBox box(&root, "Password", 10, 10, c.width);
        root.AddChild(&box);
        box.SetText("abcdefghijk");
        root.Draw();
        const int maskWidth = FixedFont->GetTextWidth(std::string(11, '*'));
        const int start = 10 + box.MaskLeft();
        // Ink columns grouped into runs, one per asterisk; none outside the box.
        int runs = 0;
        bool inRun = false;
        int lastInk = -1;
        for (int x = 10; x < 10 + c.width; ++x) {
            // A column counts as ink if any pixel in the box's height passes 120. A run begins at
            // an ink column after an empty one, so the gaps between asterisks separate the runs.
            const bool ink = InkPixels(x, 10, 1, box.GetHeight(), 120) > 0;
            if (ink && !inRun)
                ++runs;
            if (ink)
                lastInk = x;
            inRun = ink;
        }
        EXPECT_EQ(InkPixels(10 + c.width + 2, 10, 20, box.GetHeight(), 120), 0);
        if (c.wholeMask) {
            EXPECT_EQ(start, 10 + 4);
            EXPECT_EQ(runs, 11);
        } else {
            // The right end is held inside the box and the start moves out to the left. A mask 77
            // wide would start at 10 + 50 - 4 - 4 - 77 = -25.
            EXPECT_EQ(start, 10 + c.width - 4 - 4 - maskWidth);
            EXPECT_LT(runs, 11);
            EXPECT_GE(runs, 3);
        }
        // The mask's right end is visible.
        EXPECT_GE(lastInk, start + maskWidth - cell);
        EXPECT_LE(lastInk, start + maskWidth);
    }
}

TEST_F(TextBoxDrawingTest, DropDownToolTipAppearsAfterTwoWholeSeconds) {
    fakeMilliseconds = 100000;
    // The fake clock is in place before the box is made and hovered, so the hover time counts from
    // 100000.
    SetGuiClock(&FakeClock);
    TestRoot root(Width, Height);
    DropDownBox box(&root, "Choice", 10, 10, 60);
    root.AddChild(&box);
    DropDownItem item("CT", "CT");
    item.toolTip = "Computed tomography";
    box.AddItem(item);
    box.AddItem(DropDownItem("MR", "MR"));
    const int lineHeight = TextFont->lineHeight;
    root.Click(20, 15);
    ASSERT_TRUE(box.IsOpen());
    // One line height plus 4 below the box's top is inside the first row of the open list, the one
    // that has the tool tip.
    root.Move(20, 10 + lineHeight + 4);
    ASSERT_EQ(box.GetHoveredRow(), 0);
    // The tip starts at the pointer and runs past the box's right edge.
    const int tipTop = 10 + lineHeight + 4 + lineHeight + 5;
    // After 1500 ms the tip is still hidden; at exactly 2000 ms it shows, so the limit itself is
    // included.
    for (const auto& [milliseconds, shown] : {std::pair{101500, false}, std::pair{102000, true}}) {
        fakeMilliseconds = milliseconds;
        ClearTo(0);
        root.Update();
        root.Draw();
        // The box ends at x 70, so ink from x 75 on can come from the tip and not from the list.
        EXPECT_EQ(InkPixels(75, tipTop, 60, lineHeight) > 5, shown) << milliseconds;
    }
}

} // namespace
