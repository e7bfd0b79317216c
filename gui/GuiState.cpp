#include "gui/GuiState.h"

#include "gui/Control.h"
#include "gui/Redraw.h"
#include "platform/WindowMessages.h"

// A worker changes a child list only under it, so its release asks for the frame that shows it.
CriticalSection GuiTreeLock(RequestRedrawFromWorker);
CriticalSection HoverLock;
CriticalSection FocusLock;

std::atomic<Control*> HoverControl{nullptr};
std::atomic<int64_t> HoverTime{0};
std::atomic<Control*> FocusedControl{nullptr};
std::atomic<Control*> ModalCaptureControl{nullptr};

MouseEventArgs CurrentMouseEvent;
MouseEventArgs PreviousMouseEvent;
MouseEventArgs DragStartMouseEvent;

void SetModalCaptureControl(Control* control) {
    ScopedLock lock(GuiTreeLock);
    ModalCaptureControl.store(control);
}

void LockKeyboardFocus() {
    FocusLock.Lock();
}

void UnlockKeyboardFocus() {
    FocusLock.Unlock();
}

bool DeliverKey(int32_t code) {
    LockKeyboardFocus();
    bool handled = false;
    // Held for the whole OnKey, so a focus change from another thread waits for the key; the
    // tree lock too (inside the focus lock, as in the mouse dispatch): a key raises its control
    // and its handlers may re-lay forms.
    if (Control* focused = FocusedControl.load()) {
        ScopedLock tree(GuiTreeLock);
        handled = focused->OnKey(code);
    }
    UnlockKeyboardFocus();
    return handled;
}

int32_t KeyCodeOfMessage(uint32_t message, uint32_t wParam) {
    switch (message) {
    case WM_CHAR:
        return static_cast<int32_t>(wParam & 0xFFu);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return static_cast<int32_t>(wParam & 0xFFu) + 256;
    default:
        return -1;
    }
}
