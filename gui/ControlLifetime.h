// Controls are deleted on the main thread only: a worker dropping a control (or the last
// shared reference to one) posts the deletion to MainTaskQueue, so the main thread never
// reads a control that another thread freed.
#pragma once

#include <memory>
#include <utility>

#include "foundation/MainThread.h"

class Control;

// Deletes at once on the main thread, else posts the deletion to MainTaskQueue; the control
// leaves its parent's child list first. Null is ignored.
void DestroyControl(Control* control);

// A control held by shared pointers (progress forms) whose last release deletes it through
// DestroyControl.
template <class T, class... Args> std::shared_ptr<T> MakeSharedControl(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* control) { DestroyControl(control); });
}
