/*
 * Plays an OpenIGTLink server on a real socket, and builds the wire messages, valid or
 * deliberately damaged, that it sends. One thread accepts a single local client and then starts
 * two more: the reader records each request and queues the reply, and the writer sends queued
 * actions first and the tracking stream when the queue is empty. Fixtures, queue, stream state and
 * records are shared under mutex_, and changed_ wakes the writer and waiting tests. Replies are
 * packed when the request arrives, so a test must set its fixtures before the client asks for
 * them.
 */
#include "IgtlTestServer.h"

#include "foundation/LogWriter.h"

#include <gtest/gtest.h>
#include <igtlClientSocket.h>
#include <igtlImageMessage.h>
#include <igtlImageMetaMessage.h>
#include <igtlLabelMetaMessage.h>
#include <igtlMessageHeader.h>
#include <igtlPointMessage.h>
#include <igtlServerSocket.h>
#include <igtlStatusMessage.h>
#include <igtlStringMessage.h>
#include <igtlTrackingDataMessage.h>
#include <igtlTrajectoryMessage.h>
#include <igtlTransformMessage.h>
#include <igtl_util.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pthread.h>

namespace igtl_test {

namespace {

// Pack has to run first, because it fills the buffer that the pointer and size then describe. The
// bytes are copied out, header included, so the result outlives the message object.
std::string Packed(igtl::MessageBase* message) {
    message->Pack();
    return std::string(static_cast<const char*>(message->GetPackPointer()), message->GetPackSize());
}

// The 16 values are taken row by row, so the translation is at indexes 3, 7 and 11: row 1, column
// 3 reads values[1 * 4 + 3].
void ToMatrix(const Matrix& values, igtl::Matrix4x4& matrix) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            matrix[row][column] = values[row * 4 + column];
}

// Writes from the last byte back to the first: 0x0102 with count 2 at offset 6 puts 0x02 at 7,
// then 0x01 at 6. Bits that do not fit into count bytes are dropped, and the string must already
// be long enough.
void PutBigEndian(std::string& bytes, size_t offset, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        bytes[offset + i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

uint64_t GetBigEndian(const std::string& bytes, size_t offset, int count) {
    uint64_t value = 0;
    // The cast matters where char is signed: a byte of 0xFF would be extended to all ones and
    // overwrite the higher bytes gathered so far.
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The header holds version (2 bytes), type (12), device name (20) and time stamp (8), so the body
// size starts at 42. It takes 8 bytes, which puts the checksum at 50 and the body at 58.
constexpr size_t SizeOffset = 42;
constexpr size_t ChecksumOffset = 50;

} // namespace

// An empty list still packs a header, so Answer replies to a metadata request even when no
// fixtures are set.
std::string PackImageMeta(const std::vector<ImageMetaFixture>& metas) {
    auto message = igtl::ImageMetaMessage::New();
    message->SetDeviceName("Meta");
    for (const ImageMetaFixture& fixture : metas) {
        auto element = igtl::ImageMetaElement::New();
        element->SetName(fixture.name.c_str());
        element->SetDeviceName(fixture.deviceName.c_str());
        element->SetModality(fixture.modality.c_str());
        element->SetPatientName(fixture.patientName.c_str());
        element->SetPatientID(fixture.patientId.c_str());
        auto time = igtl::TimeStamp::New();
        time->SetTime(fixture.timeStamp);
        element->SetTimeStamp(time);
        element->SetSize(fixture.size[0], fixture.size[1], fixture.size[2]);
        element->SetScalarType(fixture.scalarType);
        message->AddImageMetaElement(element);
    }
    return Packed(message);
}

std::string PackLabelMeta(const std::vector<LabelMetaFixture>& metas) {
    auto message = igtl::LabelMetaMessage::New();
    message->SetDeviceName("Labels");
    for (const LabelMetaFixture& fixture : metas) {
        auto element = igtl::LabelMetaElement::New();
        element->SetName(fixture.name.c_str());
        element->SetDeviceName(fixture.deviceName.c_str());
        element->SetLabel(fixture.label);
        element->SetRGBA(fixture.rgba[0], fixture.rgba[1], fixture.rgba[2], fixture.rgba[3]);
        element->SetSize(fixture.size[0], fixture.size[1], fixture.size[2]);
        element->SetOwner(fixture.owner.c_str());
        message->AddLabelMetaElement(element);
    }
    return Packed(message);
}

std::string PackPoints(const std::vector<PointFixture>& points) {
    auto message = igtl::PointMessage::New();
    message->SetDeviceName("Points");
    for (const PointFixture& fixture : points) {
        auto element = igtl::PointElement::New();
        element->SetName(fixture.name.c_str());
        element->SetGroupName(fixture.group.c_str());
        element->SetRGBA(fixture.rgba[0], fixture.rgba[1], fixture.rgba[2], fixture.rgba[3]);
        element->SetPosition(fixture.position[0], fixture.position[1], fixture.position[2]);
        element->SetRadius(fixture.radius);
        element->SetOwner(fixture.owner.c_str());
        message->AddPointElement(element);
    }
    return Packed(message);
}

std::string PackTrajectories(const std::vector<TrajectoryFixture>& trajectories) {
    auto message = igtl::TrajectoryMessage::New();
    message->SetDeviceName("Trajectories");
    for (const TrajectoryFixture& fixture : trajectories) {
        auto element = igtl::TrajectoryElement::New();
        element->SetName(fixture.name.c_str());
        element->SetGroupName(fixture.group.c_str());
        element->SetType(fixture.type);
        element->SetRGBA(fixture.rgba[0], fixture.rgba[1], fixture.rgba[2], fixture.rgba[3]);
        element->SetEntryPosition(fixture.entry[0], fixture.entry[1], fixture.entry[2]);
        element->SetTargetPosition(fixture.target[0], fixture.target[1], fixture.target[2]);
        element->SetRadius(fixture.radius);
        element->SetOwner(fixture.owner.c_str());
        message->AddTrajectoryElement(element);
    }
    return Packed(message);
}

// The writer calls this once and repeats the bytes for the whole stream, so every message of a
// stream carries the same poses.
std::string PackTracking(const std::vector<ToolFixture>& tools) {
    auto message = igtl::TrackingDataMessage::New();
    message->SetDeviceName("Tracker");
    for (const ToolFixture& tool : tools) {
        auto element = igtl::TrackingDataElement::New();
        element->SetName(tool.name.c_str());
        element->SetType(tool.type);
        igtl::Matrix4x4 matrix;
        ToMatrix(tool.matrix, matrix);
        element->SetMatrix(matrix);
        message->AddTrackingDataElement(element);
    }
    return Packed(message);
}

std::string PackImage(const ImageFixture& fixture) {
    auto message = igtl::ImageMessage::New();
    message->SetDeviceName(fixture.deviceName.c_str());
    int dimensions[3] = {fixture.dimensions[0], fixture.dimensions[1], fixture.dimensions[2]};
    message->SetDimensions(dimensions);
    // SetDimensions also makes the sub-volume the whole image, so a smaller sub-volume has to be
    // set after it.
    if (fixture.subSize) {
        int size[3] = {(*fixture.subSize)[0], (*fixture.subSize)[1], (*fixture.subSize)[2]};
        int offset[3] = {fixture.subOffset[0], fixture.subOffset[1], fixture.subOffset[2]};
        message->SetSubVolume(size, offset);
    }
    message->SetScalarType(fixture.scalarType);
    message->SetNumComponents(fixture.components);
    message->SetEndian(fixture.bigEndian ? igtl::ImageMessage::ENDIAN_BIG : igtl::ImageMessage::ENDIAN_LITTLE);
    message->SetSpacing(fixture.spacing[0], fixture.spacing[1], fixture.spacing[2]);
    message->SetOrigin(fixture.origin[0], fixture.origin[1], fixture.origin[2]);
    float t[3] = {fixture.normalT[0], fixture.normalT[1], fixture.normalT[2]};
    float s[3] = {fixture.normalS[0], fixture.normalS[1], fixture.normalS[2]};
    float n[3] = {fixture.normalN[0], fixture.normalN[1], fixture.normalN[2]};
    message->SetNormals(t, s, n);
    message->SetCoordinateSystem(fixture.coordinate);
    // The buffer is sized from the sub-volume, scalar type and component count, so all of these
    // must be set before this call, and the scalar pointer may be fetched only after it.
    message->AllocateScalars();
    auto* scalars = static_cast<unsigned char*>(message->GetScalarPointer());
    const size_t bytes = static_cast<size_t>(message->GetSubVolumeImageSize());
    // The fixture's voxels are used only if they fill the sub-volume exactly. Otherwise, also when
    // none are given, a pattern is written: 1, 8, 15 and so on, wrapping at 256, so index 37 gives
    // 260 - 256 = 4. It repeats only after 256 bytes, which makes shifted or swapped data visible.
    if (fixture.voxels.size() == bytes)
        std::copy(fixture.voxels.begin(), fixture.voxels.end(), scalars);
    else
        for (size_t i = 0; i < bytes; ++i)
            scalars[i] = static_cast<unsigned char>(i * 7 + 1);
    return Packed(message);
}

std::string PackStatus(int code, int64_t subCode, const std::string& errorName, const std::string& status) {
    auto message = igtl::StatusMessage::New();
    message->SetDeviceName("Status");
    message->SetCode(code);
    message->SetSubCode(subCode);
    message->SetErrorName(errorName.c_str());
    message->SetStatusString(status.c_str());
    return Packed(message);
}

std::string PackString(uint16_t encoding, const std::string& text, const std::string& deviceName) {
    auto message = igtl::StringMessage::New();
    message->SetDeviceName(deviceName.c_str());
    message->SetEncoding(encoding);
    message->SetString(text.c_str());
    return Packed(message);
}

std::string PackRtsTracking(uint8_t status) {
    auto message = igtl::RTSTrackingDataMessage::New();
    message->SetStatus(status);
    return Packed(message);
}

std::string PackTransform(const std::string& deviceName) {
    auto message = igtl::TransformMessage::New();
    message->SetDeviceName(deviceName.c_str());
    return Packed(message);
}

// Builds a message by hand, so that its type need not be known to the library and its size field
// may differ from the body. With a 4-byte body and a sizeField of 100, the header announces 100
// bytes but the message is 58 + 4 = 62 bytes long. The checksum covers the real body.
std::string PackRaw(const std::string& type, const std::string& deviceName, const std::string& body,
                    std::optional<uint64_t> sizeField) {
    std::string message(HeaderSize, '\0');
    PutBigEndian(message, 0, 1, 2);
    // Longer types and names are cut to their fields of 12 and 20 bytes; shorter ones keep the
    // zero bytes that the string was filled with.
    std::memcpy(&message[2], type.data(), std::min<size_t>(type.size(), 12));
    std::memcpy(&message[14], deviceName.data(), std::min<size_t>(deviceName.size(), 20));
    PutBigEndian(message, SizeOffset, sizeField.value_or(body.size()), 8);
    message += body;
    FixChecksum(message);
    return message;
}

// Flips the bits of mask in one body byte and leaves the checksum as it was, so for a nonzero mask
// the two no longer agree. Call FixChecksum afterwards if the changed body should pass the
// checksum test. The index must lie within the body.
void CorruptBodyByte(std::string& message, size_t bodyIndex, unsigned char mask) {
    message[HeaderSize + bodyIndex] = static_cast<char>(message[HeaderSize + bodyIndex] ^ mask);
}

// The checksum covers only the bytes after the header, so a changed size field does not call for a
// new one. The body is copied because crc64 takes a pointer to non-const bytes.
void FixChecksum(std::string& message) {
    std::string body = message.substr(HeaderSize);
    const uint64_t checksum = crc64(reinterpret_cast<unsigned char*>(body.data()), body.size(), 0);
    PutBigEndian(message, ChecksumOffset, checksum, 8);
}

// Returns what the header claims, which after PackRaw with a sizeField can differ from the bytes
// that follow.
uint64_t BodySizeField(const std::string& message) {
    return GetBigEndian(message, SizeOffset, 8);
}

void SetImageScalarType(std::string& message, uint8_t scalarType) {
    // The image body starts with a 2-byte version and a 1-byte component count, which puts the
    // scalar type at index 3. The voxels and the size field stay as they are, so they may no
    // longer fit the type.
    message[HeaderSize + 3] = static_cast<char>(scalarType);
    FixChecksum(message);
}

void SetImageDimensions(std::string& message, uint16_t x, uint16_t y, uint16_t z) {
    // The dimensions follow six single bytes of the image header. After them come the matrix (48
    // bytes, from 12) and the sub-volume offset (6 bytes, from 60), so the sub-volume size starts
    // at 66.
    PutBigEndian(message, HeaderSize + 6, x, 2);
    PutBigEndian(message, HeaderSize + 8, y, 2);
    PutBigEndian(message, HeaderSize + 10, z, 2);
    // The sub-volume follows the whole image, so only the size check can refuse it.
    PutBigEndian(message, HeaderSize + 66, x, 2);
    PutBigEndian(message, HeaderSize + 68, y, 2);
    PutBigEndian(message, HeaderSize + 70, z, 2);
    FixChecksum(message);
}

// The condition is tested before the clock, so one that already holds returns true without
// sleeping, even with a limit of zero. It runs on the calling thread without any lock, so it has
// to read shared state through atomics or lock by itself.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {

// Linux allows 15 characters for a thread name. A longer one would be refused, and ThreadCount
// would then count the server's own threads.
constexpr const char* ServerThreadName = "igtl-test-srv";

// Named by the starting thread, so that a count taken right after the start already sees it.
void NameServerThread(std::thread& thread) {
    pthread_setname_np(thread.native_handle(), ServerThreadName);
}

} // namespace

// Linux lists one directory per thread under /proc/self/task, with the thread's name in comm. The
// server's own threads are left out, so a test can compare counts with or without a running
// server.
int ThreadCount() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // The log writer starts with the first line logged and runs until exit.
        if (name != ServerThreadName && name != LogWriterThreadName)
            ++count;
    }
    return count;
}

// The client pointer is null until Accept stores it. That happens before the reader and writer
// start, so both use it without a lock.
struct IgtlTestServer::Socket {
    igtl::ServerSocket::Pointer server;
    igtl::ClientSocket::Pointer client;
};

IgtlTestServer::IgtlTestServer(std::chrono::seconds timeLimit)
    : socket_(std::make_unique<Socket>()), deadline_(std::chrono::steady_clock::now() + timeLimit) {
    socket_->server = igtl::ServerSocket::New();
    // Port 0 lets the system choose a free port, so servers running at the same time do not
    // collide. The real number is known only after this call. If listening fails no thread is
    // started, and the destructor copes with that through its joinable checks.
    if (socket_->server->CreateServer(0) != 0) {
        ADD_FAILURE() << "the test server could not listen";
        return;
    }
    port_ = socket_->server->GetServerPort();
    acceptThread_ = std::thread([this] { Accept(); });
    NameServerThread(acceptThread_);
}

IgtlTestServer::~IgtlTestServer() {
    stop_.store(true);
    changed_.notify_all();
    // The accept thread goes first because it is the one that assigns readThread_ and
    // writeThread_; only after this join are those two settled. The sockets are closed last, since
    // the threads use them until they end.
    if (acceptThread_.joinable())
        acceptThread_.join();
    if (readThread_.joinable())
        readThread_.join();
    if (writeThread_.joinable())
        writeThread_.join();
    if (socket_->client)
        socket_->client->CloseSocket();
    socket_->server->CloseSocket();
}

// The deadline is set once in the constructor and bounds the server's whole life, so a hung test
// cannot keep the threads looping.
bool IgtlTestServer::Expired() const {
    return stop_.load() || std::chrono::steady_clock::now() > deadline_;
}

void IgtlTestServer::Accept() {
    while (!Expired()) {
        // Waits at most 50 ms and gives null when nobody connects, so the loop gets back to
        // Expired regularly.
        igtl::ClientSocket::Pointer client = socket_->server->WaitForConnection(50);
        if (!client)
            continue;
        // The library listens on every address; only a client on this machine is served.
        std::string address;
        int port = 0;
        client->GetSocketAddressAndPort(address, port);
        if (address != "127.0.0.1") {
            ADD_FAILURE() << "the test server accepted a client at " << address;
            client->CloseSocket();
            continue;
        }
        // Short receive time-outs let the reader notice the end of the test.
        client->SetReceiveTimeout(20);
        socket_->client = client;
        readThread_ = std::thread([this] { ReadLoop(); });
        NameServerThread(readThread_);
        writeThread_ = std::thread([this] { WriteLoop(); });
        NameServerThread(writeThread_);
        // Set last, so that a test which has seen the client connected also finds both threads
        // started and named.
        clientConnected_.store(true);
        changed_.notify_all();
        return;
    }
}

namespace {

// Receives exactly count bytes; false when the peer closed or the server is ending.
bool ReceiveAll(igtl::Socket& socket, void* data, size_t count, const std::function<bool()>& ending) {
    auto* bytes = static_cast<char*>(data);
    size_t done = 0;
    while (done < count) {
        // The final 0 asks for whatever has arrived instead of the full length, so a 58-byte
        // header may come as 30 and then 28 bytes. The count in done survives time-outs, and no
        // partial data is lost.
        const int received = socket.Receive(bytes + done, static_cast<int>(count - done), 0);
        if (received == 0)
            return false;
        // A negative result covers a receive time-out, which is normal while the client is silent.
        // The read is tried again until the server ends.
        if (received < 0) {
            if (ending())
                return false;
            continue;
        }
        done += static_cast<size_t>(received);
    }
    return true;
}

} // namespace

void IgtlTestServer::ReadLoop() {
    auto ending = [this] { return Expired(); };
    auto header = igtl::MessageHeader::New();
    while (!Expired()) {
        // The header object is reused, so it has to be prepared anew before the next 58 bytes are
        // read into its buffer.
        header->InitPack();
        if (!ReceiveAll(*socket_->client, header->GetPackPointer(), HeaderSize, ending))
            break;
        header->Unpack();
        Message message;
        message.type = header->GetDeviceType();
        message.name = header->GetDeviceName();
        const int size = header->GetBodySizeToRead();
        // The limit is 64 MiB, 67,108,864 bytes. It is checked before the resize, so a wrong size
        // field fails the test instead of causing a huge allocation.
        if (size < 0 || size > (64 << 20)) {
            ADD_FAILURE() << "the client sent a body of " << size << " bytes";
            break;
        }
        message.body.resize(static_cast<size_t>(size));
        if (size > 0 && !ReceiveAll(*socket_->client, message.body.data(), message.body.size(), ending))
            break;
        message.arrival = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The request is recorded before it is answered, so a test returning from
            // WaitForReceived cannot assume that the reply has been queued or sent. A copy is
            // stored because Answer still needs the message after the lock is gone.
            received_.push_back(message);
        }
        changed_.notify_all();
        Answer(message);
    }
    // Set however the loop ends: closed peer, refused body size or expired server.
    clientGone_.store(true);
    changed_.notify_all();
}

// Runs on the read thread but only queues bytes, since sending is left to the writer. The lock is
// held while packing, because a test may replace the fixtures at the same time. An unknown type or
// image name gets no reply.
void IgtlTestServer::Answer(const Message& message) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string reply;
    if (message.type == "GET_IMGMETA")
        reply = PackImageMeta(imageMetas_);
    else if (message.type == "GET_LBMETA")
        reply = PackLabelMeta(labelMetas_);
    else if (message.type == "GET_POINT")
        reply = PackPoints(points_);
    else if (message.type == "GET_TRAJ")
        reply = PackTrajectories(trajectories_);
    else if (message.type == "GET_IMAGE") {
        auto found = images_.find(message.name);
        if (found != images_.end())
            reply = PackImage(found->second);
    } else if (message.type == "STT_TDATA" || message.type == "STP_TDATA") {
        // The reply and the change of the stream are one step for the writer.
        actions_.push_back({Action::Bytes, PackRtsTracking(0), 0});
        streaming_ = message.type == "STT_TDATA";
        // The first tracking message is due at once. It still follows the RTS_TDATA reply, because
        // the writer empties the queue before it looks at the stream.
        nextTracking_ = std::chrono::steady_clock::now();
        lock.unlock();
        changed_.notify_all();
        return;
    }
    if (reply.empty())
        return;
    actions_.push_back({Action::Bytes, std::move(reply), 0});
    lock.unlock();
    changed_.notify_all();
}

void IgtlTestServer::WriteLoop() {
    igtl::Socket& socket = *socket_->client;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!Expired()) {
        if (!actions_.empty()) {
            Action action = std::move(actions_.front());
            actions_.pop_front();
            // Sending can block, so it is done without the lock; otherwise the reader and every
            // test asking for results would wait with it. The action was moved out of the queue
            // beforehand and belongs to this thread alone.
            lock.unlock();
            bool closed = false;
            if (action.kind == Action::Bytes) {
                socket.Send(action.bytes.data(), static_cast<int>(action.bytes.size()));
            } else if (action.kind == Action::PartThenClose) {
                // A count beyond the end of the message is reduced to its length, so the whole
                // message goes out before the close.
                socket.Send(action.bytes.data(), static_cast<int>(std::min(action.count, action.bytes.size())));
                closed = true;
            } else {
                closed = true;
            }
            // Counts finished actions, closes included, but not tracking messages.
            sentCount_.fetch_add(1);
            if (closed) {
                // Closing here leaves the reader blocked at most one receive time-out.
                socket.CloseSocket();
                lock.lock();
                streaming_ = false;
                changed_.notify_all();
                // The writer ends with the connection, so actions still in the queue are never
                // sent.
                return;
            }
            lock.lock();
            continue;
        }
        if (streaming_) {
            const auto now = std::chrono::steady_clock::now();
            // The send times are never cleared, so the limit counts messages over the server's
            // whole life. Once it is reached, a new start of the stream is stopped here again.
            if (trackingSendTimes_.size() >= trackingLimit_) {
                streaming_ = false;
                continue;
            }
            if (now >= nextTracking_) {
                // Every message of a stream is the same: packed once. A flood sends runs of
                // messages; packed and sent one by one, each cost the sender as much as a reader
                // spends on it, and sender and reader set each other's pace.
                if (trackingBytes_.empty())
                    trackingBytes_ = PackTracking(tools_);
                // A period of zero means a flood. With a limit of 1000 and 990 sent, a run is at
                // most 10 messages. The subtraction cannot wrap, because the check above has ruled
                // out a reached limit and the lock is still held.
                const size_t count =
                    period_.count() == 0 ? std::min(FloodRun, trackingLimit_ - trackingSendTimes_.size()) : 1;
                std::string bytes;
                bytes.reserve(count * trackingBytes_.size());
                for (size_t i = 0; i < count; ++i)
                    bytes += trackingBytes_;
                // Counts from the due time, not from now, so small delays do not add up. With a 25
                // ms period, a message due at 100 and sent at 103 is followed at 125, not 128. At
                // 140 the next due time of 125 has passed and becomes 140.
                nextTracking_ += period_;
                if (nextTracking_ < now)
                    nextTracking_ = now; // fell behind: send on, without a burst
                // Noted before the send, with one shared time for the whole run, so the list has
                // one entry per message.
                trackingSendTimes_.insert(trackingSendTimes_.end(), count, std::chrono::steady_clock::now());
                if (trackingSendTimes_.size() >= trackingLimit_)
                    streaming_ = false;
                lock.unlock();
                socket.Send(bytes.data(), static_cast<int>(bytes.size()));
                lock.lock();
                continue;
            }
            // Sleeps until the next message is due, but a newly queued action wakes the writer
            // earlier.
            changed_.wait_until(lock, nextTracking_);
        } else {
            // The 50 ms bound makes an idle writer look at Expired again, as nobody notifies when
            // the deadline passes.
            changed_.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
}

// Returns before anything is sent. Actions go out in the order they were queued, together with the
// replies from Answer.
void IgtlTestServer::Queue(Action action) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        actions_.push_back(std::move(action));
    }
    changed_.notify_all();
}

void IgtlTestServer::SetImageMetas(std::vector<ImageMetaFixture> metas) {
    std::lock_guard<std::mutex> lock(mutex_);
    imageMetas_ = std::move(metas);
}

void IgtlTestServer::SetLabelMetas(std::vector<LabelMetaFixture> metas) {
    std::lock_guard<std::mutex> lock(mutex_);
    labelMetas_ = std::move(metas);
}

void IgtlTestServer::SetPoints(std::vector<PointFixture> points) {
    std::lock_guard<std::mutex> lock(mutex_);
    points_ = std::move(points);
}

void IgtlTestServer::SetTrajectories(std::vector<TrajectoryFixture> trajectories) {
    std::lock_guard<std::mutex> lock(mutex_);
    trajectories_ = std::move(trajectories);
}

// An image with the same device name replaces the earlier one. Answer looks it up by the name in
// the request header, which holds 20 bytes, so a longer name would not be found.
void IgtlTestServer::AddImage(ImageFixture image) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string name = image.deviceName;
    images_[name] = std::move(image);
}

void IgtlTestServer::SetTracking(std::vector<ToolFixture> tools, std::chrono::microseconds period) {
    std::lock_guard<std::mutex> lock(mutex_);
    tools_ = std::move(tools);
    // Drops the packed message, so that the writer packs the new tools; otherwise a running stream
    // would go on sending the old ones.
    trackingBytes_.clear();
    period_ = period;
}

// Starts the stream without a request from the client and without an RTS_TDATA reply. Called
// before a client has connected, it takes effect when the writer starts.
void IgtlTestServer::StartStreaming() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        streaming_ = true;
        nextTracking_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
}

void IgtlTestServer::SetTrackingLimit(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    trackingLimit_ = count;
}

void IgtlTestServer::Send(std::string bytes) {
    Queue({Action::Bytes, std::move(bytes), 0});
}

// A count below 58 breaks the connection inside the header, a larger one inside the body.
void IgtlTestServer::SendPartThenClose(std::string bytes, size_t count) {
    Queue({Action::PartThenClose, std::move(bytes), count});
}

// The close is queued like a message, so everything queued before it is sent first.
void IgtlTestServer::CloseConnection() {
    Queue({Action::Close, {}, 0});
}

bool IgtlTestServer::WaitForClient() {
    // The flag changes without mutex_ being held, so a wait on changed_ could miss its
    // notification; polling cannot.
    return WaitUntil([this] { return clientConnected_.load(); });
}

// The count is the total since the server started, not since the last call: after waiting for 1,
// the next request is awaited with 2. False means that it did not arrive within HangTimeout.
bool IgtlTestServer::WaitForReceived(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, std::chrono::steady_clock::now() + testing_support::HangTimeout,
                               [&] { return received_.size() >= count; });
}

bool IgtlTestServer::WaitForClientGone() {
    return WaitUntil([this] { return clientGone_.load(); });
}

std::vector<IgtlTestServer::Message> IgtlTestServer::Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<std::string> IgtlTestServer::ReceivedTypes() {
    std::vector<std::string> types;
    // Received takes the lock itself, so this method must not hold it already. The returned copy
    // lives until the loop ends, and requests arriving meanwhile do not affect it.
    for (const Message& message : Received())
        types.push_back(message.type);
    return types;
}

std::vector<std::chrono::steady_clock::time_point> IgtlTestServer::TrackingSendTimes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return trackingSendTimes_;
}

} // namespace igtl_test
