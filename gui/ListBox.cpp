/*
 * Keeps a second list, the visible one, beside the item list inherited from DropDownBox, and
 * draws, scrolls and selects from it. Appending an item or changing the filter extends or rebuilds
 * that list. The scroll slider's position is turned into an offset that both drawing and hit
 * testing use. A mouse event is mapped to a row under the Screen lock, and the parent is told
 * after the lock is released. Several methods call others that take the same lock again while they
 * hold it, so it has to be recursive.
 */
#include "gui/ListBox.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "foundation/StringHelpers.h"
#include "gui/ClassPicture.h"
#include "gui/ControlLook.h"
#include "gui/Font.h"
#include "gui/Projection.h"
#include "gui/Slider.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

namespace {

ClassPicture listBoxBackground(132);

void SetColorWithGuiAlpha(const ThemeColor& color) {
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
}

} // namespace

ListBox::ListBox(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : DropDownBox(parent, name, top, left, width) {
    listBoxBackground.LoadIfNeeded();
    SetHeight(height);
    const int32_t lineHeight = LineHeight();
    // Counts whole rows: a height of 100 with a line height of 16 gives 6. The check avoids
    // dividing by zero when there is no line height.
    visibleRows_ = lineHeight > 0 ? height / lineHeight : 0;
}

ListBox::~ListBox() {
    ScopedLock lock(Screen);
    visible_.clear();
    filter_.clear();
}

void ListBox::ShowAllItems() {
    visible_ = items_;
    visibleIsCopy_ = true;
}

void ListBox::Clear() {
    ScopedLock lock(Screen);
    DropDownBox::Clear();
    visible_.clear();
    visibleIsCopy_ = true;
    if (slider_) {
        slider_->SetPosition(0.0f);
        if (float* bound = slider_->GetBoundValue())
            *bound = slider_->GetMinimum();
    }
}

void ListBox::AddItem(const DropDownItem& item) {
    ScopedLock lock(Screen);
    // While a filter is set, an appended item goes into the item list alone. It can show up once
    // the filter changes, because SetFilter then scans all items again.
    if (!AppendItem(item, false) || !filter_.empty())
        return;
    // A visible list that copies all items only needs the new one.
    if (visibleIsCopy_ && visible_.size() + 1 == items_.size())
        visible_.push_back(item);
    else
        ShowAllItems();
}

void ListBox::AddUniqueItem(const DropDownItem& item) {
    ScopedLock lock(Screen);
    if (!AppendItem(item, true) || !filter_.empty())
        return;
    // The item list already holds the new item here, so a complete copy is exactly one shorter: 7
    // visible rows against 8 items need just the push. In other cases, such as after a sort, the
    // whole list is copied again.
    if (visibleIsCopy_ && visible_.size() + 1 == items_.size())
        visible_.push_back(item);
    else
        ShowAllItems();
}

std::string ListBox::GetSelectedText() {
    ScopedLock lock(Screen);
    if (filter_.empty() && !visible_.empty())
        ShowAllItems();
    const DropDownItem* item = ItemAt(visible_, selected_);
    return item ? item->text : std::string();
}

std::string ListBox::GetSelectedValue() {
    ScopedLock lock(Screen);
    if (filter_.empty() && visible_.empty())
        ShowAllItems();
    const DropDownItem* item = ItemAt(visible_, selected_);
    return item ? item->value : std::string();
}

void ListBox::SelectFirst() {
    ScopedLock lock(Screen);
    selected_ = 0;
}

void ListBox::SelectByText(const std::string& text) {
    ScopedLock lock(Screen);
    selected_ = -1;
    // The search covers the visible rows, so a text that the filter hides leaves the selection at
    // -1. Of several equal texts the first one wins.
    const auto found =
        std::find_if(visible_.begin(), visible_.end(), [&text](const DropDownItem& item) { return item.text == text; });
    if (found != visible_.end())
        selected_ = static_cast<int32_t>(found - visible_.begin());
}

void ListBox::SelectByValue(const std::string& value) {
    ScopedLock lock(Screen);
    selected_ = -1;
    const auto found = std::find_if(visible_.begin(), visible_.end(),
                                    [&value](const DropDownItem& item) { return item.value == value; });
    if (found != visible_.end())
        selected_ = static_cast<int32_t>(found - visible_.begin());
}

void ListBox::SortByText() {
    ScopedLock lock(Screen);
    DropDownBox::SortByText();
    // The next unfiltered append must copy the whole list. Pushing onto the old order would leave
    // the visible list ordered differently from the sorted items.
    visibleIsCopy_ = false;
}

void ListBox::SortByValue() {
    ScopedLock lock(Screen);
    DropDownBox::SortByValue();
    visibleIsCopy_ = false;
}

void ListBox::SetFilter(const std::string& filter) {
    ScopedLock lock(Screen);
    if (filter == filter_)
        return;
    filter_ = filter;
    if (filter_.empty()) {
        ShowAllItems();
        return;
    }
    const std::string wanted = ToLower(filter_);
    visible_.clear();
    visibleIsCopy_ = false;
    for (const DropDownItem& item : items_) {
        if (ToLower(item.text).find(wanted) != std::string::npos)
            visible_.push_back(item);
    }
}

std::string ListBox::GetFilter() {
    ScopedLock lock(Screen);
    return filter_;
}

std::vector<DropDownItem> ListBox::GetVisibleItems() {
    ScopedLock lock(Screen);
    return visible_;
}

float ListBox::RefreshScrollOffset() {
    ScopedLock lock(Screen);
    const float position = slider_ ? slider_->RefreshedPosition() : 0.0f;
    // Positions below one hundredth snap to the very top, so a slider resting almost at its start
    // leaves no small offset.
    if (!slider_ || position < 0.01f) {
        scrollOffset_ = 0.0f;
    } else {
        // A list shorter than the box does not scroll (the offset would push the rows down).
        const auto hidden = std::max<int64_t>(0, static_cast<int64_t>(visible_.size()) - visibleRows_);
        // With 30 visible items, room for 10 rows, a line height of 16 and the slider at 0.5, the
        // offset is 20 * 0.5 * 16 = 160. At position 1 the last full page is shown.
        scrollOffset_ = static_cast<float>(hidden) * position * static_cast<float>(LineHeight());
    }
    return scrollOffset_;
}

float ListBox::GetScrollOffset() {
    ScopedLock lock(Screen);
    return scrollOffset_;
}

int32_t ListBox::ListRowAt(const MouseEventArgs& event) {
    ScopedLock lock(Screen);
    const int32_t lineHeight = LineHeight();
    if (lineHeight <= 0)
        return -1;
    const double offset = std::trunc(RefreshScrollOffset());
    // With an offset of 160, a line height of 16 and a point 40 below the top, this gives 200 / 16
    // = 12.5, so row 12. Truncation goes towards zero, so a point less than one line above the
    // first row also gives row 0; the mouse handlers test for a hit on the box first.
    const auto row = static_cast<int64_t>(std::trunc((offset + event.y - top_) / lineHeight));
    return row >= 0 && row < static_cast<int64_t>(visible_.size()) ? static_cast<int32_t>(row) : -1;
}

std::vector<int32_t> ListBox::RowsToDraw() {
    ScopedLock lock(Screen);
    std::vector<int32_t> rows;
    const int32_t lineHeight = LineHeight();
    if (lineHeight <= 0)
        return rows;
    // Uses the stored offset and does not read the slider again, so the rows chosen match the
    // translation DrawContent has just applied.
    const double offset = scrollOffset_;
    const double height = height_;
    const auto count = static_cast<int64_t>(visible_.size());
    // Rows whose top lies strictly between one line above the box and one line below it.
    int64_t row = std::max<int64_t>(0, static_cast<int64_t>(std::floor((offset - 2 - lineHeight) / lineHeight)));
    for (; row < count; ++row) {
        // For an offset of 160, a line height of 16 and a height of 160, the loop starts at row 8,
        // whose top of -30 is skipped. It keeps rows 9 (top -14) to 20 (top 162) and stops at row
        // 21 (top 178).
        const double top = static_cast<double>(row) * lineHeight + 2 - offset;
        if (top >= height + lineHeight)
            break;
        if (top > -lineHeight)
            rows.push_back(static_cast<int32_t>(row));
    }
    return rows;
}

void ListBox::OnUpdate() {
    ScopedLock lock(Screen);
    RefreshScrollOffset();
    if (visible_.empty() && filter_.empty())
        ShowAllItems();
    // Clears the highlight once the pointer is over another control, since this list then no
    // longer gets the moves that would update it.
    if (HoverControl.load() != this)
        hovered_ = -1;
}

void ListBox::DrawContent() {
    // The local shared pointer keeps the font alive until drawing ends, even if TextFont is
    // replaced meanwhile.
    const std::shared_ptr<Font> font = TextFont;
    ScopedLock lock(Screen);
    const int32_t width = width_;
    const int32_t lineHeight = LineHeight();
    DrawTexturedBackground(listBoxBackground.Get().name);
    DrawBorder(ThemeColor{0, 0, 250});
    uint8_t clip = 0;
    PushStencilClip(clip, 0, 0, width, height_);
    glPushMatrix();
    glTranslatef(0.0f, -scrollOffset_, 0.0f);
    // Rows are drawn at their full list position, row * lineHeight, and the translation above
    // scrolls them. RowsToDraw includes rows that are partly or just outside the box, which is why
    // a clip is set first.
    for (int32_t row : RowsToDraw()) {
        ThemeColor color = GuiTheme.text;
        // The bar is filled with the text colour, so the hovered row's own text switches to the
        // highlight colour to stay readable. A selected row that is not hovered gets the coloured
        // text without a bar.
        if (row == hovered_) {
            SetColorWithGuiAlpha(GuiTheme.text);
            glBegin(GL_QUADS);
            glVertex2i(1, row * lineHeight + 1);
            glVertex2i(1, (row + 1) * lineHeight - 1);
            glVertex2i(width - 1, (row + 1) * lineHeight - 1);
            glVertex2i(width - 1, row * lineHeight + 1);
            glEnd();
        }
        if (row == hovered_ || row == selected_)
            color = highlightColor_.Rgb();
        if (font) {
            SetColorWithGuiAlpha(color);
            // The index stays valid because the lock is held from before RowsToDraw until the last
            // row is drawn.
            font->DrawText(visible_[static_cast<size_t>(row)].text, 2, row * lineHeight + 2);
        }
    }
    glPopMatrix();
    PopScissor(clip);
}

void ListBox::OnMouseMove(MouseEventArgs& event) {
    bool raise = false;
    {
        ScopedLock lock(Screen);
        // An empty list returns without marking the event, so the move remains open for other
        // controls.
        if (!Contains(event) || event.handled || visible_.empty())
            return;
        hovered_ = ListRowAt(event);
        raise = !GetToolTip().empty();
        event.handled = true;
    }
    if (raise)
        BringToFront();
}

void ListBox::OnLeftClick(MouseEventArgs& event) {
    if (!IsDisabled() && !event.handled && IsHit(*this, event)) {
        SetFocus(nullptr);
        {
            ScopedLock lock(Screen);
            // A click on the box below the last row gives -1 and so clears the selection. In an
            // empty list the index stays as it was, yet the parent is still notified.
            if (!visible_.empty())
                selected_ = ListRowAt(event);
        }
        if (parent_) {
            parent_->BringToFront();
            parent_->EventOccured(this);
        }
    }
    event.handled = true;
}

void ListBox::OnRightClick(MouseEventArgs& event) {
    bool hasRows = false;
    {
        ScopedLock lock(Screen);
        hasRows = !visible_.empty();
    }
    if (!IsDisabled() && !event.handled && hasRows && IsHit(*this, event)) {
        // The parent gets the click as it came, not marked by the row selection.
        MouseEventArgs moved = event;
        OnLeftClick(event);
        if (parent_) {
            moved.x += parent_->GetLeft();
            moved.y += parent_->GetTop();
            parent_->OnRightClick(moved);
        }
    }
    event.handled = true;
}

void ListBox::OnLeftDrag(MouseEventArgs& event) {
    // A drag event with the button no longer down is the release that ends the drag, and it counts
    // as a click.
    if (!event.handled && !event.left)
        OnLeftClick(event);
}

void ListBox::OnRightDrag(MouseEventArgs& event) {
    if (!event.handled && !event.right)
        OnRightClick(event);
}

void ListBox::OnMouseWheel(MouseEventArgs& event) {
    if (event.handled || !slider_)
        return;
    bool moved = false;
    {
        ScopedLock lock(Screen);
        // An empty list has nothing to scroll (the step would divide by zero).
        if (!visible_.empty()) {
            const float rows = (KeyState[VK_SHIFT] & 0x80) != 0 ? 1.0f : 5.0f;
            // Turning the wheel up moves towards the start. With 50 visible items the step is 5 /
            // 50 = 0.1, or 0.02 with Shift. If 10 rows fit, 0.1 scrolls 0.1 * 40 = 4 rows, because
            // the slider spans just the hidden rows.
            const float step = (event.wheel > 0 ? -rows : rows) / static_cast<float>(visible_.size());
            const float position = std::clamp(slider_->RefreshedPosition() + step, 0.0f, 1.0f);
            slider_->MoveTo(position);
            moved = true;
        }
    }
    if (moved) {
        // Runs after the lock is released, since the parent's handler may do work of its own.
        slider_->NotifyParent();
        OnMouseMove(event);
        ScopedLock lock(Screen);
        --hovered_;
    }
    event.handled = true;
}
