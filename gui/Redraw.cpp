#include "gui/Redraw.h"

#include <atomic>

namespace {
std::atomic<bool> redrawRequested{false};
} // namespace

void RequestRedraw() {
    redrawRequested.store(true, std::memory_order_release);
}

bool TakeRedrawRequest() {
    return redrawRequested.exchange(false, std::memory_order_acq_rel);
}
