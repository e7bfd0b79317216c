/*
 * Keeps a list of items with one selected index and turns clicks into opening the list, picking a
 * row and telling the parent. The mouse handlers convert the pointer position to a row with RowAt
 * and store it as the hovered or selected index, which DrawContent later reads; OnUpdate refreshes
 * the list height that drawing and GetHeight use. Methods that hold the Screen lock call others
 * that take it again, so the lock must allow re-entry by the same thread. Calls to the parent are
 * made from local copies of the state, after the lock is released.
 */
#include "gui/DropDownBox.h"

#include <GL/glew.h>

#include <algorithm>
#include <tinyxml.h>

#include "foundation/StringHelpers.h"
#include "gui/ClassPicture.h"
#include "gui/ControlLook.h"
#include "gui/Font.h"
#include "gui/Projection.h"

namespace {

ClassPicture dropDownBackground(132);
ClassPicture dropDownArrow(125);

void SetColorWithGuiAlpha(const ThemeColor& color) {
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
}

// The texture over (x0, y0)-(x1, y1), image row 0 at the top.
void DrawPicture(const Texture& texture, float x0, float y0, float x1, float y1) {
    EnableTexturing();
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(x0, y0);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x0, y1);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x1, y1);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x1, y0);
    glEnd();
    ReleaseTexturing();
}

} // namespace

DropDownBox::DropDownBox(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width)
    : Control(parent, name, top, left, width, TextFont ? TextFont->lineHeight : 0) {
    dropDownBackground.LoadIfNeeded();
    dropDownArrow.LoadIfNeeded();
}

DropDownBox::~DropDownBox() {
    ScopedLock lock(Screen);
    items_.clear();
}

int32_t DropDownBox::LineHeight() const {
    // The local pointer keeps the font alive for the read even if TextFont is given another font
    // meanwhile.
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 0;
}

// The result points into the vector, so it is valid only while the caller holds the lock and the
// items do not change.
const DropDownItem* DropDownBox::ItemAt(const std::vector<DropDownItem>& items, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return nullptr;
    return &items[static_cast<size_t>(index)];
}

void DropDownBox::Clear() {
    ScopedLock lock(Screen);
    items_.clear();
    open_ = false;
    selected_ = -1;
}

bool DropDownBox::AppendItem(const DropDownItem& item, bool unique) {
    // The duplicate test and the append share one lock, so two threads cannot both add the same
    // unique text.
    ScopedLock lock(Screen);
    if (item.text.empty())
        return false;
    if (unique && std::any_of(items_.begin(), items_.end(),
                              [&item](const DropDownItem& entry) { return entry.text == item.text; }))
        return false;
    items_.push_back(item);
    return true;
}

void DropDownBox::AddItem(const DropDownItem& item) {
    AppendItem(item, false);
}

void DropDownBox::AddUniqueItem(const DropDownItem& item) {
    AppendItem(item, true);
}

std::string DropDownBox::GetSelectedText() {
    ScopedLock lock(Screen);
    const DropDownItem* item = ItemAt(items_, selected_);
    return item ? item->text : std::string();
}

std::string DropDownBox::GetSelectedValue() {
    ScopedLock lock(Screen);
    const DropDownItem* item = ItemAt(items_, selected_);
    return item ? item->value : std::string();
}

int32_t DropDownBox::GetCount() {
    ScopedLock lock(Screen);
    return static_cast<int32_t>(items_.size());
}

void DropDownBox::SelectFirst() {
    ScopedLock lock(Screen);
    // An empty list leaves the selection as it was.
    if (!items_.empty())
        selected_ = 0;
}

void DropDownBox::SelectByText(const std::string& text) {
    ScopedLock lock(Screen);
    selected_ = -1;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].text == text) {
            selected_ = static_cast<int32_t>(i);
            return;
        }
    }
}

void DropDownBox::SelectByValue(const std::string& value) {
    // Held across both steps, so no other thread sees the cleared selection while the search is
    // still running.
    ScopedLock lock(Screen);
    selected_ = -1;
    TrySelectByValue(value);
}

void DropDownBox::TrySelectByValue(const std::string& value) {
    ScopedLock lock(Screen);
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].value == value) {
            selected_ = static_cast<int32_t>(i);
            return;
        }
    }
}

void DropDownBox::FitWidth() {
    const std::shared_ptr<Font> font = TextFont;
    int32_t widest = 0;
    {
        ScopedLock lock(Screen);
        for (const DropDownItem& item : items_)
            widest = std::max(widest, font ? font->GetTextWidth(item.text) : 0);
    }
    // Text is drawn at x = 2, so the 4 leaves 2 units on each side: a widest text of 80 gives 84.
    // Without items or a font the width is 4.
    SetWidth(widest + 4);
}

void DropDownBox::SortByText() {
    ScopedLock lock(Screen);
    std::stable_sort(items_.begin(), items_.end(),
                     [](const DropDownItem& a, const DropDownItem& b) { return ToLower(a.text) < ToLower(b.text); });
}

void DropDownBox::SortByValue() {
    ScopedLock lock(Screen);
    std::stable_sort(items_.begin(), items_.end(),
                     [](const DropDownItem& a, const DropDownItem& b) { return ToLower(a.value) < ToLower(b.value); });
}

bool DropDownBox::Contains(const MouseEventArgs& event) {
    // Tested before the open state, so a disabled box claims no point even while its list is open.
    if (IsDisabled())
        return false;
    if (IsOpen())
        return true;
    return Control::Contains(event);
}

bool DropDownBox::IsTopMost() {
    return IsOpen();
}

void DropDownBox::OnUpdate() {
    bool open = false;
    {
        ScopedLock lock(Screen);
        open = open_;
        // Three items at a line height of 16 give 48. Items added later count in the height from
        // the next update on.
        listHeight_ = static_cast<int32_t>(items_.size()) * LineHeight();
    }
    if (open && parent_)
        parent_->MoveChildToFront(this);
}

int32_t DropDownBox::RowAt(const MouseEventArgs& event) {
    const int32_t lineHeight = LineHeight();
    // Without a font the line height is 0, and the division below must not be reached.
    if (lineHeight <= 0)
        return -1;
    const auto row = static_cast<int64_t>((event.y - top_) / lineHeight) - 1;
    ScopedLock lock(Screen);
    return row >= 0 && row < static_cast<int64_t>(items_.size()) ? static_cast<int32_t>(row) : -1;
}

void DropDownBox::OnMouseMove(MouseEventArgs& event) {
    if (IsDisabled() || event.handled || (HoverControl.load() != this && !Contains(event) && !IsOpen()))
        return;
    const int32_t row = RowAt(event);
    {
        ScopedLock lock(Screen);
        // The hovered row follows the pointer only while the list is open; it becomes -1 when the
        // pointer leaves the rows, which removes the highlight.
        if (open_ && !items_.empty())
            hovered_ = row;
    }
    event.handled = true;
}

void DropDownBox::OnLeftClick(MouseEventArgs& event) {
    if (IsDisabled() || event.handled || (HoverControl.load() != this && !Contains(event) && !IsOpen()))
        return;
    SetFocus(nullptr);
    // Found before the state changes, though only a click that closes the list uses it. With three
    // items, the first click opens the list and reports nothing; a second click on row 1 closes
    // it, sets selected_ to 1 and reports to the parent.
    const int32_t row = RowAt(event);
    bool closed = false;
    {
        ScopedLock lock(Screen);
        if (!items_.empty()) {
            if (open_) {
                open_ = false;
                // A click outside the rows closes the list with nothing selected.
                selected_ = row;
            } else {
                open_ = true;
                // Opening drops the old choice, so the box shows no text until a row is picked or
                // other code selects one.
                selected_ = -1;
            }
        }
        // Closing a list of one item selects that item even when the click missed its row.
        if (!open_ && items_.size() == 1 && selected_ == -1)
            selected_ = 0;
        // This is also true for an empty box, which never opens, so each click on it is reported
        // to the parent with nothing selected.
        closed = !open_;
    }
    event.handled = true;
    if (parent_) {
        BringToFront();
        // Comes last, after the lock is released, so the parent can query or refill the box from
        // its handler.
        if (closed)
            parent_->EventOccured(this);
    }
}

void DropDownBox::OnLeftDrag(MouseEventArgs& event) {
    // The release that ends a drag.
    if (event.leftChanged && !event.left)
        OnLeftClick(event);
}

bool DropDownBox::SerializeState(bool save, int32_t, TiXmlNode* node) {
    if (!node)
        return false;
    if (save) {
        auto* element = new TiXmlElement(GetName());
        element->SetAttribute("SelectedValue", GetSelectedValue());
        // The node takes ownership of the element, so it is not deleted here.
        node->LinkEndChild(element);
        return true;
    }
    // A missing element leaves the selection alone and still counts as success; a saved value that
    // is no longer in the list clears the selection.
    if (const TiXmlElement* element = node->FirstChildElement(GetName())) {
        const char* value = element->Attribute("SelectedValue");
        SelectByValue(value ? value : "");
    }
    return true;
}

int32_t DropDownBox::GetFixedWidth() {
    return width_;
}

int32_t DropDownBox::GetHeight() {
    ScopedLock lock(Screen);
    return open_ ? height_ + listHeight_ : height_.load();
}

// Like GetFixedHeight, this gives the closed line's height even while the list is open; only
// GetHeight adds the list.
int32_t DropDownBox::MeasureHeight(int32_t) {
    return height_;
}

int32_t DropDownBox::GetFixedHeight() {
    return height_;
}

bool DropDownBox::IsOpen() {
    ScopedLock lock(Screen);
    return open_;
}

int32_t DropDownBox::GetSelectedIndex() {
    ScopedLock lock(Screen);
    return selected_;
}

void DropDownBox::SetSelectedIndex(int32_t index) {
    ScopedLock lock(Screen);
    // Stored without a range check; ItemAt treats an index out of range as no selection when the
    // text is read or drawn.
    selected_ = index;
}

int32_t DropDownBox::GetHoveredRow() {
    ScopedLock lock(Screen);
    return hovered_;
}

std::vector<DropDownItem> DropDownBox::GetItems() {
    ScopedLock lock(Screen);
    // Returns a copy, which the caller can walk without holding the lock.
    return items_;
}

void DropDownBox::DrawContent() {
    const std::shared_ptr<Font> font = TextFont;
    const bool hovered = HoverControl.load() == this;
    const bool toolTipDue = HoverDelayPassed();
    // Filled while the rows are drawn but shown only after the clip is removed, since the tip may
    // reach beyond the box.
    std::string toolTip;
    ScopedLock lock(Screen);
    const int32_t width = width_;
    const int32_t height = height_;
    const int32_t lineHeight = LineHeight();
    // An empty box gets the disabled background too, as there is nothing to pick.
    if (IsDisabled() || items_.empty())
        DrawBackground(GuiTheme.disabledBackground);
    else
        DrawTexturedBackground(dropDownBackground.Get().name);
    uint8_t clip = 0;
    // The clip covers the rows only while the list is open; the same clip variable must go to
    // PopScissor below.
    PushStencilClip(clip, 0, 0, width, open_ ? height + listHeight_ : height);
    if (font) {
        if (const DropDownItem* item = ItemAt(items_, selected_)) {
            SetColorWithGuiAlpha(IsDisabled() ? GuiTheme.disabledText : GuiTheme.text);
            font->DrawText(item->text, 2, 2);
        }
    }
    const Texture& arrow = dropDownArrow.Get();
    // The arrow is drawn at half its picture size, ending 2 units before the right edge: width 100
    // and a picture 32 wide give 82 to 98.
    const float arrowX = static_cast<float>(width) - static_cast<float>(arrow.width) / 2.0f - 2.0f;
    // The arrow drops while the box is pressed: at height 18 it moves from 6 to 9.
    const float arrowY = static_cast<float>(LooksPressed(*this) ? height / 2 : height / 3);
    SetColorWithGuiAlpha(GuiTheme.text);
    DrawPicture(arrow, arrowX, arrowY, arrowX + static_cast<float>(arrow.width) / 2.0f,
                arrowY + static_cast<float>(arrow.height) / 2.0f);
    if (open_) {
        const auto bottom = static_cast<float>(listHeight_ + height - 1);
        SetColorWithGuiAlpha(GuiTheme.text);
        DrawPicture(dropDownBackground.Get(), 1.0f, static_cast<float>(lineHeight + 1), static_cast<float>(width - 1),
                    bottom);
        SetColorWithGuiAlpha(hovered ? highlightColor_.Rgb() : ThemeColor{0, 0, 250});
        glLineWidth(1.25f);
        glBegin(GL_LINE_LOOP);
        glVertex2f(1.0f, static_cast<float>(lineHeight + 1));
        glVertex2f(1.0f, bottom);
        glVertex2f(static_cast<float>(width), bottom);
        glVertex2f(static_cast<float>(width), static_cast<float>(lineHeight + 1));
        glEnd();
        if (font) {
            for (size_t i = 0; i < items_.size(); ++i) {
                SetColorWithGuiAlpha(static_cast<int32_t>(i) == hovered_ ? highlightColor_.Rgb() : GuiTheme.text);
                // Row i starts i + 1 lines down, matching RowAt: at a line height of 16, row 0 is
                // drawn at y = 18.
                font->DrawText(items_[i].text, 2, lineHeight * (static_cast<int32_t>(i) + 1) + 2);
            }
            // A hovered row of -1, or one past the end after items were removed, gives null and no
            // tip.
            if (const DropDownItem* item = ItemAt(items_, hovered_); item && toolTipDue)
                toolTip = item->toolTip;
        }
    }
    PopScissor(clip);
    DrawBorder(ThemeColor{0, 0, 250});
    if (!toolTip.empty()) {
        // In window coordinates, over everything.
        glPushMatrix();
        // The pointer position is in window coordinates, so the control's own offset must not be
        // applied to it.
        glLoadIdentity();
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        SetColorWithGuiAlpha(GuiTheme.text);
        // The font is not null here, because a tip is set only inside the branch that tested it.
        // The offset places the tip below the pointer.
        font->DrawTextOnBackground(toolTip, CurrentMouseEvent.x, CurrentMouseEvent.y + lineHeight + 5);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        glPopMatrix();
    }
}
