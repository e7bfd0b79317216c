#include "gui/Menu.h"

#include <GL/glew.h>

#include <cmath>
#include <utility>

#include "foundation/StringHelpers.h"
#include "gui/ClassPicture.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"

namespace {

// The menu body (the same picture as a form's) and the sub-menu arrow.
ClassPicture background(132);
ClassPicture subMenuArrow(127);

int32_t LineHeight() {
    return TextFont ? TextFont->lineHeight : 0;
}

} // namespace

Menu::Menu(Control* parent, const std::string& text)
    : Control(parent, RemoveAll(" ", text), 0, 0, 0, 0), owner_(dynamic_cast<Menu*>(parent)) {
    text_ = text;
    background.LoadIfNeeded();
    subMenuArrow.LoadIfNeeded();
}

Menu::Menu(Control* parent, const std::string& text, TextAction action) : Menu(parent, text) {
    textAction_ = std::move(action);
}

Menu::Menu(Control* parent, const std::string& text, void* target, TargetAction action) : Menu(parent, text) {
    target_ = target;
    targetAction_ = std::move(action);
}

Menu::Menu(Control* parent, const std::string& text, bool* toggle) : Menu(parent, text) {
    toggle_ = toggle;
}

Menu::~Menu() {
    // A menu is in no child list: its parent is only the control it was last opened for,
    // which may be gone by now.
    parent_ = nullptr;
    std::vector<Menu*> items;
    items.swap(items_);
    for (Menu* item : items) {
        // Detached first: the item's destructor must not reach back into this dying menu.
        item->SetParent(nullptr);
        item->owner_ = nullptr;
        delete item;
    }
}

int32_t Menu::FitWidth(int32_t width, int32_t textWidth) {
    if (textWidth > width)
        width = textWidth + 4;
    const int32_t next = (width / 50 + 1) * 50;
    if (next - width < 25)
        width = next + 50;
    return width;
}

int32_t Menu::RowAt(double y, int32_t top, int32_t lineHeight, size_t rowCount) {
    if (lineHeight <= 0)
        return -1;
    const double row = std::trunc((y - top) / lineHeight);
    if (row < 0.0 || row >= static_cast<double>(rowCount))
        return -1;
    return static_cast<int32_t>(row);
}

void Menu::PlaceAt(int32_t x, int32_t y, int32_t width, int32_t height, int32_t& left, int32_t& top) {
    // The window's pixel size, compared with GUI units: at a GUI percent other than 100 a
    // menu near an edge can be placed partly off screen.
    top = y + height >= ViewportSize.height ? y - height : y;
    left = x + width >= ViewportSize.width ? x - width : x;
}

void Menu::AddItem(Menu* item) {
    if (!item)
        return;
    item->owner_ = this;
    items_.push_back(item);
    const int32_t textWidth = TextFont ? TextFont->GetTextWidth(item->GetText()) : 0;
    width_ = FitWidth(width_, textWidth);
    height_ = static_cast<int32_t>(items_.size()) * LineHeight() + 4;
}

Menu* Menu::AddItem(const std::string& text, TextAction action) {
    Menu* item = new Menu(this, text, std::move(action));
    AddItem(item);
    return item;
}

Menu* Menu::AddItem(const std::string& text, void* target, TargetAction action) {
    Menu* item = new Menu(this, text, target, std::move(action));
    AddItem(item);
    return item;
}

Menu* Menu::AddItem(const std::string& text, bool* toggle) {
    Menu* item = new Menu(this, text, toggle);
    AddItem(item);
    return item;
}

void Menu::OpenAt(Control* owner, int32_t x, int32_t y, void* userData) {
    SetParent(owner);
    int32_t left = 0;
    int32_t top = 0;
    PlaceAt(x, y, width_, height_, left, top);
    top_ = top;
    left_ = left;
    SetUserData(userData);
}

void Menu::OpenAtPointer(Control*, const MouseEventArgs& event, void* userData) {
    OpenAtMouse(event, userData);
}

void Menu::OpenAtMouse(const MouseEventArgs& event, void* userData) {
    int32_t left = 0;
    int32_t top = 0;
    PlaceAt(static_cast<int32_t>(event.x), static_cast<int32_t>(event.y), width_, height_, left, top);
    top_ = top;
    left_ = left;
    SetUserData(userData);
}

void Menu::SetUserData(void* userData) {
    owner_ = nullptr;
    SpreadUserData(userData);
    SetModalCaptureControl(this);
}

void Menu::SpreadUserData(void* userData) {
    userData_ = userData;
    hoveredRow_ = -1;
    for (Menu* item : items_) {
        item->owner_ = this;
        item->SpreadUserData(userData);
    }
}

void Menu::ForgetUserData(void* userData) {
    if (userData_ == userData)
        userData_ = nullptr;
    for (Menu* item : items_)
        item->ForgetUserData(userData);
}

bool Menu::HasValidRow() const {
    return hoveredRow_ >= 0 && static_cast<size_t>(hoveredRow_) < items_.size();
}

MouseEventArgs Menu::ToSubMenu(const MouseEventArgs& event) const {
    MouseEventArgs moved = event;
    moved.x = event.x - left_ - (width_ - 2);
    moved.y = event.y - top_ - (LineHeight() * hoveredRow_ - 2);
    return moved;
}

void Menu::EventOccured(Control* sender) {
    if (owner_)
        owner_->EventOccured(sender);
    else if (parent_)
        parent_->EventOccured(this);
}

void Menu::DrawContent() {
    const int32_t line = LineHeight();
    const uint8_t alpha = GuiTheme.guiAlpha;
    glPushMatrix();
    glTranslatef(static_cast<float>(left_), static_cast<float>(top_), 0.0f);
    if (background.Get().name != 0)
        DrawTexturedBackground(background.Get().name);
    DrawBorder(DefaultBorderColor.Rgb());
    glPushMatrix();
    glTranslatef(2.0f, 2.0f, 0.0f);
    const Texture& arrow = subMenuArrow.Get();
    for (size_t row = 0; row < items_.size(); ++row) {
        const Menu* item = items_[row];
        const ThemeColor& color = static_cast<int32_t>(row) == hoveredRow_ ? GuiTheme.highlight : GuiTheme.text;
        glColor4ub(color.red, color.green, color.blue, alpha);
        if (TextFont)
            TextFont->DrawText(item->text_, 0.0, 0.0);
        if (!item->items_.empty())
            arrow.Draw(width_ - arrow.width / 2 - 5, 5, arrow.width / 2, arrow.height / 2, alpha);
        glTranslatef(0.0f, static_cast<float>(line), 0.0f);
    }
    glPopMatrix();
    // The hovered row's sub-menu, its origin 2 units left of the right edge and above the row.
    if (HasValidRow()) {
        glTranslatef(static_cast<float>(width_ - 2), static_cast<float>(line * hoveredRow_ - 2), 0.0f);
        items_[static_cast<size_t>(hoveredRow_)]->DrawContent();
    }
    glPopMatrix();
}

void Menu::OnMouseMove(MouseEventArgs& event) {
    if (!event.handled && Contains(event))
        hoveredRow_ = RowAt(event.y, top_, LineHeight(), items_.size());
    // Outside the menu the last row stays hovered, so moving into its sub-menu keeps it open.
    if (HasValidRow()) {
        MouseEventArgs moved = ToSubMenu(event);
        items_[static_cast<size_t>(hoveredRow_)]->OnMouseMove(moved);
    }
    event.handled = true;
}

void Menu::OnLeftClick(MouseEventArgs& event) {
    if (!event.handled && Contains(event) && HasValidRow()) {
        items_[static_cast<size_t>(hoveredRow_)]->OnLeftClick(event);
    } else if (items_.empty()) {
        RunAction();
    } else if (HasValidRow() && !items_[static_cast<size_t>(hoveredRow_)]->items_.empty()) {
        MouseEventArgs moved = ToSubMenu(event);
        items_[static_cast<size_t>(hoveredRow_)]->OnLeftClick(moved);
    }
    // Every click closes the menu and its sub-menus, after the action ran.
    event.handled = true;
    SetModalCaptureControl(nullptr);
}

void Menu::RunAction() {
    // Copies first: an action may delete this menu (and with it the stored function).
    const std::string text = GetText();
    void* const userData = userData_;
    if (textAction_) {
        const TextAction action = textAction_;
        action(text, userData);
    } else if (targetAction_) {
        const TargetAction action = targetAction_;
        action(target_, userData);
    } else if (memberAction_) {
        const TextAction action = memberAction_;
        action(text, userData);
    } else if (toggle_) {
        *toggle_ = !*toggle_;
    } else if (!text.empty()) {
        EventOccured(this);
    }
}

void Menu::OnRightClick(MouseEventArgs& event) {
    SetModalCaptureControl(nullptr);
    event.handled = true;
}

void Menu::OnLeftDrag(MouseEventArgs& event) {
    // The release that ends a drag counts as a click; the drag itself does nothing.
    if (!event.left)
        OnLeftClick(event);
}

void Menu::OnRightDrag(MouseEventArgs& event) {
    if (!event.right)
        OnRightClick(event);
}
