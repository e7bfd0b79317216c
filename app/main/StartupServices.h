// The start-up steps that come from the crash-dump, debug-console and file-dialog parts: the
// one place where the shell reaches them. Members left empty are skipped.
#pragma once

#include <cstdint>
#include <functional>

struct StartupServices {
    // Installs the crash handler (skipped under a debugger).
    std::function<void()> installCrashHandler;
    // Opens a console window with that many buffer lines ("--debug" 150, "--help" 50).
    std::function<void(int32_t lines)> openDebugConsole;
    // Installs the platform's file chooser and its GL-context hooks, before the window exists.
    std::function<void()> installFileChooser;
};

// Filled with the program's services; tests replace members.
StartupServices& GetStartupServices();
