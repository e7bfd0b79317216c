// InstallElementHooks: the volume sets reach the element table through render/ElementHooks.h.
#include "atlas/Element.h"
#include "render/ElementHooks.h"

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
    SetElementHooks(hooks);
}
