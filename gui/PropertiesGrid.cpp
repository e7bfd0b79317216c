/*
 * Measures, scrolls and draws a two-column table. Adding a row records its text widths; OnUpdate
 * turns the widest ones into column widths, counts the lines and shows or hides the linked bars.
 * Drawing reads those results and the bars' positions, so an update has to come after rows are
 * added and before they are drawn. The wheel handler only moves the vertical bar, and the next
 * drawing picks up the new offset from it.
 */
#include "gui/PropertiesGrid.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gui/AttribStack.h"
#include "gui/ControlClips.h"
#include "gui/Font.h"
#include "gui/Projection.h"
#include "gui/Slider.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

namespace {

// A row without any value line still takes up one line, so the totals, the offsets and the drawing
// agree on its height.
int32_t LineCount(const PropertyRow& row) {
    return std::max<int32_t>(1, static_cast<int32_t>(row.lines.size()));
}

int32_t CurrentLineHeight() {
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 0;
}

// A bar is hidden when its content fits, where the scroll range is zero or negative; moving it to
// the start keeps an old position from shifting the content.
void HideAtStart(Slider* bar, bool hide) {
    if (!bar)
        return;
    if (hide) {
        bar->Hide();
        bar->MoveTo(0.0f);
    } else {
        bar->Show();
    }
}

// Turns a bar's position into a pixel offset, rounded down: range 480 at position 0.5 gives 240. A
// missing bar gives 0.
int32_t Offset(Slider* bar, int32_t range) {
    if (!bar)
        return 0;
    const float position = bar->RefreshedPosition();
    // Positions under 0.01 count as the start; the negated comparison sends a NaN the same way.
    if (!(position >= 0.01f))
        return 0;
    return static_cast<int32_t>(std::floor(static_cast<double>(range) * position));
}

void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    glBegin(GL_LINES);
    glVertex2i(x0, y0);
    glVertex2i(x1, y1);
    glEnd();
}

} // namespace

PropertiesGrid::PropertiesGrid(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                               int32_t height)
    : Control(parent, name, top, left, width, height) {
    rows_.reserve(20);
}

PropertiesGrid::~PropertiesGrid() = default;

// Widths are measured once, with the font current at this call, and count as 0 when there is none.
// The widest values only grow.
void PropertiesGrid::AddRow(const std::string& name, const std::string& value) {
    const std::shared_ptr<Font> font = TextFont;
    PropertyRow row;
    row.name = name;
    row.lines.push_back(value);
    row.nameWidth = font ? font->GetTextWidth(name) : 0;
    row.valueWidth = font ? font->GetTextWidth(value) : 0;
    widestName_ = std::max(widestName_, row.nameWidth);
    widestValue_ = std::max(widestValue_, row.valueWidth);
    rows_.push_back(std::move(row));
}

void PropertiesGrid::LinkScrollBars(Slider* vertical, Slider* horizontal) {
    vertical_ = vertical;
    horizontal_ = horizontal;
}

// A width of 60 leaves remainder 10 and gives 50 + 25 = 75; 61 leaves 11 and gives 50 + 50 = 100.
int32_t PropertiesGrid::ColumnWidth(int32_t widest) {
    return widest / 25 * 25 + (widest % 25 > 10 ? 50 : 25);
}

void PropertiesGrid::OnUpdate() {
    nameColumnWidth_ = ColumnWidth(widestName_);
    valueColumnWidth_ = ColumnWidth(widestValue_);
    const int32_t lineHeight = CurrentLineHeight();
    // Only whole lines count as visible, and a missing font gives 0 instead of a division by zero.
    visibleLines_ = lineHeight > 0 ? GetHeight() / lineHeight : 0;
    totalLines_ = 0;
    for (const PropertyRow& row : rows_)
        totalLines_ += LineCount(row);
    contentWidth_ = nameColumnWidth_ + valueColumnWidth_;
    HideAtStart(vertical_, visibleLines_ >= totalLines_);
    HideAtStart(horizontal_, GetWidth() >= contentWidth_);
}

int32_t PropertiesGrid::HorizontalOffset() {
    return Offset(horizontal_, contentWidth_ - GetWidth());
}

int32_t PropertiesGrid::VerticalOffset() {
    return Offset(vertical_, (totalLines_ - visibleLines_) * CurrentLineHeight());
}

// Skips the rows that end at or above the offset, then takes rows until one starts at or below the
// lower edge; the second index is one past the last row. With one-line rows of height 16, offset
// 40 and height 100, rows 2 to 8 are in view and the result is {2, 9}. A line height of 0 skips
// all rows and gives an empty range.
std::pair<size_t, size_t> PropertiesGrid::RowsInView(int32_t lineHeight) {
    const int32_t offset = VerticalOffset();
    const int32_t height = GetHeight();
    size_t first = 0;
    int32_t top = 0;
    while (first < rows_.size() && top + LineCount(rows_[first]) * lineHeight <= offset) {
        top += LineCount(rows_[first]) * lineHeight;
        ++first;
    }
    size_t last = first;
    while (last < rows_.size() && top < offset + height) {
        top += LineCount(rows_[last]) * lineHeight;
        ++last;
    }
    return {first, last};
}

void PropertiesGrid::DrawContent() {
    const std::shared_ptr<Font> font = TextFont;
    const int32_t lineHeight = font ? font->lineHeight : 0;
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    const ThemeColor text = GuiTheme.text;
    const uint8_t alpha = GuiTheme.guiAlpha;
    glPushMatrix();
    GL::PushAttrib(GL_LINE_BIT);
    DrawBorder(borderColor_.Rgb());
    uint8_t clip = 0;
    // The mask is set before the scroll translation, because it is given in current model-view
    // units and would otherwise move with the content.
    PushStencilClip(clip, 0, 0, width, height);
    glTranslatef(static_cast<float>(-HorizontalOffset()), static_cast<float>(-VerticalOffset()), 0.0f);
    glLineWidth(1.0f);
    glColor4ub(text.red, text.green, text.blue, static_cast<uint8_t>(alpha / 2));
    Line(nameColumnWidth_, 0, nameColumnWidth_, lineHeight * totalLines_);

    // Separators run to the grid's right edge even when the columns are narrower.
    const int32_t lineEnd = std::max(width, contentWidth_);
    const auto [first, last] = RowsInView(lineHeight);
    // Moves the origin to the top of the first row in view; the loop then steps it down row by
    // row, so each row draws at y = 0.
    int32_t top = 0;
    for (size_t i = 0; i < first; ++i)
        top += LineCount(rows_[i]) * lineHeight;
    glTranslatef(0.0f, static_cast<float>(top), 0.0f);
    for (size_t i = first; i < last; ++i) {
        const PropertyRow& row = rows_[i];
        glColor4ub(text.red, text.green, text.blue, static_cast<uint8_t>(alpha / 2));
        Line(0, 0, lineEnd, 0);
        if (font) {
            glColor4ub(text.red, text.green, text.blue, alpha);
            font->DrawText(row.name, 4, 0);
            glColor4ub(text.red, text.green, text.blue, alpha);
            font->DrawLinesWithCaret(-1, false, 0, 0, nameColumnWidth_ + 4, 0, row.lines);
        }
        glTranslatef(0.0f, static_cast<float>(lineHeight * LineCount(row)), 0.0f);
    }
    // Each row draws only the line above it, so the table's closing line is added here, once the
    // last row is within the range.
    if (last == rows_.size()) {
        glColor4ub(text.red, text.green, text.blue, static_cast<uint8_t>(alpha / 2));
        Line(0, 0, lineEnd, 0);
    }
    PopScissor(clip);
    GL::PopAttrib();
    glPopMatrix();
}

void PropertiesGrid::OnMouseMove(MouseEventArgs&) {}

void PropertiesGrid::OnLeftClick(MouseEventArgs& event) {
    if (!event.handled && Contains(event))
        BringToFront();
}

void PropertiesGrid::OnRightClick(MouseEventArgs& event) {
    if (!event.handled && Contains(event))
        BringToFront();
}

// A notch moves the bar by lines over hidden lines: with 30 lines in total and 20 visible, 10 are
// hidden, so it moves 0.5, or 0.1 with Shift. A positive wheel value goes towards the start.
void PropertiesGrid::OnMouseWheel(MouseEventArgs& event) {
    if (event.handled || !vertical_)
        return;
    const int32_t hidden = totalLines_ - visibleLines_;
    // Every row fits: nothing to scroll (the step would divide by 0 or a negative count).
    if (hidden > 0) {
        const float lines = (KeyState[VK_SHIFT] & 0x80) != 0 ? 1.0f : 5.0f;
        const float step = (event.wheel > 0 ? -lines : lines) / static_cast<float>(hidden);
        vertical_->MoveTo(std::clamp(vertical_->RefreshedPosition() + step, 0.0f, 1.0f));
        vertical_->NotifyParent();
    }
    // The event is used up even when nothing scrolls, but not when no vertical bar is linked.
    event.handled = true;
}
