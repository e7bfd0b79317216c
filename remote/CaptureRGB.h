// CaptureRGB: the capture card reader. It loads the card library at run time, opens the input
// with a usable signal, and copies every frame the library delivers on its own thread into a
// process-wide frame buffer under FrameLock; the main thread uploads the newest frame and
// draws it as the capture overlay, or a wandering no-signal picture while the signal is gone.
//
// Lock order: FrameLock is never held while the library is called to stop or close an input,
// since those calls wait for a frame callback in flight, which takes FrameLock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/CaptureCard.h"
#include "remote/CaptureBase.h"

class CaptureRGB : public CaptureBase {
  public:
    // Whether the capture overlay is shown (the root's flag); empty means never.
    using OverlayQuery = std::function<bool()>;

    explicit CaptureRGB(OverlayQuery overlayShown = {});
    ~CaptureRGB() override;

    bool Initialize() override;
    void Draw() override;
    bool SignalPresent() const override { return SignalCopy.load(); }

    // Copies the shared signal flag into SignalCopy and returns it.
    bool UpdateSignalState();
    // Stops an open input, chooses the input again and starts it; the library's result.
    uint32_t RestartCapture();
    void QueryCaptureLimits();
    void PauseCapture();
    // "RGBPro.bmp" in the program folder: the frame texture as a 32-bit BMP.
    bool SaveFrameImage();
    void SetCaptureSize(uint32_t width, uint32_t height);
    void SaveOverlaySettings();
    void LoadOverlaySettings();

    uint32_t StartCapture(uint32_t input);
    uint32_t StopCapture();
    uint32_t FindInput(uint32_t& width, uint32_t& height);
    void CreateOutputBitmap(uint32_t width, uint32_t height);
    bool SaveFrameBitmap(const std::string& path);

    // The header handed back with every buffer; null before Initialize allocates it.
    const RGBBITMAPINFOHEADER* OutputHeader() const;
    // The seed Initialize gives the no-signal picture's positions (default: the time).
    void SetRandomSeed(uint32_t seed) { seed_ = seed; }
    // The no-signal picture's position (main thread).
    static void NoSignalPosition(int32_t& x, int32_t& y);

    // Called by the frame callback after its stopping check, before it takes FrameLock
    // (tests hold a callback in flight there). Set while no capture runs.
    static void SetFrameArrivalHook(std::function<void()> hook);
    // A copy of the frame buffer with its sizes, under FrameLock.
    static std::vector<unsigned char> CopyFrame(int32_t& width, int32_t& height, int32_t& bytesPerPixel);
    // The shared stopping flag.
    static bool StoppingFlag();

    // The Part's SignalPresent: the object's copy of the shared signal flag.
    std::atomic<bool> SignalCopy{false};
    // Initialize got through: the library loaded and capture started.
    std::atomic<bool> Initialised{false};
    uint32_t InputWidthMinimum = 0;
    uint32_t InputWidth = 0;
    uint32_t InputWidthMaximum = 0;
    uint32_t InputHeightMinimum = 0;
    uint32_t InputHeight = 0;
    uint32_t InputHeightMaximum = 0;
    int32_t OutputWidth = 0;
    int32_t OutputHeight = 0;
    // The Part's CaptureState: the state value read from the card.
    uint32_t CardState = 0;
    uint32_t InputCount = 0;
    uint32_t Input = 0;
    uint32_t FrameRate = 0;

  private:
    static void OnFrameCaptured(RGBWINDOW window, HRGB input, const RGBBITMAPINFOHEADER* header, void* pixels,
                                RGBUSERDATA userData);
    static void OnNoSignal(RGBWINDOW window, HRGB input, RGBUSERDATA userData);
    static void OnInvalidSignal(RGBWINDOW window, HRGB input, uint32_t horClock, uint32_t verClock,
                                RGBUSERDATA userData);
    // A new random place for the no-signal picture in the window.
    void PlaceNoSignalPicture();
    // Puts the frame buffer into ColorTexture; under FrameLock, main thread.
    static bool StoreFrameTexture();
    // Stops the capture after a failed size change, when an input is open.
    void StopOpenInput();

    OverlayQuery overlayShown_;
    struct OutputBitmap;
    std::unique_ptr<OutputBitmap> outputBitmap_;
    std::minstd_rand random_;
    std::optional<uint32_t> seed_;
    // RGBLoad succeeded for this device: its destructor stops and frees the card.
    bool loaded_ = false;
};
