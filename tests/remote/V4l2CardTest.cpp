// The V4L2 card logic over a memory device: inputs and signal types, packed top-down rows,
// the no-signal callback after two seconds without frames, and stops that wait for a frame
// callback in flight. A real-device check runs only where /dev/video* exists.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>

#include "TestSupport.h"
#include "platform/rgbx/V4l2Card.h"

namespace {

// Video devices in memory: capture capability, input status, formats, mapped buffers and a
// queue of frames the test pushes.
class MemoryVideoIo : public VideoDeviceIo {
  public:
    // The defaults describe a working camera, so a test names just what differs. A width of 5 is
    // chosen to need row padding, and the current size is one of the offered sizes.
    struct Device {
        bool capture = true;
        uint32_t status = 0;
        bool bgr = true;
        uint32_t width = 5, height = 3, rate = 30;
        std::vector<std::pair<uint32_t, uint32_t>> sizes{{5, 3}, {8, 4}};
        // Run time.
        std::vector<std::vector<unsigned char>> buffers;
        // Buffer indices circulate: VIDIOC_QBUF puts one in queued, PushFrame fills it and moves
        // it to ready, and VIDIOC_DQBUF hands it to the card until the card queues it again.
        std::deque<uint32_t> queued, ready;
        bool streaming = false;
        int failNextDequeue = 0;
    };

    std::map<std::string, Device> devices;

    // Rounds the row up to a multiple of 4 bytes: width 5 needs 15 and gets 16, width 8 needs 24
    // and stays at 24.
    static uint32_t Stride(uint32_t width) { return (width * 3 + 3) / 4 * 4; }

    int Open(const std::string& path) override {
        std::lock_guard<std::mutex> guard(mutex_);
        // Looks up with count, because operator[] would create the device that is being asked for.
        if (!devices.count(path)) {
            errno = ENOENT;
            return -1;
        }
        // Descriptors are not reused, so one that has been closed is absent from paths_ and makes
        // the at() in later calls throw.
        const int fd = nextFd_++;
        paths_[fd] = path;
        return fd;
    }
    int Close(int fd) override {
        std::lock_guard<std::mutex> guard(mutex_);
        paths_.erase(fd);
        return 0;
    }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        std::lock_guard<std::mutex> guard(mutex_);
        Device& device = devices[paths_.at(fd)];
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* caps = static_cast<v4l2_capability*>(argument);
            // An output device can stream as well; the missing capture bit is what tells it apart.
            caps->capabilities = V4L2_CAP_STREAMING | (device.capture ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_VIDEO_OUTPUT);
            return 0;
        }
        case VIDIOC_G_INPUT:
            *static_cast<int*>(argument) = 0;
            return 0;
        case VIDIOC_ENUMINPUT:
            static_cast<v4l2_input*>(argument)->status = device.status;
            return 0;
        case VIDIOC_G_FMT:
        case VIDIOC_S_FMT: {
            auto* format = static_cast<v4l2_format*>(argument);
            if (request == VIDIOC_S_FMT) {
                // The size cannot change under running buffers, so the card has to stop streaming
                // first.
                if (device.streaming) {
                    errno = EBUSY;
                    return -1;
                }
                // A size that is not offered is no error: the current size stays and is reported
                // back below. Asking for 8 x 3 while at 5 x 3 returns 5 x 3, so a caller has to
                // compare the reply with its request.
                for (const auto& [w, h] : device.sizes)
                    if (w == format->fmt.pix.width && h == format->fmt.pix.height) {
                        device.width = w;
                        device.height = h;
                    }
            }
            format->fmt.pix.width = device.width;
            format->fmt.pix.height = device.height;
            format->fmt.pix.bytesperline = Stride(device.width);
            format->fmt.pix.pixelformat = device.bgr ? V4L2_PIX_FMT_BGR24 : V4L2_PIX_FMT_YUYV;
            return 0;
        }
        case VIDIOC_G_PARM: {
            auto* parameters = static_cast<v4l2_streamparm*>(argument);
            // The interval between frames is a fraction of a second, so a rate of 25 is given as
            // 1/25.
            parameters->parm.capture.timeperframe = {1, device.rate};
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* size = static_cast<v4l2_frmsizeenum*>(argument);
            // EINVAL past the last index is how V4L2 ends an enumeration.
            if (size->index >= device.sizes.size()) {
                errno = EINVAL;
                return -1;
            }
            size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size->discrete = {device.sizes[size->index].first, device.sizes[size->index].second};
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto* request = static_cast<v4l2_requestbuffers*>(argument);
            // Replaces the storage at the present frame size and forgets the queue state. Pointers
            // obtained from Map before this call must not be used afterwards.
            device.buffers.assign(request->count, std::vector<unsigned char>(Stride(device.width) * device.height));
            device.queued.clear();
            device.ready.clear();
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            buffer->length = static_cast<uint32_t>(device.buffers.at(buffer->index).size());
            // The offset is a token to pass on to Map, which uses it as the buffer index and not
            // as a byte position.
            buffer->m.offset = buffer->index;
            return 0;
        }
        case VIDIOC_QBUF:
            device.queued.push_back(static_cast<v4l2_buffer*>(argument)->index);
            return 0;
        case VIDIOC_DQBUF: {
            // Tested before the ready queue, so a requested failure comes first even when a frame
            // is waiting.
            if (device.failNextDequeue > 0) {
                --device.failNextDequeue;
                errno = EIO;
                return -1;
            }
            if (device.ready.empty()) {
                // Reports "nothing yet" the way a device opened as non-blocking does, rather than
                // waiting here.
                errno = EAGAIN;
                return -1;
            }
            static_cast<v4l2_buffer*>(argument)->index = device.ready.front();
            device.ready.pop_front();
            return 0;
        }
        case VIDIOC_STREAMON:
            device.streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            device.streaming = false;
            return 0;
        }
        errno = ENOTTY;
        return -1;
    }
    void* Map(int fd, size_t, int64_t offset) override {
        std::lock_guard<std::mutex> guard(mutex_);
        // The memory stays owned by the device's vector, which is why Unmap has nothing to
        // release.
        return devices[paths_.at(fd)].buffers.at(static_cast<size_t>(offset)).data();
    }
    void Unmap(void*, size_t) override {}
    int WaitReadable(int fd, int32_t milliseconds) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counted before the wait begins, so WaitForPolls sees polls start, not finish.
        ++polls_;
        polled_.notify_all();
        Device& device = devices[paths_.at(fd)];
        // Releases the mutex while waiting, which lets PushFrame and FailNextDequeue in. This wait
        // runs on real time, whatever clockMs says.
        frameArrived_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [&] { return !device.ready.empty() || device.failNextDequeue > 0; });
        // A pending failure counts as readable too; without that the caller would not try to
        // dequeue and would miss the error.
        return device.ready.empty() && device.failNextDequeue == 0 ? 0 : 1;
    }

    // Fills a queued buffer of the device with rows y: bytes (x, y, value) per pixel, padding 0xEE.
    bool PushFrame(const std::string& path, unsigned char value) {
        std::lock_guard<std::mutex> guard(mutex_);
        Device& device = devices[path];
        // With no queued buffer the frame is refused, so a buffer the card still holds is not
        // overwritten.
        if (device.queued.empty())
            return false;
        const uint32_t index = device.queued.front();
        device.queued.pop_front();
        std::vector<unsigned char>& buffer = device.buffers[index];
        // Padding keeps this value, so a row copied with its padding shows up in the comparison.
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        for (uint32_t y = 0; y < device.height; ++y)
            for (uint32_t x = 0; x < device.width; ++x) {
                // Rows start a stride apart, not a width apart: at width 5, pixel x = 2 of row 1
                // begins at 16 + 6 = 22.
                unsigned char* pixel = &buffer[y * Stride(device.width) + x * 3];
                pixel[0] = static_cast<unsigned char>(x);
                pixel[1] = static_cast<unsigned char>(y);
                pixel[2] = value;
            }
        device.ready.push_back(index);
        frameArrived_.notify_all();
        return true;
    }
    void FailNextDequeue(const std::string& path) {
        std::lock_guard<std::mutex> guard(mutex_);
        devices[path].failNextDequeue = 1;
        frameArrived_.notify_all();
    }
    // Waits until the delivery thread has polled `count` more times.
    bool WaitForPolls(int64_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counts from the present total. With one thread polling, a third new start means that two
        // polls begun after this call have ended, so the code between polls has run with whatever
        // the test set beforehand.
        const int64_t target = polls_ + count;
        return polled_.wait_for(lock, testing_support::HangTimeout, [&] { return polls_ >= target; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable frameArrived_, polled_;
    std::map<int, std::string> paths_;
    int nextFd_ = 3;
    int64_t polls_ = 0;
};

// Time in milliseconds for the test that injects it; atomic because the test moves it while the
// card's thread reads it.
std::atomic<int64_t> clockMs{0};

// What the callbacks saw.
struct Seen {
    // Guards the vectors and the two counters. The two flags are atomic instead, because OnFrame
    // uses them before it takes the lock.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<unsigned char>> frames;
    std::vector<RGBBITMAPINFOHEADER> headers;
    int noSignal = 0;
    int invalid = 0;
    std::atomic<bool> holdFrame{false};
    std::atomic<bool> inFrame{false};

    // The condition runs with the mutex held, so it must not lock it again. The result is false if
    // the condition still fails when the hang limit is reached.
    bool WaitFor(const std::function<bool()>& condition) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, testing_support::HangTimeout, condition);
    }
}* seen = nullptr;

// The callbacks are plain functions without captured state, so they reach the running test's
// record through the seen pointer.
void OnFrame(RGBWINDOW, HRGB, const RGBBITMAPINFOHEADER* header, void* pixels, RGBUSERDATA) {
    seen->inFrame.store(true);
    // Spins before taking the mutex, so a test can hold the callback here and still read the
    // record.
    while (seen->holdFrame.load())
        std::this_thread::yield();
    std::lock_guard<std::mutex> guard(seen->mutex);
    // A negative height marks rows stored from the top down, hence the sign change: 5 x 3 pixels
    // give 5 * 3 * 3 = 45 bytes.
    const size_t bytes = static_cast<size_t>(header->width) * static_cast<size_t>(-header->height) * 3;
    const auto* data = static_cast<const unsigned char*>(pixels);
    // Copies the pixels, because the buffer behind them goes back to the device after the
    // callback.
    seen->frames.emplace_back(data, data + bytes);
    seen->headers.push_back(*header);
    seen->changed.notify_all();
}
void OnNoSignal(RGBWINDOW, HRGB, RGBUSERDATA) {
    std::lock_guard<std::mutex> guard(seen->mutex);
    ++seen->noSignal;
    seen->changed.notify_all();
}
void OnInvalid(RGBWINDOW, HRGB, uint32_t, uint32_t, RGBUSERDATA) {
    std::lock_guard<std::mutex> guard(seen->mutex);
    ++seen->invalid;
    seen->changed.notify_all();
}

class V4l2CardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        seen = &seen_;
        // The clock is shared by the whole program, so a value left by an earlier test must not
        // carry over.
        clockMs.store(0);
    }
    // The cards are locals of the test bodies and are destroyed before this runs, while io_ and
    // seen_ are still alive.
    void TearDown() override { seen = nullptr; }
    // Opens input 0 with the callbacks and starts it.
    HRGB Start(V4l2Card& card) {
        EXPECT_EQ(card.Load(), 0u);
        HRGB input = 0;
        EXPECT_EQ(card.OpenInput(0, &input), 0u);
        // Callbacks are in place before StartCapture, so even the first frame has somewhere to go.
        EXPECT_EQ(card.SetFrameCapturedFn(input, &OnFrame, 0), 0u);
        EXPECT_EQ(card.SetNoSignalFn(input, &OnNoSignal, 0), 0u);
        EXPECT_EQ(card.SetInvalidSignalFn(input, &OnInvalid, 0), 0u);
        EXPECT_EQ(card.SetPixelFormat(input, RGB_PIXELFORMAT_BGR24), 0u);
        EXPECT_EQ(card.StartCapture(input), 0u);
        return input;
    }

    MemoryVideoIo io_;
    Seen seen_;
};

} // namespace

TEST_F(V4l2CardTest, InputsAreCaptureDevicesInNumberOrderWithTheirSignalTypes) {
    io_.devices["/dev/video0"].capture = false; // an output device is no input
    // Naming a device is enough to create it with the defaults.
    io_.devices["/dev/video2"];
    io_.devices["/dev/video3"].status = V4L2_IN_ST_NO_SIGNAL;
    io_.devices["/dev/video7"].bgr = false;
    io_.devices["/dev/video9"].status = V4L2_IN_ST_NO_SYNC;
    io_.devices["/dev/video63"].rate = 25;
    V4l2Card card(io_);
    ASSERT_EQ(card.Load(), 0u);
    uint32_t count = 0;
    ASSERT_EQ(card.GetNumberOfInputs(&count), 0u);
    ASSERT_EQ(count, 5u);
    // In index order these are devices 2, 3, 7, 9 and 63: gaps in the numbers leave no gaps in the
    // indices. Device 7 has a signal but not in BGR, so it is unusable, and a lost sync counts as
    // no signal.
    const uint32_t expected[] = {RGB_SIGNAL_USABLE, RGB_SIGNAL_NONE, RGB_SIGNAL_UNUSABLE, RGB_SIGNAL_NONE,
                                 RGB_SIGNAL_USABLE};
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t type = 99, width = 0, height = 0, rate = 0;
        ASSERT_EQ(card.GetInputSignalType(index, &type, &width, &height, &rate), 0u);
        EXPECT_EQ(type, expected[index]) << index;
        EXPECT_EQ(width, 5u);
        EXPECT_EQ(height, 3u);
        EXPECT_EQ(rate, index == 4 ? 25u : 30u);
    }
    uint32_t type = 0, width = 0, height = 0, rate = 0;
    // Index 5 is one past the last of five inputs.
    EXPECT_NE(card.GetInputSignalType(5, &type, &width, &height, &rate), 0u);

    // No device has this path prefix. Loading still succeeds and finds nothing; opening is the
    // step that fails.
    V4l2Card none(io_, {}, "/nowhere/video");
    ASSERT_EQ(none.Load(), 0u);
    ASSERT_EQ(none.GetNumberOfInputs(&count), 0u);
    EXPECT_EQ(count, 0u);
    HRGB input = 0;
    EXPECT_NE(none.OpenInput(0, &input), 0u) << "input 0 fails to open without devices";
}

TEST_F(V4l2CardTest, SizesLimitsAndOnlyZeroForDroppingScalingAndCropping) {
    io_.devices["/dev/video0"];
    V4l2Card card(io_);
    ASSERT_EQ(card.Load(), 0u);
    HRGB input = 0;
    ASSERT_EQ(card.OpenInput(0, &input), 0u);
    uint32_t value = 0;
    // The limits span the offered sizes 5 x 3 and 8 x 4, with width and height taken separately.
    // State is 0 because capture has not started.
    const std::pair<V4l2Card::Value, uint32_t> limits[] = {
        {V4l2Card::Value::WidthMinimum, 5},  {V4l2Card::Value::WidthMaximum, 8}, {V4l2Card::Value::HeightMinimum, 3},
        {V4l2Card::Value::HeightMaximum, 4}, {V4l2Card::Value::FrameRate, 30},   {V4l2Card::Value::State, 0}};
    for (const auto& [which, expected] : limits) {
        ASSERT_EQ(card.GetValue(input, which, &value), 0u);
        EXPECT_EQ(value, expected);
    }
    // Testing a width looks for it in any offered size, so 8 passes thanks to 8 x 4 and 6 fails.
    // Setting it keeps the current height as well, which is why the same 8 is refused next.
    EXPECT_EQ(card.TestCaptureWidth(input, 8), 0u);
    EXPECT_NE(card.TestCaptureWidth(input, 6), 0u);
    EXPECT_NE(card.SetCaptureWidth(input, 8), 0u) << "8 x 3 is no size the device offers";
    EXPECT_EQ(card.SetCaptureHeight(input, 3), 0u);
    // The refused width must leave the old one in force.
    ASSERT_EQ(card.GetValue(input, V4l2Card::Value::Width, &value), 0u);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(card.AcceptOnlyZero(input, 0), 0u);
    EXPECT_NE(card.AcceptOnlyZero(input, 1), 0u);
    EXPECT_NE(card.SetPixelFormat(input, 4), 0u);
    uint32_t format = 0;
    // A refused format must not replace the one in use.
    ASSERT_EQ(card.GetPixelFormat(input, &format), 0u);
    EXPECT_EQ(format, RGB_PIXELFORMAT_BGR24);
    EXPECT_EQ(card.CloseInput(input), 0u);
    // The first close ends the handle, so a second one is an error.
    EXPECT_NE(card.CloseInput(input), 0u);
}

TEST_F(V4l2CardTest, PaddedRowsArriveRepackedTopDown) {
    io_.devices["/dev/video0"]; // 5 x 3: 15 bytes per row padded to 16
    V4l2Card card(io_);
    const HRGB input = Start(card);
    ASSERT_TRUE(io_.PushFrame("/dev/video0", 77));
    ASSERT_TRUE(seen_.WaitFor([&] { return seen_.frames.size() == 1; }));
    // Holds 45 bytes, 15 for each row, with no 0xEE among them.
    std::vector<unsigned char> expected;
    for (unsigned char y = 0; y < 3; ++y)
        for (unsigned char x = 0; x < 5; ++x)
            expected.insert(expected.end(), {x, y, 77});
    {
        std::lock_guard<std::mutex> guard(seen_.mutex);
        EXPECT_EQ(seen_.frames[0], expected);
        EXPECT_EQ(seen_.headers[0].width, 5);
        EXPECT_EQ(seen_.headers[0].height, -3);
        EXPECT_EQ(seen_.headers[0].bitCount, 24);
    }
    // The buffer went back to the device: four more frames fit in four buffers.
    for (unsigned char n = 0; n < 8; ++n) {
        // Waits for the previous frame before pushing the next; at n = 0 that is the frame pushed
        // above. A card that failed to queue its buffers again would use them up, and PushFrame
        // would return false.
        ASSERT_TRUE(seen_.WaitFor([&] { return seen_.frames.size() == 1u + n; }));
        ASSERT_TRUE(io_.PushFrame("/dev/video0", n));
    }
    ASSERT_TRUE(seen_.WaitFor([&] { return seen_.frames.size() == 9; }));
    EXPECT_EQ(card.StopCapture(input), 0u);
}

TEST_F(V4l2CardTest, TwoSecondsWithoutFramesGiveOneNoSignalCallback) {
    io_.devices["/dev/video0"];
    // The injected clock lets two seconds pass without waiting for them.
    V4l2Card card(io_, [] { return clockMs.load(); });
    const HRGB input = Start(card);
    // The delivery thread notes its start time before its first poll.
    ASSERT_TRUE(io_.WaitForPolls(1));
    // One millisecond short of the limit; the polls that follow give the thread time to make the
    // wrong call if it were going to.
    clockMs.store(1999);
    ASSERT_TRUE(io_.WaitForPolls(3));
    EXPECT_EQ(seen_.noSignal, 0);
    // The limit itself counts: exactly 2000 ms without a frame raises the callback.
    clockMs.store(2000);
    ASSERT_TRUE(seen_.WaitFor([&] { return seen_.noSignal == 1; }));
    clockMs.store(10000);
    ASSERT_TRUE(io_.WaitForPolls(3));
    EXPECT_EQ(seen_.noSignal, 1) << "once until frames return";
    // A frame ends the silent spell and arms the callback again. It arrives at clock 10000, so
    // 12000 is the next moment the limit is reached.
    ASSERT_TRUE(io_.PushFrame("/dev/video0", 1));
    ASSERT_TRUE(seen_.WaitFor([&] { return seen_.frames.size() == 1; }));
    clockMs.store(12000);
    ASSERT_TRUE(seen_.WaitFor([&] { return seen_.noSignal == 2; }));

    // A failed dequeue reaches the invalid-signal callback, a different path from missing frames.
    io_.FailNextDequeue("/dev/video0");
    ASSERT_TRUE(seen_.WaitFor([&] { return seen_.invalid == 1; })) << "a dequeue error";
    EXPECT_EQ(card.StopCapture(input), 0u);
}

TEST_F(V4l2CardTest, StopJoinsTheDeliveryThreadWithACallbackInFlight) {
    io_.devices["/dev/video0"];
    V4l2Card card(io_);
    const HRGB input = Start(card);
    // Set before the frame is pushed; otherwise the callback could run through before the hold
    // takes effect.
    seen_.holdFrame.store(true);
    ASSERT_TRUE(io_.PushFrame("/dev/video0", 5));
    // The flag has no condition variable to wait on, so this loop polls it under a deadline in
    // real time.
    const auto end = std::chrono::steady_clock::now() + testing_support::HangTimeout;
    while (!seen_.inFrame.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_TRUE(seen_.inFrame.load());
    // Runs on its own thread because it blocks until the callback returns, and this thread has to
    // stay free to release the callback.
    auto stopped = std::async(std::launch::async, [&] { return card.StopCapture(input); });
    // The stop cannot return while the callback is held.
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    seen_.holdFrame.store(false);
    ASSERT_EQ(stopped.wait_for(testing_support::HangTimeout), std::future_status::ready);
    EXPECT_EQ(stopped.get(), 0u);
    std::lock_guard<std::mutex> guard(seen_.mutex);
    EXPECT_EQ(seen_.frames.size(), 1u) << "the callback in flight finished before the stop returned";
}

TEST(V4l2RealDevice, OpensTheFirstCaptureDeviceWhereOneExists) {
    bool any = false;
    // Stops at the first existing node. This looks at names alone and says nothing about what the
    // device can do.
    for (int n = 0; n < V4l2Card::DeviceCount && !any; ++n)
        any = std::filesystem::exists("/dev/video" + std::to_string(n));
    if (!any)
        GTEST_SKIP() << "no /dev/video* on this machine";
    V4l2Card card(LibV4l2DeviceIo());
    ASSERT_EQ(card.Load(), 0u);
    uint32_t count = 0;
    ASSERT_EQ(card.GetNumberOfInputs(&count), 0u);
    // A node may exist without offering capture, so the count has to be checked as well.
    if (count == 0)
        GTEST_SKIP() << "no capture device among /dev/video*";
    uint32_t type = 0, width = 0, height = 0, rate = 0;
    // Only success is checked, since the values depend on the connected hardware. The input is
    // opened and closed but no capture is started.
    EXPECT_EQ(card.GetInputSignalType(0, &type, &width, &height, &rate), 0u);
    HRGB input = 0;
    ASSERT_EQ(card.OpenInput(0, &input), 0u);
    EXPECT_EQ(card.CloseInput(input), 0u);
}
