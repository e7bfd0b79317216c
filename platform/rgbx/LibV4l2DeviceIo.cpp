/*
 * Carries the card's device calls to libv4l2 on real file descriptors and turns the results into
 * what VideoDeviceIo promises, through one stateless object built on first use.
 */
#include "platform/rgbx/VideoDeviceIo.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <poll.h>
#include <sys/mman.h>

namespace {

class LibV4l2Io : public VideoDeviceIo {
  public:
    // Without O_NONBLOCK, dequeuing with no frame ready would block instead of failing with
    // EAGAIN.
    int Open(const std::string& path) override { return v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
    int Close(int fd) override { return v4l2_close(fd); }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        int result;
        do {
            result = v4l2_ioctl(fd, request, argument);
        } while (result == -1 && errno == EINTR);
        return result;
    }
    void* Map(int fd, size_t length, int64_t offset) override {
        void* address = v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
        return address == MAP_FAILED ? nullptr : address;
    }
    void Unmap(void* address, size_t length) override { v4l2_munmap(address, length); }
    int WaitReadable(int fd, int32_t milliseconds) override {
        pollfd entry{fd, POLLIN, 0};
        const int result = poll(&entry, 1, milliseconds);
        // poll counts an error as a ready descriptor, so POLLERR and POLLNVAL must be turned into
        // -1 here.
        if (result > 0 && (entry.revents & (POLLERR | POLLNVAL)))
            return -1;
        return result;
    }
};

} // namespace

VideoDeviceIo& LibV4l2DeviceIo() {
    static LibV4l2Io io;
    return io;
}
