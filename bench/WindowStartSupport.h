// What the window benchmarks share: the monotonic stamp, the plain SDL + GL window they are
// compared with, a child measured from its start to the stamp it prints, and the median.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

int64_t MonotonicNanoseconds();
// A plain SDL2 window with a compatibility GL context: clear, swap, print the stamp on stdout.
// With waitForQuit it then waits in SDL_WaitEvent until SDL_QUIT (SIGTERM), as an idle program
// would. Returns the exit status.
int RunPlainWindow(bool waitForQuit);
// Milliseconds from just before the child starts to the stamp it prints first; negative on failure.
double MeasureChild(const std::vector<std::string>& arguments);
double Median(std::vector<double> values);
