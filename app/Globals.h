// The shell's own globals: the loop's flags, the root document, the executable's path, and the hooks later subsystems (capture device, atlas view) fill.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "remote/CaptureBase.h"

class GLDocument;

// The main loop runs while it is set; cleared by close, signal, quit or decline.
extern std::atomic<bool> RunningFlag;
// Each pass first blocks for one window record (thin-client sessions); kept by the root.
extern std::atomic<bool> WaitMode;
// The executable's full file name ("Executable: ").
extern std::string ExecutablePath;
// Alpha of the GUI colour ("--initial-opacity").
extern uint8_t InitialOpacity;

extern GLDocument* RootDocument;

// The machine's address and host name as the connection-status form reports them; nothing
// fills them, so they stay empty.
extern std::string LocalAddressText;
extern std::string LocalHostText;

// The capture device as the shell sees it (remote/CaptureBase.h); the capture subsystem
// registers a factory.
using CaptureDeviceBase = CaptureBase;
using CaptureDeviceFactory = std::function<CaptureDeviceBase*()>;
void SetCaptureDeviceFactory(CaptureDeviceFactory factory);
const CaptureDeviceFactory& GetCaptureDeviceFactory();
extern std::atomic<CaptureDeviceBase*> CaptureDevice;

// What the shell asks of the atlas view until it exists; empty members mean "no atlas".
struct AtlasShellHooks {
    // The view animates (its EnabledSpin): frames are drawn continuously.
    std::function<bool()> continuousDrawing;
    // One slice up / down of the current body area (Page Up / Up, Page Down / Down).
    std::function<void()> sliceUp;
    std::function<void()> sliceDown;
};
AtlasShellHooks& AtlasHooksOfShell();

