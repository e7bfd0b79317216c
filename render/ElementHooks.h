// What the volumes need of the atlas's structure records (Element), which live in a higher
// folder: the atlas sets these hooks once at start-up. Until then an element has no id, a
// look-up finds nothing and drawing draws nothing.
#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <functional>

struct Element;

struct ElementHooks {
    std::function<int32_t(const Element&)> structureId;
    std::function<bool(const Element&)> leftVisible;
    std::function<bool(const Element&)> rightVisible;
    // The element of a structure id; with create, made when missing.
    std::function<Element*(int32_t id, bool create)> lookup;
    // Sets the client state the element drawings use (pushes the client attributes).
    std::function<void()> beginDrawing;
    std::function<void(Element&)> draw;
    std::function<void(Element&, int32_t value, const glm::dmat4& matrix)> drawTransformed;
};

// Set once, before the threads that use elements start.
void SetElementHooks(const ElementHooks& hooks);
const ElementHooks& GetElementHooks();

// Through the hooks, with their defaults when a hook is empty.
int32_t ElementStructureId(const Element& element);
Element* LookupElement(int32_t id, bool create);
