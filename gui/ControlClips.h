// The clips of a control's window rectangle (Control::GetScreenLeft and its neighbours): a
// scissor box, a viewport-and-scissor box for 3-D views inside a control, and the bottom
// edge used to place forms below a tool bar. Main thread, main context current.
#pragma once

#include <cstdint>

#include "gui/Projection.h"

class Control;

// The control's window rectangle (left, bottom, width, height in window pixels).
ScreenRect ControlScreenRect(Control& control);
void PushScissor(Control& control, uint8_t& guard);
// Clears the guard, then PushViewport with the control's window rectangle.
void PushViewViewport(Control& control, uint8_t& guard);
// GetTop + GetHeight through the virtual operations.
int32_t GetControlBottom(Control& control);
