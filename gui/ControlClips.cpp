/*
 * Converts a control's geometry into window-pixel boxes for clipping, read afresh through its
 * virtual getters at each call.
 */
#include "gui/ControlClips.h"

#include "gui/Control.h"
#include "gui/Projection.h"

ScreenRect ControlScreenRect(Control& control) {
    return ScreenRect{control.GetScreenLeft(), control.GetScreenBottom(), control.GetScreenWidth(),
                      control.GetScreenHeight()};
}

void PushScissor(Control& control, uint8_t& guard) {
    PushScissor(ControlScreenRect(control), guard);
}

void PushViewViewport(Control& control, uint8_t& guard) {
    guard = 0;
    const ScreenRect rect = ControlScreenRect(control);
    // Height precedes width here, unlike in ScreenRect.
    PushViewport(rect.height, rect.width, guard, rect.left, rect.bottom);
}

int32_t GetControlBottom(Control& control) {
    // In the parent's GUI units, not window pixels: top 30 and height 20 give 50.
    return control.GetTop() + control.GetHeight();
}
