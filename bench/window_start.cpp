// Process start to the first swapped frame: the system's window (GL::CreateGLWindow and
// GL::ClearAndSwap) beside a plain SDL window with a GL context doing the same.
#include <SDL2/SDL.h>
#include <GL/gl.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "gui/DisplayState.h"
#include "gui/GLWindow.h"

namespace {

int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int RunOculentWindow() {
    FullScreen = false;
    if (!GL::CreateGLWindow("Window Start", 640, 480, 32))
        return 1;
    GL::ClearAndSwap();
    // The stamp is taken before the teardown, so closing the window is not part of the measured
    // time.
    std::printf("%lld\n", static_cast<long long>(MonotonicNanoseconds()));
    GL::DeleteMainContext();
    GL::KillGLWindow();
    return 0;
}

int RunPlainWindow() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    // SDL reads these attributes when it creates the window and context, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("Plain", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context)
        return 1;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    std::printf("%lld\n", static_cast<long long>(MonotonicNanoseconds()));
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// Milliseconds from just before the child starts to its first swapped frame; negative on failure.
double MeasureChild(const char* self, const char* mode) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const int64_t start = MonotonicNanoseconds();
    const pid_t child = fork();
    if (child == 0) {
        // The child's stdout becomes the pipe's write end and survives the exec, which is how the
        // printed stamp reaches the parent.
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl(self, self, mode, static_cast<char*>(nullptr));
        // Reached only when execl fails. Status 127 makes the parent report -1, and _exit leaves
        // the stdio buffers copied from the parent unflushed.
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[64];
    ssize_t count = 0;
    // Reads to end of file before waitpid, so a child can never block on a full pipe while the
    // parent waits for it.
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(count));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty())
        return -1;
    // stoll stops at the newline after the digits. A start of 5000000000 and a stamp of 5120500000
    // give 120.5 ms.
    return static_cast<double>(std::stoll(output) - start) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--oculent") == 0)
        return RunOculentWindow();
    if (argc == 2 && std::strcmp(argv[1], "--plain") == 0)
        return RunPlainWindow();
    // An odd count leaves one middle sample: Median picks element 7 / 2 = 3 of the sorted seven.
    constexpr int Rounds = 7;
    std::vector<double> oculent, plain;
    for (int round = 0; round < Rounds; ++round) {
        // Alternating, so both see the same warm caches.
        const double a = MeasureChild("/proc/self/exe", "--oculent");
        // After the fork /proc/self/exe still names this program, so it runs itself again and the
        // mode argument picks the window in main.
        const double b = MeasureChild("/proc/self/exe", "--plain");
        // One failed child ends the whole benchmark, which keeps a -1 from entering the samples
        // and pulling the median down.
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
    return 0;
}
