// The diagnostic console: on Linux the terminal the program was started from.
#pragma once

#include <cstdint>

// Makes standard input, output and error unbuffered and keeps the C++ streams synchronised
// with them, so diagnostic output is seen at once (and survives a crash or _exit). The line
// count is kept for the caller's information only; no window is opened. A second call is
// harmless.
void OpenDebugConsole(int32_t lines);
// The line count of the last OpenDebugConsole; 0 before.
int32_t DebugConsoleLines();
