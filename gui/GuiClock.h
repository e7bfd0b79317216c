// The monotonic clock of GUI timings (hover time, tool-tip delay, animations). Tests install
// a clock of their own; the default is the steady clock.
#pragma once

#include <cstdint>

using GuiClockFunction = int64_t (*)();

// Milliseconds on a monotonic scale.
int64_t GuiClockMilliseconds();
// Whole seconds of the same clock.
int64_t GuiClockSeconds();
// Null restores the steady clock. Set before the threads that read it start.
void SetGuiClock(GuiClockFunction milliseconds);
