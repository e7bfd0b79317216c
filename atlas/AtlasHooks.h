// AtlasHooks: the atlas's only way up to the shell and the anatomy forms, which fill these
// slots; the atlas never includes them.
//
// Rule for every slot: its filler sets it on the main thread before any worker can call it and
// clears it in its destructor; the slot's target locks its own data, since a worker may call
// it. Slots are called with ElementLock held, so a target's lock must never be held by anyone
// waiting for ElementLock. An empty slot means its target does not exist, and the step that
// would call it is skipped.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The displacement form's state as the element program reads it.
struct DisplacementState {
    bool enabled = false;
    // Scene coordinates.
    glm::dvec3 centre{0.0};
    float mass = 0.0f;
    float infiltration = 0.0f;
};

struct AtlasHooks {
    // The root document's hover-structure text. Set while the root document exists, so "the
    // root document exists" is this slot being set.
    std::function<void(const std::string&)> hoverText;
    // The key form's highlighted-structure text.
    std::function<void(const std::string&)> keyFormText;
    // The displacement form's state; empty while the form does not exist.
    std::function<std::optional<DisplacementState>()> displacement;
    // Opens a knowledge page by its id in the page browser.
    std::function<void(int32_t id)> navigatePage;
    // Shows a ready page text under a title in the page browser.
    std::function<void(const std::string& title, const std::string& text)> showPageText;
    // Shows a structure in the hierarchy and info panel.
    std::function<void(int32_t id)> revealStructure;
};

// The process's hooks; never destroyed.
AtlasHooks& GetAtlasHooks();
