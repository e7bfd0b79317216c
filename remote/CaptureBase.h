// CaptureBase: the capture source as the shell sees it. The shell creates one device at
// start-up, polls it from its poll thread, draws it in the root's draw pass and deletes it at
// shutdown. The thread of CThread is never started for a capture device.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/CThread.h"

class CaptureBase : public CThread {
  public:
    CaptureBase() = default;
    ~CaptureBase() override = default;

    // Never started: a card does its work in its library's callbacks.
    uint32_t Run(uint32_t) override { return 0; }

    virtual bool Initialize() = 0;
    // One poll of the device (the poll thread, every 16 ms).
    virtual void Poll() {}
    // CaptureKind: 1 once a card reader has begun initialising; any thread.
    virtual int32_t CaptureState() const { return CaptureKind.load(); }
    // A video signal is present at the input; any thread.
    virtual bool SignalPresent() const { return false; }
    // Draws the overlay; main thread, the GUI's orthographic projection set.
    virtual void Draw() {}

    std::vector<unsigned char> Frames;
    // Frames delivered by the card ("Grabbed: ") and drawn ("Drawn: ").
    std::atomic<int32_t> FramesGrabbed{0};
    std::atomic<int32_t> FramesDrawn{0};
    // The overlay rectangle's top-left corner in window pixels, y downwards.
    int32_t Top = 0;
    int32_t Left = 0;
    std::atomic<bool> Capturing{false};
    std::atomic<int32_t> CaptureKind{0};
};
