#include "gui/MouseInput.h"

#include "gui/Control.h"
#include "gui/DisplayState.h"

void MouseInput::SetTarget(Control* target) {
    ScopedLock lock(lock_);
    target_ = target;
}

Control* MouseInput::GetTarget() {
    ScopedLock lock(lock_);
    return target_;
}

void MouseInput::Enqueue(const WindowMessage& record) {
    ScopedLock lock(lock_);
    queue_.push_back(record);
}

int32_t MouseInput::ProcessQueue() {
    WindowMessage record;
    {
        ScopedLock lock(lock_);
        if (!target_) {
            queue_.clear();
            return 0;
        }
        if (queue_.empty())
            return 0;
        record = queue_.front();
        queue_.pop_front();
    }
    MouseSample sample;
    // Signed: a drag past the window's left or top edge stays negative.
    sample.x = static_cast<double>(PointParamX(record.lParam));
    sample.y = static_cast<double>(PointParamY(record.lParam));
    sample.modifiers = record.wParam & (MK_SHIFT | MK_CONTROL);
    // Wheel records already carry client coordinates. In side-by-side stereo the viewport is
    // half the window, so the right half maps onto the same GUI positions as the left; a drag
    // past the window's edges stays outside the viewport.
    const int32_t viewportWidth = ConfiguredWidth.load(std::memory_order_relaxed);
    if (StereoMode == 1 && viewportWidth > 0 && sample.x >= viewportWidth && sample.x < 2.0 * viewportWidth)
        sample.x -= viewportWidth;
    // The buttons as the translation recorded them with this record, not as they are now: a move
    // queued before a press would otherwise arrive as the start of a drag.
    const uint32_t held = record.wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
    switch (record.message) {
    case WM_MOUSEMOVE:
        sample.left = (held & MK_LBUTTON) != 0;
        sample.right = (held & MK_RBUTTON) != 0;
        sample.middle = (held & MK_MBUTTON) != 0;
        current_ = MouseEventArgs(previous_, sample);
        Deliver(current_);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // The pressed button alone: a press while another button is held is a plain kind 0.
        sample.left = record.message == WM_LBUTTONDOWN;
        sample.right = record.message == WM_RBUTTONDOWN;
        sample.middle = record.message == WM_MBUTTONDOWN;
        current_ = MouseEventArgs(previous_, sample);
        Deliver(current_);
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        current_ = MouseEventArgs(previous_, sample);
        Deliver(current_);
        // Every release is followed by a neutral move at the same place.
        current_.kind = MouseMoveOrPress;
        current_.dx = current_.dy = 0.0;
        current_.left = current_.right = current_.middle = false;
        current_.leftChanged = current_.rightChanged = current_.middleChanged = false;
        current_.dragStart = current_.dragEnd = false;
        Deliver(current_);
        break;
    case WM_MOUSEWHEEL: {
        const auto delta = static_cast<int16_t>(record.wParam >> 16);
        sample.wheel = delta > 0 ? 1.0 : -1.0;
        sample.left = (held & MK_LBUTTON) != 0;
        sample.right = (held & MK_RBUTTON) != 0;
        sample.middle = (held & MK_MBUTTON) != 0;
        current_ = MouseEventArgs(previous_, sample);
        current_.kind = MouseWheel;
        Deliver(current_);
        current_.wheel = 0.0;
        current_.kind = MouseMoveOrPress;
        Deliver(current_);
        break;
    }
    default:
        // WM_LBUTTONDBLCLK and anything else: nothing (the platform never sends a double click).
        break;
    }
    return 0;
}

void MouseInput::Deliver(const MouseEventArgs& event) {
    previous_ = event;
    Control* target = GetTarget();
    if (!target)
        return;
    MouseEventArgs delivered = event;
    target->PreviewMouse(delivered);
    target->DispatchMouse(delivered);
}
