// Turns the window's mouse records into MouseEventArgs (kinds, movement, drag flags) and hands
// each to one target control, the root. The window procedure queues a record and processes
// it at once. Main thread; the target is read and set under the input's lock.
#pragma once

#include <deque>

#include "foundation/Locks.h"
#include "gui/MouseEventArgs.h"
#include "platform/WindowMessages.h"

class Control;

class MouseInput {
  public:
    void SetTarget(Control* target);
    Control* GetTarget();

    void Enqueue(const WindowMessage& record);
    // Processes the front record: a press, move or wheel becomes one event, a release or wheel
    // is followed by a neutral move at the same place. Without a target every queued record
    // is dropped. Returns 0.
    int32_t ProcessQueue();
    // Stores the event as the previous one and gives it to the target (PreviewMouse, then
    // DispatchMouse), in window pixels.
    void Deliver(const MouseEventArgs& event);

    const MouseEventArgs& PreviousEvent() const { return previous_; }

  private:
    CriticalSection lock_;
    Control* target_ = nullptr;
    MouseEventArgs previous_;
    MouseEventArgs current_;
    std::deque<WindowMessage> queue_;
};
