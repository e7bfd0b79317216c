/*
 * Lays out, draws and answers clicks on a piece of text. SetText does the layout: it wraps or
 * shortens the text and derives height, width and measured width, and Arrange runs it again on the
 * stored text. Drawing only reads that result, choosing between the font's own line drawing and
 * PlaceLabelLines. Both sides hold the Screen lock, so a text set by a worker is not drawn half
 * laid out. Labels share one menu and one speech object, made on first use.
 */
#include "gui/Label.h"

#include <GL/glew.h>

#include <algorithm>

#include "foundation/TextToSpeech.h"
#include "gui/Font.h"
#include "gui/Menu.h"
#include "platform/Cursors.h"

namespace {

// Zero while no font is set, so a label made then has no height.
int32_t GuiLineHeight() {
    return TextFont ? TextFont->lineHeight : 0;
}

void ReadThis(std::string, void* userData) {
    if (!userData)
        return;
    // GetText copies under the label's lock: workers may be setting the text meanwhile.
    const std::string text = static_cast<Label*>(userData)->GetText();
    LabelSpeech()->Speak(text);
}

} // namespace

std::vector<TextPlacement> PlaceLabelLines(int32_t alignment, int32_t width, const LabelMargins& margins,
                                           int32_t lineHeight, const std::vector<int32_t>& lineWidths) {
    std::vector<TextPlacement> placements;
    if (alignment != LabelAlignLeft && alignment != LabelAlignCentre && alignment != LabelAlignRight)
        return placements;
    for (size_t i = 0; i < lineWidths.size(); ++i) {
        TextPlacement placement;
        placement.y = margins.top + static_cast<int32_t>(i) * lineHeight;
        // For a width of 100, a line of 31 and side margins of 4, x is 4, 50 - 15 = 35 or 100 - 4
        // - 31 = 65. A centred line wider than the label starts left of it, at a negative x.
        if (alignment == LabelAlignLeft)
            placement.x = margins.left;
        else if (alignment == LabelAlignCentre)
            placement.x = width / 2 - lineWidths[i] / 2;
        else
            placement.x = width - margins.right - lineWidths[i];
        placements.push_back(placement);
    }
    return placements;
}

Menu* LabelContextMenu() {
    // Never destroyed: labels of forms that live to the end of the program still point at it.
    static Menu* const menu = [] {
        auto* made = new Menu(nullptr, "LabelContextMenu");
        made->AddItem("Read This", &ReadThis);
        return made;
    }();
    return menu;
}

TextToSpeech* LabelSpeech() {
    static TextToSpeech* const speech = new TextToSpeech;
    return speech;
}

Label::Label(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
             const std::string& text, int32_t alignment)
    : Control(parent, name, top, left, width, GuiLineHeight()), textColor_{GuiTheme.text.red, GuiTheme.text.green,
                                                                           GuiTheme.text.blue, 255},
      font_(TextFont), alignment_(alignment) {
    // The first label makes the speech object here, so it exists before a menu click needs it.
    LabelSpeech();
    SetContextMenu(LabelContextMenu());
    // Within a constructor this runs Label's own SetText, even for a derived class.
    SetText(text);
}

Label::~Label() {
    // The shared menu may still be open for this label.
    LabelContextMenu()->ForgetUserData(this);
    picture_.Release();
}

void Label::SetText(const std::string& text) {
    ScopedLock lock(Screen);
    text_ = text;
    const int32_t sideMargins = margins_.left + margins_.right;
    // Cleared for an empty text too, so no line of an earlier text is drawn or measured.
    lines_.clear();
    if (!text_.empty()) {
        if (singleLine_) {
            if (font_)
                text_ = font_->ElideText(width_ - margins_.right - margins_.left - 1, text_);
            height_ = GuiLineHeight();
        } else {
            if (font_)
                font_->WrapText(lines_, text_, width_ - margins_.right - margins_.left);
            // More than one line implies a font, since only WrapText fills lines_; three lines of
            // 16 give a height of 52.
            if (lines_.size() > 1) {
                height_ = static_cast<int32_t>(lines_.size()) * font_->lineHeight + 4;
            } else {
                // A single wrapped line is dropped and the text drawn whole, so empty lines_
                // stands for the unwrapped case.
                lines_.clear();
                height_ = GuiLineHeight();
                if (width_ == 0) {
                    const int32_t textWidth = font_ ? font_->GetTextWidth(text_) : 0;
                    // Rounds down to a multiple of 4 and adds 4, so the width always exceeds the
                    // sum: 50 + 8 = 58 gives 60, and 56 also gives 60.
                    width_ = (textWidth + sideMargins) / 4 * 4 + 4;
                }
            }
        }
    } else {
        height_ = GuiLineHeight();
    }
    if (width_ == 0) {
        measuredWidth_ = 0;
    } else {
        const int32_t widest = font_ ? std::max(font_->GetMaxLineWidth(lines_), font_->GetTextWidth(text_)) : 0;
        measuredWidth_ = widest + sideMargins;
    }
}

int32_t Label::GetMeasuredWidth() {
    ScopedLock lock(Screen);
    return measuredWidth_;
}

std::vector<std::string> Label::GetLines() {
    ScopedLock lock(Screen);
    return lines_;
}

void Label::DrawText(const ColorRGBA& color) {
    ScopedLock lock(Screen);
    if (IsDisabled())
        DrawBackground(GuiTheme.disabledBackground);
    // Pushed after the background is drawn, so the turn for a vertical label affects only the
    // text.
    glPushMatrix();
    if (vertical_)
        glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
    if (font_) {
        if (alignment_ == LabelAlignLeft && !lines_.empty()) {
            font_->DrawLinesWithCaret(-1, false, 0, 0, margins_.left, margins_.top, lines_);
        } else {
            const std::vector<std::string> drawn = lines_.empty() ? std::vector<std::string>{text_} : lines_;
            std::vector<int32_t> widths;
            for (const std::string& line : drawn)
                widths.push_back(font_->GetTextWidth(line));
            const std::vector<TextPlacement> placements =
                PlaceLabelLines(alignment_, width_, margins_, font_->lineHeight, widths);
            // Bounded by the placements, because an unknown alignment yields none and then nothing
            // is drawn.
            for (size_t i = 0; i < placements.size(); ++i)
                font_->DrawText(drawn[i], placements[i].x, placements[i].y);
        }
    }
    glPopMatrix();
}

void Label::Arrange(int32_t, int32_t) {
    // Read and re-measured under one hold: a text set meanwhile by another thread stays.
    ScopedLock lock(Screen);
    // SetText takes Screen again, so the lock has to admit the thread that already holds it.
    SetText(text_);
}

void Label::DrawContent() {
    ColorRGBA color;
    {
        // The colour is copied under the lock and the lock let go before the virtual DrawText,
        // which takes it itself.
        ScopedLock lock(Screen);
        color = textColor_;
    }
    DrawText(color);
}

void Label::OnMouseMove(MouseEventArgs& event) {
    // Not marked handled: the control behind keeps reacting.
    if (!event.handled)
        SetMouseCursor(0);
}

void Label::OnLeftClick(MouseEventArgs& event) {
    // Either position test is enough: the label is the hover control, or the event lies within it.
    if (IsDisabled() || event.handled || !(HoverControl.load() == this || Contains(event)))
        return;
    SetFocus(nullptr);
    BringToFront();
    NotifyParent();
}

void Label::OnRightClick(MouseEventArgs& event) {
    RaiseAndOpenContextMenu(*this, event);
}

// A drag event with left still set does nothing; one with it cleared goes through the click path,
// checks included.
void Label::OnLeftDrag(MouseEventArgs& event) {
    if (!event.left)
        OnLeftClick(event);
}

void Label::OnRightDrag(MouseEventArgs& event) {
    if (!event.right)
        OnRightClick(event);
}

void Label::OnMouseWheel(MouseEventArgs&) {}

int32_t Label::MeasureWidth(int32_t minimum) {
    // One read, so the zero test and the result cannot disagree.
    const int32_t width = width_;
    return width != 0 ? width : minimum;
}

int32_t Label::MeasureHeight(int32_t minimum) {
    const int32_t height = height_;
    return height != 0 ? height : minimum;
}

int32_t Label::GetFixedWidth() {
    return width_;
}

int32_t Label::GetFixedHeight() {
    return height_;
}

void Label::SetSingleLine(bool singleLine) {
    ScopedLock lock(Screen);
    singleLine_ = singleLine;
}

void Label::SetMargins(const LabelMargins& margins) {
    ScopedLock lock(Screen);
    margins_ = margins;
}

void Label::SetAlignment(int32_t alignment) {
    ScopedLock lock(Screen);
    alignment_ = alignment;
}

void Label::SetVertical(bool vertical) {
    ScopedLock lock(Screen);
    vertical_ = vertical;
}

void Label::SetTextColor(const ColorRGBA& color) {
    ScopedLock lock(Screen);
    textColor_ = color;
}
