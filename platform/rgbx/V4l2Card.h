// V4l2Card: the capture card interface over Video4Linux2 capture devices. The inputs are the
// devices /dev/video0 to /dev/video63 that report video capture, in number order; frames are
// read from mapped buffers on a delivery thread per input, repacked to packed top-down 24-bit
// BGR rows and handed to the frame callback. The library's exports forward to one instance.
//
// Lock order: inputsMutex_ is never held while a delivery thread is joined, since that thread
// may be inside a callback that calls back into the card.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/CaptureCard.h"
#include "platform/rgbx/VideoDeviceIo.h"

class V4l2Card {
  public:
    // Milliseconds on a monotonic scale; tests inject their own.
    using Clock = std::function<int64_t()>;
    static constexpr int32_t DeviceCount = 64;
    // No frame for this long: the no-signal callback, once until frames return.
    static constexpr int64_t NoFrameMilliseconds = 2000;
    static constexpr uint32_t BufferCount = 4;

    explicit V4l2Card(VideoDeviceIo& io, Clock clock = {}, std::string pathPrefix = "/dev/video");
    ~V4l2Card();
    V4l2Card(const V4l2Card&) = delete;
    V4l2Card& operator=(const V4l2Card&) = delete;

    RGBERROR Load();
    RGBERROR Free();
    RGBERROR GetNumberOfInputs(uint32_t* count);
    RGBERROR GetInputSignalType(uint32_t index, uint32_t* type, uint32_t* width, uint32_t* height, uint32_t* rate);
    RGBERROR OpenInput(uint32_t index, HRGB* input);
    RGBERROR CloseInput(HRGB input);
    // Frame dropping, down-scaling and cropping: only 0 (off) is offered.
    RGBERROR AcceptOnlyZero(HRGB input, uint32_t value);
    RGBERROR SetFrameCapturedFn(HRGB input, RGBFRAMECAPTUREDFN callback, RGBUSERDATA userData);
    RGBERROR SetNoSignalFn(HRGB input, RGBNOSIGNALFN callback, RGBUSERDATA userData);
    RGBERROR SetInvalidSignalFn(HRGB input, RGBINVALIDSIGNALFN callback, RGBUSERDATA userData);
    RGBERROR SetPixelFormat(HRGB input, uint32_t format);
    RGBERROR GetPixelFormat(HRGB input, uint32_t* format);
    RGBERROR StartCapture(HRGB input);
    RGBERROR PauseCapture(HRGB input);
    RGBERROR StopCapture(HRGB input);
    RGBERROR UseOutputBuffers(HRGB input, uint32_t use);
    RGBERROR ChainOutputBuffer(HRGB input, RGBBITMAPINFOHEADER* header, void* pixels);
    // Which size or limit a getter reads.
    enum class Value { WidthMinimum, Width, WidthMaximum, HeightMinimum, Height, HeightMaximum, FrameRate, State };
    RGBERROR GetValue(HRGB input, Value which, uint32_t* value);
    RGBERROR TestCaptureWidth(HRGB input, uint32_t width);
    RGBERROR SetCaptureWidth(HRGB input, uint32_t width);
    RGBERROR SetCaptureHeight(HRGB input, uint32_t height);

    // Buffers handed back through ChainOutputBuffer (bookkeeping only).
    int64_t BuffersChained() const { return chained_.load(); }

  private:
    struct OpenedInput;
    std::shared_ptr<OpenedInput> Find(HRGB input);
    RGBERROR SetSize(HRGB input, uint32_t width, uint32_t height);
    RGBERROR StartStreaming(OpenedInput& input);
    void StopStreaming(OpenedInput& input);
    void Deliver(OpenedInput& input);
    void ReadFormat(OpenedInput& input);

    VideoDeviceIo& io_;
    Clock clock_;
    std::string pathPrefix_;
    std::vector<std::string> devices_;
    std::mutex inputsMutex_;
    std::map<HRGB, std::shared_ptr<OpenedInput>> inputs_;
    std::atomic<int64_t> chained_{0};
};
