/*
 * Draws check boxes as push buttons, with either a face and caption or a pair of pictures. The
 * state comes from CheckBox: LooksChecked picks the pressed or raised face, or the matching
 * picture, on every draw. PictureToggleButton reuses the base drawing for its face and caption
 * only when it was built with a text, then lays its picture on top.
 */
#include "gui/ToggleButton.h"

#include <GL/glew.h>

#include <algorithm>

#include "gui/Font.h"

namespace {

int32_t LineHeight() {
    return TextFont ? TextFont->lineHeight : 0;
}

} // namespace

ToggleButton::ToggleButton(Control* parent, const std::string& name, int32_t top, int32_t left, const std::string& text)
    : CheckBox(parent, name, top, left, nullptr, false, true) {
    width_ = std::max(4 * LineHeight(), 0);
    height_ = std::max(LineHeight(), 0);
    SetText(text);
    // As a button: a caption that would not fit widens it rather than being cut.
    if (TextFont) {
        const int32_t textWidth = TextFont->GetTextWidth(text);
        // With a line height of 20 the button starts 80 wide: a 69 wide caption fits (80 > 79),
        // while one of 70 widens it to 90.
        if (width_ <= textWidth + TextFont->lineHeight / 2)
            SetWidth(textWidth + TextFont->lineHeight);
    }
}

void ToggleButton::DrawRaisedFace() {
    DrawRaisedButtonFace(width_, height_, IsDisabled());
}

void ToggleButton::DrawPressedFace() {
    DrawPressedButtonFace(width_, height_, IsDisabled());
}

ColorRGBA ToggleButton::CaptionColor() {
    return ToggleCaptionColor(HoverControl.load() == this, IsDisabled(), IsChecked(), highlightColor_, textColor_);
}

void ToggleButton::DrawContent() {
    // The faces are virtual, so a derived class can replace them and keep the caption drawing
    // below.
    if (LooksChecked())
        DrawPressedFace();
    else
        DrawRaisedFace();
    const std::string caption = GetText();
    if (caption.empty() || !TextFont)
        return;
    const ColorRGBA color = CaptionColor();
    const TextPlacement at =
        PlaceCaption(alignment_, width_, height_, TextFont->GetTextWidth(caption), TextFont->lineHeight, paddings_);
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
    TextFont->DrawText(caption, at.x, at.y);
}

PictureToggleButton::PictureToggleButton(Control* parent, const std::string& name, int32_t top, int32_t left,
                                         int32_t width, int32_t height, uint16_t restPicture, uint16_t checkedPicture,
                                         const std::string& text)
    : ToggleButton(parent, name, top, left, text) {
    rest_.LoadFromResource(restPicture);
    checked_.LoadFromResource(checkedPicture);
    const int32_t textWidth = TextFont ? TextFont->GetTextWidth(text) : 0;
    // The pictures must be loaded by now, since a size of 0 is taken from the rest picture. This
    // also replaces the size the base constructor chose.
    if (width == 0)
        width = std::max(textWidth + paddings_.left + paddings_.right, rest_.width);
    // A captioned button gets room for one text line plus 6: a 32 high picture with a line height
    // of 14 gives 52.
    if (height == 0)
        height = rest_.height + (text.empty() ? 0 : LineHeight() + 6);
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    if (!text.empty()) {
        captioned_ = true;
        alignment_ = CaptionCentre | CaptionBottom;
    }
}

// Texture has no destructor that frees its GL name, so both are released by hand.
PictureToggleButton::~PictureToggleButton() {
    rest_.Release();
    checked_.Release();
}

void PictureToggleButton::DrawContent() {
    if (captioned_)
        ToggleButton::DrawContent();
    const Texture& picture = LooksChecked() ? checked_ : rest_;
    // With a caption the picture keeps its own size, centred across: 32 wide on a 100 wide button
    // starts at 34. Without one it is stretched over the whole button.
    if (!GetText().empty())
        picture.Draw(width_ / 2 - picture.width / 2, paddings_.top, picture.width, picture.height, GuiTheme.guiAlpha);
    else
        picture.Draw(0, 0, width_, height_, GuiTheme.guiAlpha);
}
