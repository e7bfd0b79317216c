// The reactions of a pointed-at structure: hover, click with its modifier keys, and the
// opening of the element context menu.
#include "atlas/AtlasHooks.h"
#include "atlas/AtlasViewState.h"
#include "atlas/Element.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "gui/ColorForm.h"
#include "gui/GuiState.h"
#include "gui/Menu.h"
#include "gui/MouseEventArgs.h"
#include "platform/KeyState.h"

namespace {

constexpr uint8_t ShiftKey = 16;
constexpr uint8_t ControlKey = 17;
constexpr uint8_t AltKey = 18;
constexpr uint8_t CapsLockKey = 20;

bool KeyDown(uint8_t key) {
    return KeyState != nullptr && (KeyState[key] & 0x80) != 0;
}

} // namespace

void OpenElementContextMenu(Element* element) {
    if (Menu* menu = ElementContextMenu())
        menu->OpenAtMouse(CurrentMouseEvent, element);
}

void Element::OnHover(Element* element, MouseEventArgs& event) {
    if (event.handled)
        return;
    ClearHighlights(false);
    // Highlight shows the name through the root's and the key form's hover texts.
    Highlight(element, true);
    event.handled = true;
}

void Element::OnClicked(Element* element, MouseEventArgs& event) {
    if (event.handled)
        return;
    event.handled = true;
    if (element == nullptr)
        return;
    const bool shift = KeyDown(ShiftKey);
    const bool control = KeyDown(ControlKey);
    const bool alt = KeyDown(AltKey);
    const bool caps = KeyDown(CapsLockKey);
    const int32_t id = element->id;
    const AtlasHooks& hooks = GetAtlasHooks();
    if (shift && !control && !caps && !alt) {
        // The midline itself belongs to the left.
        if (event.x <= Midline)
            element->shownLeft = !element->shownLeft;
        else
            element->shownRight = !element->shownRight;
        ++VisibilityCounter;
    }
    if (control && !shift && !caps && !alt) {
        Log("Object Clicked - URL=" + std::to_string(id));
        if (hooks.navigatePage)
            hooks.navigatePage(id);
    }
    if (caps && !shift && !control && !alt && hooks.revealStructure)
        hooks.revealStructure(id);
    if (alt && !shift && !control && !caps) {
        if (ColorForm* picker = SharedColorForm())
            picker->Open(&element->color, nullptr, [id](Control*, ColorRGBA* color) {
                // Looked up again: the element may be gone by the time the picker confirms.
                if (Element* chosen = Element::Lookup(id, false); chosen != nullptr && color != nullptr)
                    chosen->color = *color;
            });
    }
    if (shift || control || caps || alt)
        Log("Object Clicked (x=" + ToString(event.x) + ", y=" + ToString(event.y) + ", UID=" + std::to_string(id) +
            ", L=" + (element->shownLeft ? "1" : "0") + ", R=" + (element->shownRight ? "1" : "0") + ")");
}
