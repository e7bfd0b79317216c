#include "gui/ControlLifetime.h"

#include "foundation/TaskQueue.h"
#include "gui/Control.h"

namespace {

// The control leaves its parent's list before its destructors run: a worker walking that list
// under the tree lock (raising a form) must never call into a control being destroyed.
void DetachAndDelete(Control* control) {
    if (Control* parent = control->GetParent())
        parent->RemoveChild(control);
    delete control;
}

} // namespace

void DestroyControl(Control* control) {
    if (!control)
        return;
    if (IsMainThread()) {
        DetachAndDelete(control);
        return;
    }
    MainTaskQueue().Post([control] { DetachAndDelete(control); });
}
