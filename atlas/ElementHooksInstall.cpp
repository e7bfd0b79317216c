// InstallElementHooks: the volume sets and the navigation tools reach the element table through
// render/ElementHooks.h.
#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "gui/Menu.h"
#include "render/ElementHooks.h"

// Connects code that knows only the ElementHooks interface to the element table. Each hook is a
// lambda without captures that reads or changes an element or forwards to an Element function, and
// the filled set is handed over in one piece at the end. Several hooks take ElementLock
// themselves, while others leave locking to the function they call or to the caller.
void InstallElementHooks() {
    ElementHooks hooks;
    hooks.structureId = [](const Element& element) { return element.id; };
    hooks.leftVisible = [](const Element& element) { return element.shownLeft; };
    hooks.rightVisible = [](const Element& element) { return element.shownRight; };
    hooks.lookup = [](int32_t id, bool create) { return Element::Lookup(id, create); };
    hooks.beginDrawing = [] { Element::BeginDrawing(); };
    hooks.draw = [](Element& element) { Element::Draw(&element); };
    // The volume sets pass no clipping slab: their element pass draws whole models.
    hooks.drawTransformed = [](Element& element, int32_t, const glm::dmat4& matrix) {
        ClipPlaneSet planes;
        Element::DrawTransformed(planes, matrix, &element);
    };
    hooks.highlight = [](Element* element, bool showName) {
        ScopedLock lock(ElementLock());
        Element::Highlight(element, showName);
    };
    hooks.clearHighlights = [](bool raiseCounter) {
        ScopedLock lock(ElementLock());
        Element::ClearHighlights(raiseCounter);
    };
    hooks.structureName = [](int32_t id) {
        ScopedLock lock(ElementLock());
        return Element::GetStructureName(id);
    };
    hooks.isHighlighted = [](const Element& element) {
        ScopedLock lock(ElementLock());
        return element.highlighted;
    };
    hooks.color = [](const Element& element) {
        ScopedLock lock(ElementLock());
        return element.color;
    };
    hooks.name = [](const Element& element) -> std::optional<std::string> {
        ScopedLock lock(ElementLock());
        if (!element.nameRecord)
            return std::nullopt;
        // The name is copied into the result while the lock is held, so the caller's text does not
        // depend on the record afterwards.
        return element.nameRecord->name;
    };
    // Does not raise VisibilityCounter: the caller must use raiseSceneChangeCounter afterwards, or
    // UpdateVisibleSet keeps the old set. One raise can cover many changes.
    hooks.setShown = [](Element& element, bool left, bool right) {
        ScopedLock lock(ElementLock());
        element.shownLeft = left;
        element.shownRight = right;
    };
    hooks.raiseSceneChangeCounter = [] { ++VisibilityCounter; };
    hooks.openContextMenu = [](const MouseEventArgs& event, Element* element) {
        // False tells the caller that no menu was opened because none is in the slot.
        Menu* menu = ElementContextMenu();
        if (!menu)
            return false;
        // The element goes along as the user value that the menu's handlers get back.
        menu->OpenAtMouse(event, element);
        return true;
    };
    SetElementHooks(hooks);
}
