#include "gui/ControlLifetime.h"

#include <thread>

#include "foundation/TaskQueue.h"
#include "gui/Control.h"

namespace {

const std::thread::id mainThreadId = std::this_thread::get_id();

// The control leaves its parent's list before its destructors run: a worker walking that list
// under the tree lock (raising a form) must never call into a control being destroyed.
void DetachAndDelete(Control* control) {
    if (Control* parent = control->GetParent())
        parent->RemoveChild(control);
    delete control;
}

} // namespace

bool IsMainThread() {
    return std::this_thread::get_id() == mainThreadId;
}

void DestroyControl(Control* control) {
    if (!control)
        return;
    if (IsMainThread()) {
        DetachAndDelete(control);
        return;
    }
    MainTaskQueue().Post([control] { DetachAndDelete(control); });
}
