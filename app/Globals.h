// The shell's own globals: the loop's flags, the root document, the executable's path, and the hooks later subsystems (capture device, atlas view) fill.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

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

// The capture device as the shell sees it; the capture subsystem registers a factory.
class CaptureDeviceBase {
  public:
    virtual ~CaptureDeviceBase() = default;
    virtual bool Initialize() = 0;
    // One poll of the device (the poll thread, every 16 ms).
    virtual void Poll() {}
    // 1 while capturing; any thread.
    virtual int32_t CaptureState() const { return 0; }
    // A video signal is present at the input; any thread.
    virtual bool SignalPresent() const { return false; }
};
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

