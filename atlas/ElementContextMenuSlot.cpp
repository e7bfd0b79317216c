// Where the element context menu is kept until its maker (Element::BuildContextMenu) provides
// its own ElementContextMenu(); then this file goes.
#include "atlas/Element.h"

namespace {

Menu* Slot = nullptr;

} // namespace

Menu* ElementContextMenu() {
    return Slot;
}

void SetElementContextMenu(Menu* menu) {
    Slot = menu;
}
