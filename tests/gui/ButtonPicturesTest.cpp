// Buttons with their pictures loaded in a real context: sizes from the loaded textures and
// the caption.
#include <algorithm>

#include "StandardControlsGL.h"
#include "gui/ArrowButtons.h"
#include "gui/ClassPicture.h"
#include "gui/PictureButton.h"

namespace {

constexpr int Width = 240;
constexpr int Height = 120;

class ButtonPicturesTest : public StandardControlsGLTest {
  protected:
    void SetUp() override { OpenGuiWindow(Width, Height); }
};

TEST_F(ButtonPicturesTest, PictureButtonsMeasureFromPictureAndCaption) {
    const std::string longCaption = "A caption wider than its picture";
    // Picture 177 loads and 9999 does not, so captions with and without text meet both a real and
    // an empty picture. The second caption repeats longCaption.
    const struct {
        const char* caption;
        uint16_t rest;
    } cases[] = {{"Go", 177}, {"A caption wider than its picture", 177}, {"", 177}, {"Missing", 9999}, {"", 9999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        SCOPED_TRACE(c.rest);
        PictureButton button(nullptr, "P", 0, 0, 0, 0, c.rest, 178, c.caption);
        const Texture& rest = button.GetRestPicture();
        if (c.rest == 177) {
            ASSERT_NE(rest.name, 0u);
            ASSERT_GT(rest.width, 0);
        } else {
            EXPECT_EQ(rest.name, 0u);
            EXPECT_EQ(rest.width, 0);
        }
        const int32_t textWidth = TextFont->GetTextWidth(c.caption);
        // The paddings count even without a caption (they are all a missing picture leaves).
        EXPECT_EQ(button.GetWidth(), std::max(textWidth + 4, rest.width));
        // A caption adds one text line and 6 to the picture's height. Without one the height is
        // the picture's alone, which is 0 when the picture is missing.
        if (std::string(c.caption).empty()) {
            EXPECT_EQ(button.GetHeight(), rest.height);
            EXPECT_FALSE(button.IsCaptioned());
        } else {
            EXPECT_EQ(button.GetHeight(), rest.height + TextFont->lineHeight + 6);
            EXPECT_EQ(button.GetAlignment(), 0x12u);
        }
        // Drawing an empty picture draws nothing of it and does not fail.
        TestRoot root(Width, Height);
        root.AddChild(&button);
        root.Draw();
        // The root is declared after the button and so is destroyed first. The button is taken out
        // while both still exist.
        root.RemoveChild(&button);
    }
    // Guards the table above: the long caption must really be wider than the picture, or the text
    // side of the width rule would go untested with a loaded picture.
    EXPECT_GT(TextFont->GetTextWidth(longCaption) + 4,
              PictureButton(nullptr, "P", 0, 0, 0, 0, 177, 178, "").GetRestPicture().width);
}

TEST_F(ButtonPicturesTest, ArrowButtonsTakeTheirPicturesSize) {
    UpButton up(nullptr, "Up", 0, 0, 0, 0);
    DownButton down(nullptr, "Down", 0, 0, 0, 0);
    ASSERT_NE(UpButton::Picture().Get().name, 0u);
    ASSERT_NE(DownButton::Picture().Get().name, 0u);
    EXPECT_EQ(up.GetWidth(), UpButton::Picture().Width());
    EXPECT_EQ(up.GetHeight(), UpButton::Picture().Height());
    EXPECT_EQ(down.GetWidth(), DownButton::Picture().Width());
    EXPECT_EQ(down.GetHeight(), DownButton::Picture().Height());
    // Each dimension falls back by itself: the given width of 30 stays, while the height of 0 is
    // replaced by the picture's.
    UpButton sized(nullptr, "Up", 0, 0, 30, 0);
    EXPECT_EQ(sized.GetWidth(), 30);
    EXPECT_EQ(sized.GetHeight(), UpButton::Picture().Height());
    // The arrow is drawn over the button in the text colour, nowhere else.
    TestRoot root(Width, Height);
    UpButton drawn(&root, "Drawn", 10, 10, 32, 32);
    root.AddChild(&drawn);
    root.Draw();
    // Counts pixels whose first or third component is above 0. A 32 by 32 button at 10, 10 covers
    // 10 to 41 in both directions, so each of them must lie there.
    int lit = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (Pixel(x, y)[0] > 0 || Pixel(x, y)[2] > 0) {
                EXPECT_TRUE(x >= 10 && x < 42 && y >= 10 && y < 42) << x << ", " << y;
                ++lit;
            }
    // Without a lower bound, an arrow that was not drawn at all would pass the position check.
    EXPECT_GT(lit, 100);
}

TEST_F(ButtonPicturesTest, AButtonsFaceShowsPressedAndDisabled) {
    const struct {
        const char* name;
        bool press;
        bool disabled;
        // The expected grey of the face, used for all three colour components.
        int fill;
    } cases[] = {{"raised", false, false, 51}, {"pressed", true, false, 86}, {"disabled", false, true, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh GUI state and a cleared window, so neither the last face nor
        // a press carries over.
        ResetGuiState(Width, Height);
        ClearTo(0);
        TestRoot root(Width, Height);
        Button button(&root, "OK", 10, 10, "OK");
        root.AddChild(&button);
        if (c.disabled)
            button.Disable();
        // The button stays held while it is drawn and sampled. The release comes after the checks,
        // while the button still exists.
        if (c.press)
            root.Press(15, 15);
        root.Draw();
        // Left of the centred caption, inside the edges.
        EXPECT_TRUE(IsColor(14, 10 + button.GetHeight() / 2, c.fill, c.fill, c.fill));
        // Two pixels left of the button's edge at x 10, where the background must be untouched.
        EXPECT_TRUE(IsColor(8, 12, 0, 0, 0));
        if (c.press)
            root.Release(15, 15);
    }
}

} // namespace
