// What the standard controls share: whether a control takes an event, the pressed look,
// caption placement and colours, and the bevelled face of buttons. The placement and colour
// rules are plain functions that drawing calls, so they are checked without GL.
#pragma once

#include <cstdint>

#include "gui/Control.h"

// Where a text starts, in the control's own coordinates.
struct TextPlacement {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TextPlacement&) const = default;
};

struct Paddings {
    int32_t top = 2;
    int32_t left = 2;
    int32_t right = 2;
    int32_t bottom = 2;
};

// Caption alignment bits of buttons and toggle buttons.
enum CaptionAlignment : uint32_t {
    CaptionLeft = 0x01,
    CaptionCentre = 0x02,
    CaptionRight = 0x04,
    CaptionTop = 0x08,
    CaptionBottom = 0x10,
    CaptionMiddle = 0x20,
};

// The control is the hover control or contains the event.
bool IsHit(Control& control, const MouseEventArgs& event);
// The left button is down over the control (the root's current event and the hover control).
bool LooksPressed(Control& control);

// The caption's start by the alignment bits: horizontally left, right, centre (tested in that
// order), vertically top, bottom, middle; no bit of a group gives 0. Each half is an integer
// division of its own term.
TextPlacement PlaceCaption(uint32_t alignment, int32_t width, int32_t height, int32_t textWidth, int32_t lineHeight,
                           const Paddings& paddings);
// A button's caption: the highlight while hovered, else grey while disabled, else its colour.
ColorRGBA ButtonCaptionColor(bool hovered, bool disabled, const ColorRGBA& highlight, const ColorRGBA& text);
// A toggle button's caption: as a button's, but green while checked.
ColorRGBA ToggleCaptionColor(bool hovered, bool disabled, bool checked, const ColorRGBA& highlight,
                             const ColorRGBA& text);

// The bevelled face over (0, 0)-(width, height): filled (darker raised, lighter pressed, the
// disabled background when disabled), light and dark edges, with the GUI alpha.
void DrawRaisedButtonFace(int32_t width, int32_t height, bool disabled);
void DrawPressedButtonFace(int32_t width, int32_t height, bool disabled);

// A right click as buttons and check boxes take it (also while disabled): when not handled
// and hit, opens the context menu at the pointer with the control as owner and no user
// value, and marks the event.
void OpenContextMenuOnRightClick(Control& control, MouseEventArgs& event);

// A right click as labels, panels and sub views take it: when not handled and hit, raises the
// control and opens its context menu at the pointer with the control as user value; the event
// stays unhandled.
void RaiseAndOpenContextMenu(Control& control, MouseEventArgs& event);
