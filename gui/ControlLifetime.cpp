#include "gui/ControlLifetime.h"

#include <thread>

#include "foundation/TaskQueue.h"
#include "gui/Control.h"

namespace {

const std::thread::id mainThreadId = std::this_thread::get_id();

} // namespace

bool IsMainThread() {
    return std::this_thread::get_id() == mainThreadId;
}

void DestroyControl(Control* control) {
    if (!control)
        return;
    if (IsMainThread()) {
        delete control;
        return;
    }
    MainTaskQueue().Post([control] { delete control; });
}
