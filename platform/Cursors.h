// The 12 mouse cursors by index: 0 arrow, 1 I-beam, 2 wait, 3 cross, 4 up arrow, 5 sizing
// north-west/south-east, 6 north-east/south-west, 7 west/east, 8 north/south, 9 size all,
// 10 hand, 11 help. X11 has no up-arrow or help cursor; both show the arrow. Main thread.
#pragma once

#include <cstdint>

constexpr int32_t MouseCursorCount = 12;

// Makes the cursors not made yet; needs video (after the window exists), so it runs at
// start-up after window creation rather than at load time.
void LoadMouseCursors();
// Shows the cursor of that index (outside 0-11: the arrow); nothing when it is already shown.
void SetMouseCursor(int32_t index);
// The index last set.
int32_t GetMouseCursorIndex();
