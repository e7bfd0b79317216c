// Window timers by id on a monotonic clock. A due timer yields one WM_TIMER record
// (wParam = id) when the queue is otherwise empty; missed periods are not made up, so at
// most one record per id is ever pending. Main thread.
#pragma once

#include <cstdint>

// Starts or replaces the timer of that id (an interval of 0 counts as 1 ms).
void SetWindowTimer(uint32_t id, uint32_t intervalMs);
void KillWindowTimer(uint32_t id);
void KillAllWindowTimers();
// The caret blink interval in milliseconds.
uint32_t GetCaretBlinkTime();
