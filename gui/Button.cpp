/*
 * Draws a bevel with a caption and turns a mouse release into a click signal. The drag handlers
 * pass a release over the button to the click handlers, so a left drag meets the same disabled and
 * hit tests as a click. The size follows the caption through SetText, which the constructor calls
 * too, and the measuring methods report it unchanged.
 */
#include "gui/Button.h"

#include <GL/glew.h>

#include "gui/Font.h"

namespace {

// Without a font a new button is 0 by 0, and SetText then stores the caption without widening it.
int32_t LineHeight() {
    return TextFont ? TextFont->lineHeight : 0;
}

} // namespace

Button::Button(Control* parent, const std::string& name, int32_t top, int32_t left, const std::string& text)
    : Control(parent, name, top, left, 4 * LineHeight(), LineHeight()), textColor_{GuiTheme.text.red,
                                                                                   GuiTheme.text.green,
                                                                                   GuiTheme.text.blue, 255} {
    // Named in full because a derived class's SetText is not reached during construction.
    Button::SetText(text);
}

Button::~Button() {
    *alive_ = false;
    clicked_.disconnect_all_slots();
}

void Button::DrawRaisedFace() {
    DrawRaisedButtonFace(width_, height_, IsDisabled());
}

void Button::DrawPressedFace() {
    DrawPressedButtonFace(width_, height_, IsDisabled());
}

void Button::SetText(const std::string& text) {
    Control::SetText(text);
    if (!TextFont)
        return;
    // With a line height of 16 the button starts 64 wide: a caption of 55 leaves it so, one of 56
    // widens it to 72.
    const int32_t textWidth = TextFont->GetTextWidth(text);
    // A caption at least 4 line heights less half a line height wide widens the button.
    if (width_ <= textWidth + TextFont->lineHeight / 2)
        SetWidth(textWidth + TextFont->lineHeight);
}

void Button::SetPadding(int32_t top, int32_t left, int32_t right, int32_t bottom) {
    paddings_ = Paddings{top, left, right, bottom};
}

void Button::DrawContent() {
    glPushMatrix();
    if (LooksPressed(*this))
        DrawPressedFace();
    else
        DrawRaisedFace();
    const std::string caption = GetText();
    if (!caption.empty() && TextFont) {
        const ColorRGBA color =
            ButtonCaptionColor(HoverControl.load() == this, IsDisabled(), highlightColor_, textColor_);
        const TextPlacement at =
            PlaceCaption(alignment_, width_, height_, TextFont->GetTextWidth(caption), TextFont->lineHeight, paddings_);
        // The alpha is the theme's; that of the chosen caption colour is dropped.
        glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
        TextFont->DrawText(caption, at.x, at.y);
    }
    glPopMatrix();
}

void Button::OnLeftClick(MouseEventArgs& event) {
    if (IsDisabled() || event.handled || !IsHit(*this, event))
        return;
    // Cleared before the signal, so a slot that focuses another control is not overruled.
    SetFocus(nullptr);
    // The local copy keeps the flag readable after a slot has deleted the button and its members.
    const std::shared_ptr<bool> alive = alive_;
    clicked_(this);
    // A slot that deleted the button (closing its form) leaves nobody to tell the parent.
    if (*alive && parent_)
        parent_->EventOccured(this);
    event.handled = true;
}

void Button::OnRightClick(MouseEventArgs& event) {
    OpenContextMenuOnRightClick(*this, event);
}

// While event.left is set the drag is still going on; only its release becomes a click.
void Button::OnLeftDrag(MouseEventArgs& event) {
    if (!event.handled && !event.left && Contains(event))
        OnLeftClick(event);
}

void Button::OnRightDrag(MouseEventArgs& event) {
    if (!event.handled && !event.right && Contains(event))
        OnRightClick(event);
}

int32_t Button::MeasureWidth(int32_t) {
    return width_;
}

int32_t Button::GetFixedWidth() {
    return width_;
}

int32_t Button::MeasureHeight(int32_t) {
    return height_;
}

int32_t Button::GetFixedHeight() {
    return height_;
}
