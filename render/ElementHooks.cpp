/*
 * Holds the single hook table behind one accessor; both wrappers test their hook before calling
 * it.
 */
#include "render/ElementHooks.h"

namespace {
ElementHooks& Hooks() {
    // Constructed on the first call, so the order of static initialisers cannot matter.
    static ElementHooks hooks;
    return hooks;
}
} // namespace

void SetElementHooks(const ElementHooks& hooks) {
    Hooks() = hooks;
}

const ElementHooks& GetElementHooks() {
    return Hooks();
}

int32_t ElementStructureId(const Element& element) {
    return Hooks().structureId ? Hooks().structureId(element) : 0;
}

Element* LookupElement(int32_t id, bool create) {
    return Hooks().lookup ? Hooks().lookup(id, create) : nullptr;
}
