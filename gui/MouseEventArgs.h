// One mouse event: position, movement, buttons, wheel, kind and drag flags. Built by
// MouseInput from the window's mouse records in window pixels; the root converts it to GUI
// units and Control::ToLocal to a parent's coordinates. Copied by value everywhere.
#pragma once

#include <cstdint>

// The kinds of MouseEventArgs::kind.
enum MouseEventKind : int32_t {
    MouseMoveOrPress = 0, // also any button combination that fits no other kind
    MouseLeftClick = 1,   // releases
    MouseRightClick = 2,
    MouseMiddleClick = 3,
    MouseLeftDrag = 4, // one button held, the others up and unchanged
    MouseRightDrag = 5,
    MouseMiddleDrag = 6,
    MouseWheel = 7,
};

// What one window record says before it becomes an event.
struct MouseSample {
    double x = 0.0;
    double y = 0.0;
    bool left = false;
    bool right = false;
    bool middle = false;
    // +1 away from the user, -1 towards, 0 otherwise.
    double wheel = 0.0;
    // MK_SHIFT | MK_CONTROL bits of the record.
    uint32_t modifiers = 0;
};

struct MouseEventArgs {
    MouseEventArgs() = default;
    // The event following `previous` for the sample: movement, changes, kind and drag flags.
    MouseEventArgs(const MouseEventArgs& previous, const MouseSample& sample);
    MouseEventArgs(const MouseEventArgs&) = default;
    MouseEventArgs& operator=(const MouseEventArgs&) = default;
    virtual ~MouseEventArgs() = default;

    double x = 0.0;
    double y = 0.0;
    // Depth, 0 from input; the atlas's mouse handling sets and reads it.
    double z = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    bool left = false;
    bool right = false;
    bool middle = false;
    bool leftChanged = false;
    bool rightChanged = false;
    bool middleChanged = false;
    double wheel = 0.0;
    bool dragStart = false;
    bool dragEnd = false;
    // Set by the control that took the event; controls ignore handled events.
    bool handled = false;
    int32_t kind = MouseMoveOrPress;
    int32_t previousKind = MouseMoveOrPress;
    uint32_t modifiers = 0;
};

// The kind of an event from its button states and changes.
int32_t ClassifyMouseEvent(bool left, bool right, bool middle, bool leftChanged, bool rightChanged, bool middleChanged);
