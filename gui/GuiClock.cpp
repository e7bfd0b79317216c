/*
 * Serves GUI time through one replaceable function pointer, so both readings follow whichever
 * clock was installed last.
 */
#include "gui/GuiClock.h"

#include <atomic>
#include <chrono>

namespace {

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<GuiClockFunction> clockFunction{&SteadyMilliseconds};

} // namespace

int64_t GuiClockMilliseconds() {
    return clockFunction.load(std::memory_order_acquire)();
}

int64_t GuiClockSeconds() {
    // Read once, so the sign test and the division agree: 1999 gives 1, while -1 gives -((1 + 999)
    // / 1000) = -1.
    const int64_t milliseconds = GuiClockMilliseconds();
    // Whole seconds rounded down, also before the clock's zero.
    return milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
}

void SetGuiClock(GuiClockFunction milliseconds) {
    clockFunction.store(milliseconds ? milliseconds : &SteadyMilliseconds, std::memory_order_release);
}
