/*
 * Finds the V4L2 devices that can stream video, opens them as inputs and turns their frames into
 * packed BGR images for a callback. Load builds the device list, OpenInput adds an entry to
 * inputs_, and StartCapture maps driver buffers and starts a thread that runs Deliver until
 * StopStreaming joins it. inputsMutex_ guards the map, streamMutex starting and stopping, and
 * callbackMutex the callbacks with their data. Size changes go through SetSize, which restarts a
 * running stream.
 */
#include "platform/rgbx/V4l2Card.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace {

constexpr RGBERROR InvalidHandle = 0x21;
constexpr RGBERROR DeviceFailed = 0x22;
constexpr RGBERROR NotAccepted = 0x23;
constexpr RGBERROR NoSuchInput = 0x24;
// Bounds how long a delivery thread without frames takes to notice a stop, and is also its pause
// after a device error.
constexpr int32_t PollMilliseconds = 50;

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Mapped {
    void* address = nullptr;
    size_t length = 0;
};

} // namespace

// State of one open input, held by shared_ptr in inputs_. The delivery thread uses it through a
// plain reference, so it must be joined before the last pointer goes.
struct V4l2Card::OpenedInput {
    HRGB handle = 0;
    int fd = -1;
    uint32_t width = 0, height = 0, bytesPerLine = 0;
    bool bgr = false;
    uint32_t rate = 0;
    uint32_t widthMinimum = 0, widthMaximum = 0, heightMinimum = 0, heightMaximum = 0;
    // Widths some frame size offers (discrete sizes), or empty with a step range.
    std::vector<uint32_t> widths;
    uint32_t widthStep = 0;

    std::mutex callbackMutex; // guards the callbacks
    RGBFRAMECAPTUREDFN frameFn = nullptr;
    RGBUSERDATA frameData = 0;
    RGBNOSIGNALFN noSignalFn = nullptr;
    RGBUSERDATA noSignalData = 0;
    RGBINVALIDSIGNALFN invalidFn = nullptr;
    RGBUSERDATA invalidData = 0;

    std::mutex streamMutex; // serialises start and stop
    bool streaming = false;
    std::vector<Mapped> buffers;
    std::thread delivery;
    std::atomic<bool> stop{false};
    std::mutex wakeMutex;
    std::condition_variable wake;
};

V4l2Card::V4l2Card(VideoDeviceIo& io, Clock clock, std::string pathPrefix)
    : io_(io), clock_(clock ? std::move(clock) : Clock(&SteadyMilliseconds)), pathPrefix_(std::move(pathPrefix)) {}

V4l2Card::~V4l2Card() {
    Free();
}

// Rebuilds the list from nothing. A device's index is its position there, not its number: if only
// video0 and video2 qualify, index 1 is video2. Inputs already open keep their handles.
RGBERROR V4l2Card::Load() {
    devices_.clear();
    for (int32_t number = 0; number < DeviceCount; ++number) {
        const std::string path = pathPrefix_ + std::to_string(number);
        const int fd = io_.Open(path);
        if (fd < 0)
            continue;
        v4l2_capability capability{};
        if (io_.Ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
            // With V4L2_CAP_DEVICE_CAPS set, capabilities covers the whole physical device and
            // device_caps just this node, which is the one to be judged.
            const uint32_t caps =
                (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
            if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING))
                devices_.push_back(path);
        }
        io_.Close(fd);
    }
    return 0;
}

// Collects the handles first and closes them after the lock is released, because CloseInput takes
// inputsMutex_ itself. The device list stays as it was.
RGBERROR V4l2Card::Free() {
    std::vector<HRGB> handles;
    {
        std::lock_guard<std::mutex> guard(inputsMutex_);
        for (const auto& entry : inputs_)
            handles.push_back(entry.first);
    }
    for (HRGB handle : handles)
        CloseInput(handle);
    return 0;
}

RGBERROR V4l2Card::GetNumberOfInputs(uint32_t* count) {
    if (!count)
        return NotAccepted;
    *count = static_cast<uint32_t>(devices_.size());
    return 0;
}

// Opens the device for the length of the call, so no handle is needed. A missing signal outranks a
// bad format: once the type is RGB_SIGNAL_NONE, later failures do not change it.
RGBERROR V4l2Card::GetInputSignalType(uint32_t index, uint32_t* type, uint32_t* width, uint32_t* height,
                                      uint32_t* rate) {
    if (index >= devices_.size() || !type || !width || !height || !rate)
        return NoSuchInput;
    const int fd = io_.Open(devices_[index]);
    if (fd < 0)
        return DeviceFailed;
    *type = RGB_SIGNAL_USABLE;
    *width = *height = *rate = 0;
    v4l2_input input{};
    int current = 0;
    if (io_.Ioctl(fd, VIDIOC_G_INPUT, &current) == 0)
        input.index = static_cast<uint32_t>(current);
    if (io_.Ioctl(fd, VIDIOC_ENUMINPUT, &input) == 0 && (input.status & (V4L2_IN_ST_NO_SIGNAL | V4L2_IN_ST_NO_SYNC)))
        *type = RGB_SIGNAL_NONE;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_.Ioctl(fd, VIDIOC_G_FMT, &format) == 0) {
        // Asks for BGR24 at the current size and checks the format that comes back, because a
        // driver may change the request and still report success.
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        if (io_.Ioctl(fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24) {
            if (*type != RGB_SIGNAL_NONE)
                *type = RGB_SIGNAL_UNUSABLE;
        }
        *width = format.fmt.pix.width;
        *height = format.fmt.pix.height;
    } else if (*type != RGB_SIGNAL_NONE) {
        *type = RGB_SIGNAL_UNUSABLE;
    }
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // timeperframe is seconds per frame, so the rate is its inverse, cut to a whole number:
    // 1001/30000 gives 30000 / 1001 = 29. The numerator test avoids dividing by zero.
    if (io_.Ioctl(fd, VIDIOC_G_PARM, &parameters) == 0 && parameters.parm.capture.timeperframe.numerator > 0)
        *rate = parameters.parm.capture.timeperframe.denominator / parameters.parm.capture.timeperframe.numerator;
    io_.Close(fd);
    return 0;
}

void V4l2Card::ReadFormat(OpenedInput& input) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_.Ioctl(input.fd, VIDIOC_G_FMT, &format) == 0) {
        input.width = format.fmt.pix.width;
        input.height = format.fmt.pix.height;
        // Packed BGR needs three bytes per pixel, so a width of 640 gives at least 1920 even if
        // the driver reports 0; a padded 2048 is kept. The row copy in Deliver relies on this
        // minimum.
        input.bytesPerLine = std::max(format.fmt.pix.bytesperline, format.fmt.pix.width * 3);
        input.bgr = format.fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24;
    }
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_.Ioctl(input.fd, VIDIOC_G_PARM, &parameters) == 0 && parameters.parm.capture.timeperframe.numerator > 0)
        input.rate = parameters.parm.capture.timeperframe.denominator / parameters.parm.capture.timeperframe.numerator;
}

RGBERROR V4l2Card::OpenInput(uint32_t index, HRGB* handle) {
    if (!handle || index >= devices_.size())
        return NoSuchInput;
    const int fd = io_.Open(devices_[index]);
    if (fd < 0)
        return DeviceFailed;
    auto input = std::make_shared<OpenedInput>();
    // Index 0 becomes handle 1, so 0 is not the handle of an open input.
    input->handle = index + 1;
    input->fd = fd;
    ReadFormat(*input);
    input->widthMinimum = input->heightMinimum = UINT32_MAX;
    v4l2_frmsizeenum size{};
    size.pixel_format = V4L2_PIX_FMT_BGR24;
    // The driver ends the list by failing the call for the first index past it. Sizes 640x480 and
    // 1280x720 give widths 640 to 1280 and heights 480 to 720.
    for (size.index = 0; io_.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            input->widths.push_back(size.discrete.width);
            input->widthMinimum = std::min(input->widthMinimum, size.discrete.width);
            input->widthMaximum = std::max(input->widthMaximum, size.discrete.width);
            input->heightMinimum = std::min(input->heightMinimum, size.discrete.height);
            input->heightMaximum = std::max(input->heightMaximum, size.discrete.height);
        } else {
            // Stepwise and continuous sizes come as a single range, so one entry is enough. The
            // step is at least 1 because TestCaptureWidth divides by it.
            input->widthMinimum = size.stepwise.min_width;
            input->widthMaximum = size.stepwise.max_width;
            input->widthStep = std::max(1u, size.stepwise.step_width);
            input->heightMinimum = size.stepwise.min_height;
            input->heightMaximum = size.stepwise.max_height;
            break;
        }
    }
    if (input->widthMinimum == UINT32_MAX) {
        // No sizes listed: the current one is the only one.
        input->widthMinimum = input->widthMaximum = input->width;
        input->heightMinimum = input->heightMaximum = input->height;
        input->widths.push_back(input->width);
    }
    std::lock_guard<std::mutex> guard(inputsMutex_);
    // An input can be open once: a second open closes its own new descriptor and leaves the first
    // untouched.
    if (inputs_.count(input->handle)) {
        io_.Close(fd);
        return NotAccepted;
    }
    inputs_[input->handle] = input;
    *handle = input->handle;
    return 0;
}

// Null for an unknown handle. The returned pointer keeps the object alive after the lock is
// released, even if CloseInput erases the entry meanwhile.
std::shared_ptr<V4l2Card::OpenedInput> V4l2Card::Find(HRGB handle) {
    std::lock_guard<std::mutex> guard(inputsMutex_);
    auto found = inputs_.find(handle);
    return found == inputs_.end() ? nullptr : found->second;
}

RGBERROR V4l2Card::CloseInput(HRGB handle) {
    std::shared_ptr<OpenedInput> input = Find(handle);
    if (!input)
        return InvalidHandle;
    // The thread must be joined before the descriptor is closed, as it polls and dequeues on it.
    StopStreaming(*input);
    {
        std::lock_guard<std::mutex> guard(inputsMutex_);
        inputs_.erase(handle);
    }
    io_.Close(input->fd);
    return 0;
}

RGBERROR V4l2Card::AcceptOnlyZero(HRGB handle, uint32_t value) {
    if (!Find(handle))
        return InvalidHandle;
    return value == 0 ? 0 : NotAccepted;
}

// Function and user data change together under callbackMutex, which Deliver holds during a
// callback. Setting them from another thread therefore waits for a running call to return. Null
// turns the callback off.
RGBERROR V4l2Card::SetFrameCapturedFn(HRGB handle, RGBFRAMECAPTUREDFN callback, RGBUSERDATA userData) {
    std::shared_ptr<OpenedInput> input = Find(handle);
    if (!input)
        return InvalidHandle;
    std::lock_guard<std::mutex> guard(input->callbackMutex);
    input->frameFn = callback;
    input->frameData = userData;
    return 0;
}

RGBERROR V4l2Card::SetNoSignalFn(HRGB handle, RGBNOSIGNALFN callback, RGBUSERDATA userData) {
    std::shared_ptr<OpenedInput> input = Find(handle);
    if (!input)
        return InvalidHandle;
    std::lock_guard<std::mutex> guard(input->callbackMutex);
    input->noSignalFn = callback;
    input->noSignalData = userData;
    return 0;
}

RGBERROR V4l2Card::SetInvalidSignalFn(HRGB handle, RGBINVALIDSIGNALFN callback, RGBUSERDATA userData) {
    std::shared_ptr<OpenedInput> input = Find(handle);
    if (!input)
        return InvalidHandle;
    std::lock_guard<std::mutex> guard(input->callbackMutex);
    input->invalidFn = callback;
    input->invalidData = userData;
    return 0;
}

RGBERROR V4l2Card::SetPixelFormat(HRGB handle, uint32_t pixelFormat) {
    if (pixelFormat != RGB_PIXELFORMAT_BGR24)
        return RGBERROR_NOT_SUPPORTED;
    std::shared_ptr<OpenedInput> input = Find(handle);
    if (!input)
        return InvalidHandle;
    return SetSize(handle, input->width, input->height);
}

RGBERROR V4l2Card::GetPixelFormat(HRGB handle, uint32_t* pixelFormat) {
    std::shared_ptr<OpenedInput> input = Find(handle);
    if (!input || !pixelFormat)
        return InvalidHandle;
    ReadFormat(*input);
    *pixelFormat = input->bgr ? RGB_PIXELFORMAT_BGR24 : 0;
    return 0;
}

RGBERROR V4l2Card::SetSize(HRGB handle, uint32_t width, uint32_t height) {
    std::shared_ptr<OpenedInput> input = Find(handle);
    if (!input)
        return InvalidHandle;
    std::unique_lock<std::mutex> stream(input->streamMutex);
    const bool wasStreaming = input->streaming;
    if (wasStreaming) {
        // The format cannot change while buffers are mapped: restart around it.
        stream.unlock();
        // StopStreaming locks streamMutex itself, and the mutex is not recursive.
        StopStreaming(*input);
        stream.lock();
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may round a size and still succeed: a request for 650 that comes back as 640
    // counts as refused.
    const bool applied = io_.Ioctl(input->fd, VIDIOC_S_FMT, &format) == 0 &&
                         format.fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24 && format.fmt.pix.width == width &&
                         format.fmt.pix.height == height;
    // Read back even after a refusal, since the device may now hold the adjusted size.
    ReadFormat(*input);
    RGBERROR result = applied ? 0 : NotAccepted;
    if (wasStreaming) {
        // Restarts whether or not the size was accepted. A refusal takes precedence over a restart
        // error in the result.
        const RGBERROR restarted = StartStreaming(*input);
        if (result == 0)
            result = restarted;
    }
    return result;
}

RGBERROR V4l2Card::StartCapture(HRGB handle) {
    std::shared_ptr<OpenedInput> input = Find(handle);
    if (!input)
        return InvalidHandle;
    std::lock_guard<std::mutex> stream(input->streamMutex);
    return input->streaming ? 0 : StartStreaming(*input);
}

// Called with streamMutex held.
RGBERROR V4l2Card::StartStreaming(OpenedInput& input) {
    v4l2_requestbuffers request{};
    request.count = BufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (io_.Ioctl(input.fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
        return DeviceFailed;
    // Undoes a partial start: unmaps what was mapped so far, then a request for zero buffers makes
    // the driver free its own.
    auto release = [&] {
        for (const Mapped& mapped : input.buffers)
            io_.Unmap(mapped.address, mapped.length);
        input.buffers.clear();
        v4l2_requestbuffers none{};
        none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        none.memory = V4L2_MEMORY_MMAP;
        io_.Ioctl(input.fd, VIDIOC_REQBUFS, &none);
    };
    for (uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (io_.Ioctl(input.fd, VIDIOC_QUERYBUF, &buffer) != 0) {
            release();
            return DeviceFailed;
        }
        void* address = io_.Map(input.fd, buffer.length, buffer.m.offset);
        if (!address) {
            release();
            return DeviceFailed;
        }
        // Recorded before queuing, so release also unmaps this one if the queuing fails. Pushing
        // in index order lets Deliver find a mapping by the driver's buffer index.
        input.buffers.push_back({address, buffer.length});
        if (io_.Ioctl(input.fd, VIDIOC_QBUF, &buffer) != 0) {
            release();
            return DeviceFailed;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_.Ioctl(input.fd, VIDIOC_STREAMON, &type) != 0) {
        release();
        return DeviceFailed;
    }
    // Must come before the thread starts, because Deliver reads the size and stride without a
    // lock.
    ReadFormat(input);
    input.stop.store(false);
    input.streaming = true;
    input.delivery = std::thread([this, &input] { Deliver(input); });
    return 0;
}

// Does nothing when not streaming, so it can be called on an idle input. The order matters: join
// the thread, stop the stream, unmap, then free the driver's buffers.
void V4l2Card::StopStreaming(OpenedInput& input) {
    std::lock_guard<std::mutex> stream(input.streamMutex);
    if (!input.streaming)
        return;
    {
        // Setting the flag under wakeMutex keeps the notification from falling between Deliver's
        // test of the flag and its wait.
        std::lock_guard<std::mutex> wake(input.wakeMutex);
        input.stop.store(true);
    }
    input.wake.notify_all();
    // Waits for a frame callback in flight.
    if (input.delivery.joinable())
        input.delivery.join();
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    io_.Ioctl(input.fd, VIDIOC_STREAMOFF, &type);
    for (const Mapped& mapped : input.buffers)
        io_.Unmap(mapped.address, mapped.length);
    input.buffers.clear();
    v4l2_requestbuffers none{};
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    io_.Ioctl(input.fd, VIDIOC_REQBUFS, &none);
    input.streaming = false;
}

// Body of the delivery thread. A pass meets an error, no frame yet, or a frame that is copied,
// handed over and queued again. Errors and missing signal are each reported once, until a frame
// resets both flags.
void V4l2Card::Deliver(OpenedInput& input) {
    int64_t lastFrame = clock_();
    bool noSignalReported = false;
    bool errorReported = false;
    std::vector<unsigned char> packed;
    while (!input.stop.load()) {
        const int ready = io_.WaitReadable(input.fd, PollMilliseconds);
        if (input.stop.load())
            break;
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        const bool dequeued = ready > 0 && io_.Ioctl(input.fd, VIDIOC_DQBUF, &buffer) == 0;
        // EAGAIN after a ready poll means there was no frame after all and counts as a time-out.
        // errno is read right after the failed ioctl, before another call can change it.
        if (!dequeued && (ready < 0 || (ready > 0 && errno != EAGAIN))) {
            if (!errorReported) {
                errorReported = true;
                std::lock_guard<std::mutex> guard(input.callbackMutex);
                if (input.invalidFn)
                    input.invalidFn(nullptr, input.handle, 0, 0, input.invalidData);
            }
            // A failing device: back off instead of spinning.
            std::unique_lock<std::mutex> wake(input.wakeMutex);
            input.wake.wait_for(wake, std::chrono::milliseconds(PollMilliseconds), [&] { return input.stop.load(); });
            continue;
        }
        if (!dequeued) {
            if (!noSignalReported && clock_() - lastFrame >= NoFrameMilliseconds) {
                noSignalReported = true;
                std::lock_guard<std::mutex> guard(input.callbackMutex);
                if (input.noSignalFn)
                    input.noSignalFn(nullptr, input.handle, input.noSignalData);
            }
            continue;
        }
        lastFrame = clock_();
        noSignalReported = errorReported = false;
        if (buffer.index < input.buffers.size()) {
            const Mapped& mapped = input.buffers[buffer.index];
            const size_t rowBytes = static_cast<size_t>(input.width) * 3;
            const size_t stride = input.bytesPerLine;
            // Limits the rows to what the mapping holds: 921600 bytes at a stride of 2048 give 450
            // rows, not 480. A stride of 0 gives none, and then no callback.
            const size_t rows = stride ? std::min<size_t>(input.height, mapped.length / stride) : 0;
            // Copying row by row drops the padding between rows. The memory is reused for the next
            // frame, so the callback must copy what it wants to keep.
            packed.resize(rowBytes * rows);
            for (size_t row = 0; row < rows; ++row)
                std::memcpy(packed.data() + row * rowBytes,
                            static_cast<const unsigned char*>(mapped.address) + row * stride, rowBytes);
            RGBBITMAPINFOHEADER header{};
            header.size = sizeof(header);
            header.width = static_cast<int32_t>(input.width);
            header.height = -static_cast<int32_t>(rows);
            header.planes = 1;
            header.bitCount = 24;
            header.sizeImage = static_cast<uint32_t>(packed.size());
            std::lock_guard<std::mutex> guard(input.callbackMutex);
            if (input.frameFn && rows > 0)
                input.frameFn(nullptr, input.handle, &header, packed.data(), input.frameData);
        }
        // Returned after the callback, and also for an index out of range, or the driver would run
        // out of buffers to fill.
        io_.Ioctl(input.fd, VIDIOC_QBUF, &buffer);
    }
}

// A pause is a full stop that frees the buffers. The handle, callbacks and size stay, so
// StartCapture can resume.
RGBERROR V4l2Card::PauseCapture(HRGB handle) {
    std::shared_ptr<OpenedInput> input = Find(handle);
    if (!input)
        return InvalidHandle;
    StopStreaming(*input);
    return 0;
}

RGBERROR V4l2Card::StopCapture(HRGB handle) {
    return PauseCapture(handle);
}

RGBERROR V4l2Card::UseOutputBuffers(HRGB handle, uint32_t) {
    return Find(handle) ? 0 : InvalidHandle;
}

RGBERROR V4l2Card::ChainOutputBuffer(HRGB, RGBBITMAPINFOHEADER*, void*) {
    chained_.fetch_add(1);
    return 0;
}

RGBERROR V4l2Card::GetValue(HRGB handle, Value which, uint32_t* value) {
    std::shared_ptr<OpenedInput> input = Find(handle);
    if (!input || !value)
        return InvalidHandle;
    switch (which) {
    case Value::WidthMinimum:
        *value = input->widthMinimum;
        break;
    case Value::Width:
        *value = input->width;
        break;
    case Value::WidthMaximum:
        *value = input->widthMaximum;
        break;
    case Value::HeightMinimum:
        *value = input->heightMinimum;
        break;
    case Value::Height:
        *value = input->height;
        break;
    case Value::HeightMaximum:
        *value = input->heightMaximum;
        break;
    case Value::FrameRate:
        *value = input->rate;
        break;
    case Value::State: {
        // Waits for a start or stop in progress, so the state is not a half-finished one.
        std::lock_guard<std::mutex> stream(input->streamMutex);
        *value = input->streaming ? 1 : 0;
        break;
    }
    }
    return 0;
}

RGBERROR V4l2Card::TestCaptureWidth(HRGB handle, uint32_t width) {
    std::shared_ptr<OpenedInput> input = Find(handle);
    if (!input)
        return InvalidHandle;
    if (!input->widths.empty())
        return std::find(input->widths.begin(), input->widths.end(), width) != input->widths.end() ? 0 : NotAccepted;
    // The range test comes first, so the unsigned subtraction cannot wrap. With a minimum of 160
    // and a step of 16, 176 passes and 170 does not.
    const bool inRange = width >= input->widthMinimum && width <= input->widthMaximum &&
                         (width - input->widthMinimum) % std::max(1u, input->widthStep) == 0;
    return inRange ? 0 : NotAccepted;
}

// Keeps the height as last read: from 640x480, a width of 1280 requests 1280x480.
RGBERROR V4l2Card::SetCaptureWidth(HRGB handle, uint32_t width) {
    std::shared_ptr<OpenedInput> input = Find(handle);
    return input ? SetSize(handle, width, input->height) : InvalidHandle;
}

RGBERROR V4l2Card::SetCaptureHeight(HRGB handle, uint32_t height) {
    std::shared_ptr<OpenedInput> input = Find(handle);
    return input ? SetSize(handle, input->width, height) : InvalidHandle;
}
