/*
 * A button that takes missing dimensions from its picture and caption when it is built, and picks
 * one of its two pictures each time it draws.
 */
#include "gui/PictureButton.h"

#include <algorithm>

#include "gui/Font.h"

PictureButton::PictureButton(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height, uint16_t restPicture, uint16_t pressedPicture, const std::string& text)
    : Button(parent, name, top, left, text) {
    rest_.LoadFromResource(restPicture);
    pressed_.LoadFromResource(pressedPicture);
    const int32_t textWidth = TextFont ? TextFont->GetTextWidth(text) : 0;
    const int32_t lineHeight = TextFont ? TextFont->lineHeight : 0;
    // The wider of caption and picture wins: text 40 with paddings of 5 and 5 beats a picture of
    // 32 and gives 50. Without a font the text counts as 0.
    if (width == 0)
        width = std::max(textWidth + paddings_.left + paddings_.right, rest_.width);
    if (height == 0)
        height = rest_.height + (text.empty() ? 0 : lineHeight + 6);
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    if (!text.empty()) {
        captioned_ = true;
        alignment_ = CaptionCentre | CaptionBottom;
    }
}

PictureButton::~PictureButton() {
    rest_.Release();
    pressed_.Release();
}

void PictureButton::DrawContent() {
    // The face and caption come first so that the picture is drawn over them.
    if (captioned_)
        Button::DrawContent();
    const Texture& picture = LooksPressed(*this) ? pressed_ : rest_;
    // The picture keeps its own size here: 32 wide in a button of 50, it starts at 25 - 16 = 9.
    if (!GetText().empty())
        picture.Draw(width_ / 2 - picture.width / 2, paddings_.top, picture.width, picture.height, GuiTheme.guiAlpha);
    else
        picture.Draw(0, 0, width_, height_, GuiTheme.guiAlpha);
}
