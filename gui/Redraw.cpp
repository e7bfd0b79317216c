#include "gui/Redraw.h"

#include <atomic>
#include <limits>

#include "foundation/MainThread.h"
#include "foundation/TaskQueue.h"
#include "gui/GuiClock.h"
#include "platform/MessagePump.h"

namespace {

constexpr int64_t NoMoment = std::numeric_limits<int64_t>::max();

std::atomic<bool> redrawRequested{false};
// The earliest moment a frame was asked for (GuiClockMilliseconds), NoMoment when none.
std::atomic<int64_t> redrawMoment{NoMoment};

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

void RequestRedrawAt(int64_t guiClockMs) {
    int64_t pending = redrawMoment.load(std::memory_order_acquire);
    while (guiClockMs < pending && !redrawMoment.compare_exchange_weak(pending, guiClockMs, std::memory_order_acq_rel))
        ;
}

bool TakeRedrawRequest() {
    bool due = redrawRequested.exchange(false, std::memory_order_acq_rel);
    int64_t moment = redrawMoment.load(std::memory_order_acquire);
    // A later moment asked for meanwhile is asked again by the frame this one draws.
    if (moment != NoMoment && GuiClockMilliseconds() >= moment &&
        redrawMoment.compare_exchange_strong(moment, NoMoment, std::memory_order_acq_rel))
        due = true;
    return due;
}

bool RedrawMomentPending() {
    return redrawMoment.load(std::memory_order_acquire) != NoMoment;
}
