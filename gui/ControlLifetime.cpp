#include "gui/ControlLifetime.h"

#include "foundation/TaskQueue.h"
#include "gui/Control.h"

void DestroyControl(Control* control) {
    if (!control)
        return;
    if (IsMainThread()) {
        delete control;
        return;
    }
    MainTaskQueue().Post([control] { delete control; });
}
