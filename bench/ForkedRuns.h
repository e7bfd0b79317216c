// What the GPU benchmarks that measure each case in a process of its own share: the fork that
// runs a case (so its peak RSS is its own) and the small window whose context the case uses.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "gui/DisplayState.h"
#include "gui/GLWindow.h"

namespace bench {

// The case's exit status; 128 when it did not exit.
inline int RunInChild(const std::function<int()>& run) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int result = run();
        std::fflush(stdout);
        _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

inline bool OpenBenchWindow(const char* title) {
    FullScreen = false;
    return GL::CreateGLWindow(title, 64, 64, 32);
}

inline void CloseBenchWindow() {
    GL::DeleteMainContext();
    GL::KillGLWindow();
}

} // namespace bench
