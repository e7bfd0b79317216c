// The pop-up and context menu. One class serves for a menu, its sub-menus and its items: a
// menu holds an ordered list of items, each itself a Menu that either carries an action or
// holds items of its own. Opened at a position, a menu becomes the root's modal capture
// control: it gets every mouse event (in window GUI coordinates) and is drawn over
// everything until the first left or right click closes it. The user value given at opening
// reaches the chosen item's action, so one shared menu can act on whichever control it was
// opened for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/Control.h"

class Menu : public Control {
  public:
    // Called with a copy of the item's text and the menu's user value.
    using TextAction = std::function<void(std::string text, void* userData)>;
    // Called with the target given at construction and the menu's user value.
    using TargetAction = std::function<void(void* target, void* userData)>;

    // The parent becomes the control parent and, when it is a menu, the owner. The name is
    // the text without its spaces.
    Menu(Control* parent, const std::string& text);
    Menu(Control* parent, const std::string& text, TextAction action);
    Menu(Control* parent, const std::string& text, void* target, TargetAction action);
    // Calls object->member(text, user value).
    template <class T>
    Menu(Control* parent, const std::string& text, T* object, void (T::*member)(std::string, void*))
        : Menu(parent, text) {
        memberAction_ = [object, member](std::string itemText, void* userData) {
            (object->*member)(std::move(itemText), userData);
        };
    }
    // A click inverts the bool (the owner's; no check mark is shown).
    Menu(Control* parent, const std::string& text, bool* toggle);
    // Deletes every item.
    ~Menu() override;

    // Appends the item (owned from now on) and widens and heightens the menu to fit its rows.
    // Null is ignored.
    void AddItem(Menu* item);
    Menu* AddItem(const std::string& text, TextAction action);
    Menu* AddItem(const std::string& text, void* target, TargetAction action);
    template <class T> Menu* AddItem(const std::string& text, T* object, void (T::*member)(std::string, void*)) {
        Menu* item = new Menu(this, text, object, member);
        AddItem(item);
        return item;
    }
    Menu* AddItem(const std::string& text, bool* toggle);

    // Makes the owner control the menu's parent and opens it at (x, y) in window GUI
    // coordinates, moved up or left by its own size where it would reach the window's edge.
    virtual void OpenAt(Control* owner, int32_t x, int32_t y, void* userData);
    // Keeps the parent and opens at the event's position (context menus of controls).
    virtual void OpenAtPointer(Control* control, const MouseEventArgs& event, void* userData);
    virtual void OpenAtMouse(const MouseEventArgs& event, void* userData);
    // Opens the menu where it is: the user value spreads to every item, no row is hovered, and
    // the menu becomes the modal capture control.
    virtual void SetUserData(void* userData);
    // A control the menu may have been opened for is going away: a user value equal to it
    // becomes null, so a later click cannot reach it.
    void ForgetUserData(void* userData);

    // An item's click without an action climbs the owners; the top menu tells its parent,
    // naming itself as the sender.
    void EventOccured(Control* sender) override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;

    Menu* GetOwner() const { return owner_; }
    int32_t GetHoveredRow() const { return hoveredRow_; }
    const std::vector<Menu*>& GetItems() const { return items_; }
    void* GetUserData() const { return userData_; }

    // The width after an item of that text width is added: the text width + 4 when wider,
    // then a width that falls short of the next multiple of 50 by less than 25 grows to that
    // multiple + 50.
    static int32_t FitWidth(int32_t width, int32_t textWidth);
    // The row under a y in the menu's parent coordinates, -1 for none.
    static int32_t RowAt(double y, int32_t top, int32_t lineHeight, size_t rowCount);
    // Where a menu of that size opens for a point: moved back by its size where it would
    // reach the window's edge (window pixels, compared with GUI units as given).
    static void PlaceAt(int32_t x, int32_t y, int32_t width, int32_t height, int32_t& left, int32_t& top);

  private:
    bool HasValidRow() const;
    // The event moved into the coordinates of the hovered row's sub-menu.
    MouseEventArgs ToSubMenu(const MouseEventArgs& event) const;
    void SpreadUserData(void* userData);
    // The leaf's action; touches no member after the action ran (it may delete the menu).
    void RunAction();

    Menu* owner_ = nullptr;
    int32_t hoveredRow_ = -1;
    std::vector<Menu*> items_;
    TextAction memberAction_;
    void* target_ = nullptr;
    TargetAction targetAction_;
    TextAction textAction_;
    bool* toggle_ = nullptr;
    void* userData_ = nullptr;
};
