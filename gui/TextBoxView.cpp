// TextBox's scrolling, mouse handling and drawing.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gui/ClassPicture.h"
#include "gui/ControlLook.h"
#include "gui/Font.h"
#include "gui/Projection.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "platform/Cursors.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

namespace {

// Shared by TextBox and PasswordBox. Each DrawContent calls LoadIfNeeded before Get, so the
// picture is first loaded while drawing.
ClassPicture textBoxBackground(132);

// Turns a slider position (a fraction) into whole pixels: 0.5 of a range of 301 gives 150.
// Positions below 0.01 count as the start, and a negative range, meaning that the content fits,
// also gives 0. The product is taken in double because a float cannot hold every pixel of a long
// text.
int32_t ScrollOffset(Slider* slider, int64_t range) {
    if (!slider)
        return 0;
    const float position = slider->RefreshedPosition();
    if (position < 0.01f)
        return 0;
    const auto offset = static_cast<int64_t>(std::floor(static_cast<double>(position) * static_cast<double>(range)));
    return offset < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX));
}

} // namespace

// The range is what does not fit in the box: paddings of 4 and 4, a widest line of 500 and a width
// of 300 leave 208, so position 0.5 scrolls by 104.
int32_t TextBox::HorizontalOffset() {
    ScopedLock lock(Screen);
    return ScrollOffset(horizontalSlider_,
                        static_cast<int64_t>(leftPadding_) + rightPadding_ + widestLine_ - width_.load());
}

// 100 lines of 16 pixels in a box 400 high leave a range of 1200. OnMouseWheel divides by this
// same range, so change both together.
int32_t TextBox::VerticalOffset() {
    ScopedLock lock(Screen);
    return ScrollOffset(verticalSlider_,
                        static_cast<int64_t>(lines_.size()) * LineHeight() - static_cast<int64_t>(height_.load()));
}

// Reverses the shift that DrawContent applies to multi-line text: the scroll offset is added, then
// the box's corner and the padding are taken off. Screen is locked again inside the two offset
// methods and by callers that already hold it, so the lock must be re-entrant.
int32_t TextBox::HitTest(const MouseEventArgs& event) {
    ScopedLock lock(Screen);
    const double x = HorizontalOffset() + event.x - left_;
    const double y = VerticalOffset() + event.y - top_;
    // Truncating before the padding is taken off keeps points in the padding negative: 3.5 with a
    // padding of 4 gives -1, not 0.
    const double lineX = std::trunc(x) - leftPadding_;
    const double lineY = std::trunc(y) - topPadding_;
    if (!font_)
        return 0;
    return font_->GetTextIndexAt(lineX, lineY, lines_);
}

// The mouse handlers call this after their own Screen lock has ended, so the parent's reaction
// does not run under it.
void TextBox::RaiseAndNotifyParent() {
    if (Control* parent = GetParent()) {
        parent->BringToFront();
        parent->EventOccured(this);
    }
}

void TextBox::OnUpdate() {
    if (IsDisabled() && FocusedControl.load() == this)
        SetFocus(nullptr);
}

void TextBox::OnMouseMove(MouseEventArgs& event) {
    if (IsDisabled() || event.handled || !IsHit(*this, event)) {
        SetMouseCursor(0);
        return;
    }
    if (Control* parent = GetParent())
        parent->MoveChildToFront(this);
    SetMouseCursor(1);
    event.handled = true;
}

void TextBox::OnLeftClick(MouseEventArgs& event) {
    if (IsDisabled() || event.handled || !IsHit(*this, event))
        return;
    Focus();
    {
        // Caret and anchor change under one lock, so a draw cannot show the new caret with the old
        // anchor as a selection.
        ScopedLock lock(Screen);
        caret_ = HitTest(event);
        AnchorFollows();
    }
    event.handled = true;
    RaiseAndNotifyParent();
}

// Rebuilds the selection on each event: a click replayed at the drag's start sets the anchor, then
// only the caret moves to the current point. If the drag began outside the box, OnLeftClick
// returns early and the old anchor stays.
void TextBox::OnLeftDrag(MouseEventArgs& event) {
    if (IsDisabled() || event.handled || !IsHit(*this, event))
        return;
    Focus();
    // A separate event, so the replayed click marks this one as handled and not the event being
    // processed.
    MouseEventArgs start = ToLocal(DragStartMouseEvent);
    OnLeftClick(start);
    {
        ScopedLock lock(Screen);
        caret_ = HitTest(event);
    }
    event.handled = true;
    RaiseAndNotifyParent();
}

void TextBox::OnMouseWheel(MouseEventArgs& event) {
    if (event.handled || !verticalSlider_ || !multiLine_)
        return;
    const int32_t lines = (KeyState[VK_SHIFT] & 0x80) != 0 ? 5 : 3;
    const int32_t direction = event.wheel > 0 ? -1 : 1;
    int64_t range = 0;
    {
        ScopedLock lock(Screen);
        range = static_cast<int64_t>(lines_.size()) * LineHeight() - static_cast<int64_t>(height_.load());
    }
    // Content that fits has nothing to scroll (the division would be by zero or negative).
    if (range > 0) {
        Slider& slider = *verticalSlider_;
        // Converts lines to a slider fraction: 3 lines of 16 pixels over a range of 1200 make a
        // step of 0.04. Turning the wheel up gives a negative step.
        const double step = static_cast<double>(direction) * lines * LineHeight() / static_cast<double>(range);
        const auto position = static_cast<float>(std::clamp(slider.RefreshedPosition() + step, 0.0, 1.0));
        slider.MoveTo(position);
        slider.NotifyParent();
        // Must run before handled is set, as OnMouseMove treats a handled event as a miss and
        // resets the cursor.
        OnMouseMove(event);
    }
    event.handled = true;
}

void TextBox::DrawContent() {
    ScopedLock lock(Screen);
    if (IsDisabled()) {
        DrawBackground(GuiTheme.disabledBackground);
    } else {
        textBoxBackground.LoadIfNeeded();
        DrawTexturedBackground(textBoxBackground.Get().name);
    }
    DrawBorder(ThemeColor{0, 0, 250});
    uint8_t clip = 0;
    // The same clip value goes to PopScissor at the end, so no return may come between the two
    // calls.
    PushStencilClip(clip, 0, 0, width_, height_);
    const ThemeColor color = IsDisabled() ? GuiTheme.disabledText : textColor_.Rgb();
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
    const bool focused = FocusedControl.load() == this;
    const int32_t lineHeight = LineHeight();
    // A line height of zero would divide by zero below.
    if (font_ && lineHeight > 0) {
        if (multiLine_) {
            const int32_t horizontal = HorizontalOffset();
            const int32_t vertical = VerticalOffset();
            glPushMatrix();
            glTranslatef(static_cast<float>(-horizontal), static_cast<float>(-vertical), 0.0f);
            const int32_t first = vertical / lineHeight - 1;
            const int32_t last = height_ / lineHeight + vertical / lineHeight;
            if (caret_ != anchor_)
                font_->DrawLinesWithSelection(highlightColor_, lines_, anchor_, caret_, focused, first, last,
                                              leftPadding_, topPadding_);
            else
                font_->DrawLinesWithCaret(caret_, focused, first, last, leftPadding_, topPadding_, lines_);
            glPopMatrix();
        } else {
            // Centres the line: a height of 24 and a line of 16 start it at 4. Here lines_ must
            // hold at least one entry.
            font_->DrawTextWithSelection(lines_.front(), anchor_, caret_, highlightColor_, focused, leftPadding_,
                                         height_ / 2 - lineHeight / 2);
        }
    }
    PopScissor(clip);
}

PasswordBox::PasswordBox(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width)
    : TextBox(parent, name, top, left, width, false, false, 0) {
    recordHistory_ = false;
    if (FixedFont)
        font_ = FixedFont;
    SetHeight(TextFont ? TextFont->lineHeight : 0);
}

PasswordBox::~PasswordBox() {
    ScopedLock lock(Screen);
    std::fill(text_.begin(), text_.end(), '\0');
}

void PasswordBox::ReplaceText(std::string text) {
    // The old storage is cleared before it is freed.
    volatile char* old = text_.data();
    // Writes through a volatile pointer must be carried out, while the compiler could drop plain
    // ones to storage about to be replaced.
    for (size_t i = 0; i < text_.size(); ++i)
        old[i] = '\0';
    text_ = std::move(text);
}

// Only asterisks reach lines_, one for each byte, so an index into the mask is also an index into
// the text. An empty text still gives one empty line, which keeps lines_.front() valid.
void PasswordBox::Relayout(std::string text) {
    lines_.assign(1, std::string(text.size(), '*'));
    std::fill(text.begin(), text.end(), '\0');
}

// A mask that fits starts at the left padding; a longer one is aligned right so that its end stays
// visible. With a width of 100 and paddings of 4, a mask of 60 starts at 4 and one of 120 at -28,
// ending at 92.
int32_t PasswordBox::MaskLeft() {
    ScopedLock lock(Screen);
    const int32_t maskWidth = font_ ? font_->GetTextWidth(lines_.front()) : 0;
    const int32_t width = width_;
    if (leftPadding_ >= width - leftPadding_ - rightPadding_ - maskWidth)
        return width - rightPadding_ - leftPadding_ - maskWidth;
    return leftPadding_;
}

void PasswordBox::DrawContent() {
    ScopedLock lock(Screen);
    textBoxBackground.LoadIfNeeded();
    DrawTexturedBackground(textBoxBackground.Get().name);
    DrawBorder(ThemeColor{0, 0, 250});
    uint8_t clip = 0;
    PushStencilClip(clip, 0, 0, width_, height_);
    glColor4ub(textColor_.red, textColor_.green, textColor_.blue, GuiTheme.guiAlpha);
    if (font_) {
        const int32_t x = MaskLeft();
        if (FocusedControl.load() == this)
            font_->DrawTextWithCaret(lines_.front(), caret_, true, x, topPadding_);
        else
            font_->DrawText(lines_.front(), x, topPadding_);
    }
    PopScissor(clip);
}

int32_t PasswordBox::MaskIndexAt(const MouseEventArgs& event) {
    ScopedLock lock(Screen);
    if (!font_)
        return 0;
    const int32_t maskWidth = font_->GetTextWidth(lines_.front());
    // Picks the left start for a short mask and the right-aligned one for a long mask. With left_
    // 10 and width 100, a mask of 60 starts at 14 and one of 120 at -15.
    const int32_t x0 = std::min(left_ + 4, left_ + width_ - maskWidth - 5);
    return font_->GetCharIndexAt(event.x - x0, lines_.front());
}

void PasswordBox::OnLeftClick(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    Focus();
    {
        ScopedLock lock(Screen);
        caret_ = MaskIndexAt(event);
        AnchorFollows();
    }
    event.handled = true;
    RaiseAndNotifyParent();
}

void PasswordBox::OnLeftDrag(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    Focus();
    MouseEventArgs start = ToLocal(DragStartMouseEvent);
    OnLeftClick(start);
    {
        ScopedLock lock(Screen);
        caret_ = MaskIndexAt(event);
    }
    event.handled = true;
    RaiseAndNotifyParent();
}

// Removes text without putting anything on the clipboard here.
void PasswordBox::Cut() {
    ScopedLock lock(Screen);
    DeleteForward();
    Commit();
}

// Writes nothing to the node, so the password is not saved here, yet reports success for any node
// that exists.
bool PasswordBox::SerializeState(bool, int32_t, TiXmlNode* node) {
    return node != nullptr;
}
