#include "navigation/IGTLReceiving.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>

#include "navigation/Crc64.h"

namespace igtl_receiving {

namespace {

// Small enough that a step's bytes are still in the cache when the checksum reads them.
constexpr uint64_t ReceiveStep = 256 * 1024;
// Bodies from this size on have their checksum taken beside the receiving.
constexpr uint64_t CheckerThreadSize = 4 * 1024 * 1024;
// Growing bytes are made writable this far ahead of the received ones, a piece at a time.
constexpr uint64_t PrefaultAhead = 32 * 1024 * 1024;
constexpr uint64_t PrefaultStep = 2 * 1024 * 1024;

constexpr uint64_t TrackingElementSize = 70;
// Read ahead from the socket at a time; larger reads skip the buffer.
constexpr size_t ReadAheadSize = 64 * 1024;
constexpr size_t TrackingNameSize = 20;
// Buffer fills closer than this make a stream, read after short pauses rather than waited for.
constexpr std::chrono::microseconds StreamGap{100};
constexpr std::chrono::microseconds StreamPause{20};

float BigEndianFloat(const unsigned char* bytes) {
    const uint32_t bits =
        (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Grows the bytes (when there are any; their capacity is the whole body) to end before a step is
// received there: a 157 MB image zeroed in one go waited for every page's first touch and wrote
// its memory twice, while a step zeroed here is still in the cache when its bytes arrive.
void Reach(std::vector<unsigned char>* grown, uint64_t end) {
    if (grown)
        grown->resize(static_cast<size_t>(end));
}

// Makes the whole pages within the bytes present and writable (the kernel zeroes them); the bytes
// keep their values. Where the kernel cannot, the pages are faulted in at their first touch.
void PrefaultForWriting(unsigned char* data, size_t size) {
    constexpr uintptr_t PageMask = 4096 - 1;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + PageMask) & ~PageMask;
    const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + size) & ~PageMask;
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

// A helper thread takes the checksum of each received step while the next one is received, so
// that the sender of a large body is never held up by it (receiving and the checksum each take
// about as long). The steps are taken in order, so the checksum simply continues.
bool ReceiveWithChecker(SocketReader& socket, unsigned char* data, uint64_t size, uint64_t& crc,
                        std::vector<unsigned char>* grown) {
    constexpr uint64_t Abandoned = ~uint64_t{0};
    std::atomic<uint64_t> received{0}; // bytes in place; Abandoned when the body will not be whole
    uint64_t checked = crc;
    std::thread checker([&] {
        uint64_t done = 0;
        uint64_t faulted = 0; // growing bytes made writable up to here
        while (done < size) {
            uint64_t ready = received.load(std::memory_order_acquire);
            if (ready == done) {
                // Idle until the next step: the pages ahead are faulted in here rather than by the
                // receive's first touch, which would hold the receiving up.
                const uint64_t ahead = std::min(size, done + PrefaultAhead);
                if (grown && faulted < ahead) {
                    faulted = std::max(faulted, done);
                    const uint64_t end = std::min(ahead, faulted + PrefaultStep);
                    PrefaultForWriting(data + faulted, static_cast<size_t>(end - faulted));
                    faulted = end;
                    continue;
                }
                received.wait(done, std::memory_order_acquire);
                ready = received.load(std::memory_order_acquire);
            }
            if (ready == Abandoned)
                return;
            checked = Crc64(data + done, static_cast<size_t>(ready - done), checked);
            done = ready;
        }
    });
    bool whole = true;
    for (uint64_t offset = 0; offset < size && whole;) {
        const int step = static_cast<int>(std::min(size - offset, ReceiveStep));
        Reach(grown, offset + static_cast<uint64_t>(step));
        whole = socket.Receive(data + offset, step) == step;
        offset += static_cast<uint64_t>(step);
        received.store(whole ? offset : Abandoned, std::memory_order_release);
        received.notify_one();
    }
    checker.join();
    crc = checked;
    return whole;
}

} // namespace

int SocketReader::Take(unsigned char* data, int length) {
    const int taken = static_cast<int>(std::min<size_t>(end_ - begin_, static_cast<size_t>(length)));
    if (data && taken > 0) // an empty buffer has no storage yet
        std::memcpy(data, buffer_.data() + begin_, static_cast<size_t>(taken));
    begin_ += static_cast<size_t>(taken);
    return taken;
}

int SocketReader::Receive(void* data, int length) {
    auto* bytes = static_cast<unsigned char*>(data);
    int done = Take(bytes, length);
    while (done < length) {
        // What does not fit the buffer goes straight to its place (the voxels of an image).
        if (static_cast<size_t>(length - done) >= ReadAheadSize) {
            const int received = socket_->Receive(bytes + done, length - done);
            if (received != length - done)
                return received <= 0 ? received : 0;
            return length;
        }
        buffer_.resize(ReadAheadSize);
        // Whatever has arrived, at least one byte: the call waits only when nothing has.
        int received = ReceiveInStream();
        if (received < 0)
            received = socket_->Receive(buffer_.data(), static_cast<int>(ReadAheadSize), 0);
        lastFill_ = std::chrono::steady_clock::now();
        if (received <= 0)
            return received;
        begin_ = 0;
        end_ = static_cast<size_t>(received);
        done += Take(bytes + done, length - done);
    }
    return length;
}

int SocketReader::ReceiveInStream() {
    // Messages microseconds apart: a reader asleep in the receive would have every send wake it,
    // which costs the sender more than its message. Pausing apart from the socket instead lets
    // the stream gather without a wake-up; a slower stream (or none) is waited for in the receive.
    while (std::chrono::steady_clock::now() - lastFill_ < StreamGap) {
        std::this_thread::sleep_for(StreamPause);
        const int received = socket_->ReceiveArrived(buffer_.data(), static_cast<int>(ReadAheadSize));
        if (received >= 0)
            return received;
    }
    return -1;
}

int SocketReader::Skip(int length) {
    const int taken = Take(nullptr, length);
    if (taken == length)
        return length;
    const int skipped = socket_->Skip(length - taken);
    return skipped == length - taken ? length : (skipped <= 0 ? skipped : 0);
}

namespace {

bool ReceiveCheckedInto(SocketReader& socket, unsigned char* data, uint64_t size, uint64_t& crc,
                        std::vector<unsigned char>* grown) {
    if (size >= CheckerThreadSize) {
        try {
            return ReceiveWithChecker(socket, data, size, crc, grown);
        } catch (const std::system_error&) {
            // No thread to be had: the checksum is taken here, step by step.
        }
    }
    for (uint64_t offset = 0; offset < size;) {
        const int step = static_cast<int>(std::min(size - offset, ReceiveStep));
        Reach(grown, offset + static_cast<uint64_t>(step));
        if (socket.Receive(data + offset, step) != step)
            return false;
        crc = Crc64(data + offset, static_cast<size_t>(step), crc);
        offset += static_cast<uint64_t>(step);
    }
    return true;
}

// ReceiveChecked into bytes that grow as they arrive (see Reach).
bool ReceiveCheckedGrowing(SocketReader& socket, std::vector<unsigned char>& bytes, uint64_t size, uint64_t& crc) {
    bytes.clear();
    bytes.reserve(static_cast<size_t>(size));
    return ReceiveCheckedInto(socket, bytes.data(), size, crc, &bytes);
}

} // namespace

bool ReceiveChecked(SocketReader& socket, unsigned char* data, uint64_t size, uint64_t& crc) {
    return ReceiveCheckedInto(socket, data, size, crc, nullptr);
}

bool IsWholeTrackingBody(const IGTLInterface::ReceivedHeader& header) {
    return header.type == "TDATA" && header.bodySize > 0 && header.bodySize % TrackingElementSize == 0;
}

bool PrepareBody(SocketReader& socket, const IGTLInterface::ReceivedHeader& header, igtl::MessageBase* message) {
    // 1.11 refuses a header of another type and would leave its body in the stream.
    if (!message->SetMessageHeader(header.message)) {
        SkipBytes(socket, header.bodySize);
        return false;
    }
    // With a size of 0 the library sizes the buffer for the message's own empty body instead.
    message->AllocatePack();
    if (static_cast<uint64_t>(message->GetPackBodySize()) != header.bodySize) {
        SkipBytes(socket, header.bodySize);
        return false;
    }
    return true;
}

bool ReceiveImage(SocketReader& socket, const IGTLInterface::ReceivedHeader& header, ReceivedImage& image,
                  const BodyCheck& check) {
    igtl::MessageBase* message = image.message;
    if (!PrepareBody(socket, header, message))
        return false;
    if (header.bodySize == 0)
        return !check || check(nullptr, 0);
    auto* body = static_cast<unsigned char*>(message->GetPackBodyPointer());
    const uint64_t head = std::min(header.bodySize, ImageHeaderSize);
    uint64_t crc = 0;
    if (!ReceiveChecked(socket, body, head, crc))
        return false;
    if (!ReceiveCheckedGrowing(socket, image.voxels, header.bodySize - head, crc))
        return false;
    if (check && !check(body, header.bodySize))
        return false;
    return crc == header.crc && (message->Unpack(0) & igtl::MessageBase::UNPACK_BODY) != 0;
}

void AppendTrackingElements(igtl::TrackingDataMessage& message, TrackingFrame& frame) {
    for (int i = 0; i < message.GetNumberOfTrackingDataElements(); ++i) {
        igtl::TrackingDataElement::Pointer element;
        message.GetTrackingDataElement(i, element);
        NavigationTrackingData record;
        record.Name = element->GetName();
        record.Type = element->GetType();
        igtl::Matrix4x4 matrix;
        element->GetMatrix(matrix);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                record.Matrix[row * 4 + column] = matrix[row][column];
        record.Tip = {matrix[0][3], matrix[1][3], matrix[2][3], 0.0f};
        frame.push_back(std::move(record));
    }
}

bool ReadTrackingElements(const unsigned char* body, uint64_t size, TrackingFrame& frame) {
    const uint64_t count = size / TrackingElementSize;
    for (uint64_t i = 0; i < count; ++i)
        if (std::memchr(body + i * TrackingElementSize, 0, TrackingNameSize) == nullptr)
            return false;
    const size_t first = frame.size();
    frame.resize(first + count);
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* element = body + i * TrackingElementSize;
        NavigationTrackingData& record = frame[first + i];
        record.Name.assign(reinterpret_cast<const char*>(element));
        // The library's element keeps its first type (a tracker) for a type it does not know.
        const unsigned char type = element[20];
        record.Type = type >= 1 && type <= 4 ? type : 1;
        // Twelve floats after the type and a reserved byte: the rotation's columns, then the
        // translation; the library lays them into rows 1 to 3.
        const unsigned char* transform = element + 22;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                record.Matrix[row * 4 + column] = BigEndianFloat(transform + 4 * (column * 3 + row));
        record.Matrix[12] = 0.0f;
        record.Matrix[13] = 0.0f;
        record.Matrix[14] = 0.0f;
        record.Matrix[15] = 1.0f;
        record.Tip = {record.Matrix[3], record.Matrix[7], record.Matrix[11], 0.0f};
    }
    return true;
}

bool ReceiveTracking(SocketReader& socket, const IGTLInterface::ReceivedHeader& header, TrackingFrame& frame) {
    // A few tools fit on the stack: a flood allocates nothing here.
    unsigned char small[4096];
    std::vector<unsigned char> large;
    unsigned char* body = small;
    if (header.bodySize > sizeof small) {
        large.resize(header.bodySize);
        body = large.data();
    }
    uint64_t crc = 0;
    if (!ReceiveChecked(socket, body, header.bodySize, crc) || crc != header.crc)
        return false;
    if (ReadTrackingElements(body, header.bodySize, frame))
        return true;
    auto message = igtl::TrackingDataMessage::New();
    message->SetMessageHeader(header.message);
    message->AllocatePack();
    std::memcpy(message->GetPackBodyPointer(), body, header.bodySize);
    if ((message->Unpack(0) & igtl::MessageBase::UNPACK_BODY) == 0)
        return false;
    AppendTrackingElements(*message, frame);
    return true;
}

} // namespace igtl_receiving
