// The device calls of the V4L2 card library (open, ioctl, mmap, poll) behind a small interface,
// so the card logic runs over a memory device in tests; the library's own uses libv4l, which
// converts camera formats to 24-bit BGR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class VideoDeviceIo {
  public:
    virtual ~VideoDeviceIo() = default;
    // A file descriptor, or -1 with errno set.
    virtual int Open(const std::string& path) = 0;
    virtual int Close(int fd) = 0;
    // The ioctl's result: 0, or -1 with errno set.
    virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
    // Null when the mapping fails.
    virtual void* Map(int fd, size_t length, int64_t offset) = 0;
    virtual void Unmap(void* address, size_t length) = 0;
    // Waits up to the time for a frame to dequeue: > 0 ready, 0 time-out, < 0 error.
    virtual int WaitReadable(int fd, int32_t milliseconds) = 0;
};

// The real devices through libv4l2.
VideoDeviceIo& LibV4l2DeviceIo();
