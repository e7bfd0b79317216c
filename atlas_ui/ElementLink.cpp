/*
 * Draws a text line in a colour that follows the state of one atlas element, and turns pointer
 * events on it into highlighting, page navigation, a visibility toggle or a context menu. OnUpdate
 * resolves the element from its id; until that has succeeded, hovering and right clicks do
 * nothing, while a left click can still navigate by id. The element's flags are shared, so they
 * are read and written under ElementLock, and events already handled elsewhere are left alone.
 */
#include "atlas_ui/ElementLink.h"

#include <cstdint>

#include "atlas/AtlasHooks.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "gui/GuiState.h"
#include "gui/Menu.h"
#include "platform/Cursors.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

namespace {

bool ShiftHeld() {
    return (KeyState[VK_SHIFT] & 0x80) != 0;
}

} // namespace

ElementLink::ElementLink(Control* parent, int32_t top, int32_t left, int32_t width, const std::string& text,
                         int32_t elementId)
    : Label(parent, "ElementLink", top, left, width, text, LabelAlignLeft), elementId_(elementId) {}

void ElementLink::OnUpdate() {
    // A lookup that returns null is tried again on the next update; once found, the pointer is
    // kept.
    if (element_ == nullptr)
        element_ = Element::Lookup(elementId_, true);
}

ColorRGBA ElementLink::LinkColor() {
    bool highlighted = false;
    bool shown = false;
    ColorRGBA own;
    if (element_ != nullptr) {
        // The flags and the colour are copied together under the lock, so the choice below works
        // on one consistent state and holds no lock while it reads the theme.
        ScopedLock lock(ElementLock());
        highlighted = element_->highlighted;
        shown = element_->shownLeft || element_->shownRight;
        own = element_->color;
    }
    if (HoverControl.load() == this || highlighted) {
        const ThemeColor& theme = GuiTheme.highlight;
        return ColorRGBA{theme.red, theme.green, theme.blue, 255};
    }
    return shown ? own : PageLinkColor;
}

void ElementLink::DrawContent() {
    DrawText(LinkColor());
}

bool ElementLink::Contains(const MouseEventArgs& event) {
    if (IsDisabled())
        return false;
    return Control::Contains(event);
}

void ElementLink::HighlightAlone() {
    // Clearing comes first, otherwise the element highlighted before would stay lit beside this
    // one.
    Element::ClearHighlights(false);
    Element::Highlight(element_, true);
    if (const auto& keyFormText = GetAtlasHooks().keyFormText)
        keyFormText(Element::GetStructureName(elementId_));
}

void ElementLink::OnMouseMove(MouseEventArgs& event) {
    if (event.handled || element_ == nullptr || AtlasView == nullptr)
        return;
    HighlightAlone();
    SetMouseCursor(11);
    event.handled = true;
}

void ElementLink::OnLeftClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    if (AtlasView != nullptr && element_ != nullptr)
        HighlightAlone();
    if (element_ != nullptr && ShiftHeld()) {
        {
            ScopedLock lock(ElementLock());
            // An element shown on just one side counts as shown: left on and right off gives false
            // here, so both sides go off. The next Shift+click then turns both on.
            const bool hidden = !element_->shownLeft && !element_->shownRight;
            element_->shownLeft = hidden;
            element_->shownRight = hidden;
        }
        // Counted after the flags are written and the lock is released, so a reader that notices
        // the new count finds the new state.
        VisibilityCounter.fetch_add(1);
    } else {
        const AtlasHooks& hooks = GetAtlasHooks();
        if (hooks.hoverText && hooks.navigatePage)
            hooks.navigatePage(elementId_);
    }
    BringToFront();
    event.handled = true;
}

void ElementLink::OnRightClick(MouseEventArgs& event) {
    // The atlas's element menu, with the element as its user value, at the window's pointer
    // (menus are placed in the window, the event is in the parent's units).
    Menu* menu = ElementContextMenu();
    if (event.handled || menu == nullptr || element_ == nullptr)
        return;
    menu->OpenAtMouse(CurrentMouseEvent, element_);
    BringToFront();
    event.handled = true;
}

void ElementLink::OnMouseWheel(MouseEventArgs& event) {
    Control::OnMouseWheel(event);
}
