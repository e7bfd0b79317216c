// What the volumes need of the atlas's structure records (Element), which live in a higher
// folder: the atlas sets these hooks once at start-up. Until then an element has no id, a
// look-up finds nothing and drawing draws nothing.
#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gui/GuiTheme.h"

struct Element;
struct MouseEventArgs;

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

    // What the navigation tools do with elements (main thread).
    std::function<void(Element*, bool showName)> highlight;
    std::function<void(bool raiseCounter)> clearHighlights;
    std::function<std::string(int32_t id)> structureName;
    std::function<bool(const Element&)> isHighlighted;
    std::function<ColorRGBA(const Element&)> color;
    // The name record's text; empty without a record.
    std::function<std::optional<std::string>(const Element&)> name;
    std::function<void(Element&, bool left, bool right)> setShown;
    // Raises the counter that makes the atlas view rebuild its visible set.
    std::function<void()> raiseSceneChangeCounter;
    // Opens the element menu at the event for the element; false when there is no menu.
    std::function<bool(const MouseEventArgs&, Element*)> openContextMenu;
};

// Set once, before the threads that use elements start.
void SetElementHooks(const ElementHooks& hooks);
const ElementHooks& GetElementHooks();

// Through the hooks, with their defaults when a hook is empty.
int32_t ElementStructureId(const Element& element);
Element* LookupElement(int32_t id, bool create);
