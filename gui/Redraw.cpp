#include "gui/Redraw.h"

#include <atomic>

#include "foundation/MainThread.h"
#include "foundation/TaskQueue.h"
#include "platform/MessagePump.h"

namespace {

std::atomic<bool> redrawRequested{false};

// Posts reach the loop through the queues' hook, as foundation cannot include the loop. This
// file is linked wherever the loop takes requests, so the hook is in place before main.
const bool taskQueuesWake = [] {
    MainTaskQueue().SetPostHook(RequestRedraw);
    GLTaskQueue().SetPostHook(RequestRedraw);
    return true;
}();

} // namespace

void RequestRedraw() {
    // One wake per frame at most: a request already pending has its wake under way.
    if (!redrawRequested.exchange(true, std::memory_order_acq_rel))
        WakeWindowMessageWait();
}

void RequestRedrawFromWorker() {
    if (!IsMainThread())
        RequestRedraw();
}

bool TakeRedrawRequest() {
    return redrawRequested.exchange(false, std::memory_order_acq_rel);
}
