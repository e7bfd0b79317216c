// The program's spine: start-up in its fixed order, the main loop, and the shutdown order.
#pragma once

#include <cstdint>

// Exit codes of the process.
enum ExitCode : int {
    ExitNormal = 0,
    ExitProgramFolder = 1,
    ExitConfiguration = 1,
    ExitWindowCreation = 2,
    ExitFonts = 3,
};

// The entry point's work: signals, program folder, log, keys, resources, crash handler,
// instance check, options, then RunApplication. Returns the exit code.
int OculentMain(int argc, char** argv);
// Configuration, window, capabilities, capture device and poll thread, timers, fonts,
// shaders, remote-service client, root document, main loop, shutdown.
int RunApplication();
// Fonts, shaders, the remote-service client, the GUI sizes and the root document with its
// core forms; false when a font is unusable.
bool InitApplication();
// The three fonts; false (after its box and log line) at the first unusable one.
bool LoadFonts();
void LogGLCapabilities();
// Asks the capture factory for a device: "Testing CaptureRGB", "Using RGB-Pro" or
// "No Capture Devices found".
void TestCaptureDevice();
