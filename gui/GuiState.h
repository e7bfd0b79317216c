// The process-wide GUI state every control consults: the tree, hover and focus locks, the
// hover, focus and modal capture controls, and the root's mouse events.
//
// Lock order on the main thread: FocusLock -> GuiTreeLock -> HoverLock -> a control's Screen
// lock. Worker threads never hold two GUI locks at once, and a handler running under the
// dispatch's tree lock never waits for a worker that may need that lock (such waits go to a
// posted task).
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/Locks.h"
#include "gui/MouseEventArgs.h"

class Control;

// Guards every child list; held by the root around its update, draw and mouse dispatch. A
// release off the main thread asks for a frame (RequestRedrawFromWorker).
extern CriticalSection GuiTreeLock;
// Orders the writers of HoverControl and HoverTime.
extern CriticalSection HoverLock;
// Guards FocusedControl; held while a key is delivered.
extern CriticalSection FocusLock;

// The control under the pointer (written under HoverLock) and the GuiClock second at which
// it became so.
extern std::atomic<Control*> HoverControl;
extern std::atomic<int64_t> HoverTime;
// The control with the keyboard focus (written under FocusLock).
extern std::atomic<Control*> FocusedControl;
// The control that receives every mouse event while set, an open menu (written under
// GuiTreeLock).
extern std::atomic<Control*> ModalCaptureControl;

// The root's current event in GUI units, the one before it, and the first event of the drag
// in progress (or the last one). Main thread.
extern MouseEventArgs CurrentMouseEvent;
extern MouseEventArgs PreviousMouseEvent;
extern MouseEventArgs DragStartMouseEvent;

void SetModalCaptureControl(Control* control);

void LockKeyboardFocus();
void UnlockKeyboardFocus();
// Gives a key to the focused control under the focus lock: a character code 0-255, or a
// virtual-key code + 256. False without a focused control, else what its OnKey answered.
bool DeliverKey(int32_t code);
// The code DeliverKey takes for a window record: WM_CHAR -> the character, WM_KEYDOWN and
// WM_SYSKEYDOWN -> virtual key + 256; -1 for every other record.
int32_t KeyCodeOfMessage(uint32_t message, uint32_t wParam);
