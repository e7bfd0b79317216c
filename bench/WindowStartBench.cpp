// Process start to the first swapped frame: the system's window (GL::CreateGLWindow and
// GL::ClearAndSwap) beside a plain SDL window with a GL context doing the same.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gui/DisplayState.h"
#include "gui/GLWindow.h"

#include "BenchSummary.h"
#include "WindowStartSupport.h"

namespace {

// The child's side of a round. It prints the monotonic clock right after the first swap and before
// the teardown, so closing the window is not part of the figure.
int RunOculentWindow() {
    FullScreen = false;
    if (!GL::CreateGLWindow("Window Start", 640, 480, 32))
        return 1;
    GL::ClearAndSwap();
    std::printf("%lld\n", static_cast<long long>(MonotonicNanoseconds()));
    GL::DeleteMainContext();
    GL::KillGLWindow();
    return 0;
}

} // namespace

// The program is its own child: with "--oculent" or "--plain" it opens one window and exits, and
// without them it runs the rounds that launch both.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--oculent") == 0)
        return RunOculentWindow();
    if (argc == 2 && std::strcmp(argv[1], "--plain") == 0)
        return RunPlainWindow(false);
    // An odd number, so the median is one of the measured values.
    constexpr int Rounds = 7;
    std::vector<double> oculent, plain;
    for (int round = 0; round < Rounds; ++round) {
        // Alternating, so both see the same warm caches.
        const double a = MeasureChild({"/proc/self/exe", "--oculent"});
        const double b = MeasureChild({"/proc/self/exe", "--plain"});
        // A negative result marks a failed child; a single one ends the whole run without a
        // summary row.
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "window_start: a window could not be opened\n");
            return 1;
        }
        oculent.push_back(a);
        plain.push_back(b);
    }
    std::printf("window_start: process start to first swapped frame, median of %d\n", Rounds);
    std::printf("  oculent (GL::CreateGLWindow + GL::ClearAndSwap): %8.1f ms\n", Median(oculent));
    std::printf("  plain SDL2 window + GL context + swap:          %8.1f ms\n", Median(plain));
    // 120 ms against 100 ms gives 1.20, the highest ratio that meets the goal.
    const double ratio = Median(oculent) / Median(plain);
    PrintSummaryRow("process start to first swapped frame", SummaryText("%.1f ms", Median(oculent)),
                    SummaryText("plain SDL window %.1f ms", Median(plain)), ratio, "<= 1.20", ratio <= 1.2);
    return 0;
}
