// A scripted navigation server for the client tests, on the OpenIGTLink library's server socket
// and message classes. It listens on an ephemeral port, accepts one client from 127.0.0.1,
// records every message it receives, answers the client's requests from fixtures, streams
// tracking data while asked to, and sends whatever bytes a test scripts. It runs on its own
// threads and ends itself at its time limit.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace igtl_test {

using RGBA = std::array<uint8_t, 4>;
using Matrix = std::array<float, 16>; // row-major 4 x 4

struct ImageMetaFixture {
    std::string name{};
    std::string deviceName{};
    std::string modality = "CT";
    std::string patientName{};
    std::string patientId{};
    double timeStamp = 0;
    std::array<uint16_t, 3> size{0, 0, 0};
    uint8_t scalarType = 4;
};

struct LabelMetaFixture {
    std::string name{};
    std::string deviceName{};
    uint8_t label = 1;
    RGBA rgba{255, 0, 0, 255};
    std::array<uint16_t, 3> size{0, 0, 0};
    std::string owner{};
};

struct PointFixture {
    std::string name{};
    std::string group = "Group";
    RGBA rgba{0, 255, 0, 255};
    std::array<float, 3> position{0, 0, 0};
    float radius = 1;
    std::string owner{};
};

struct TrajectoryFixture {
    std::string name{};
    std::string group = "Group";
    uint8_t type = 3;
    RGBA rgba{0, 0, 255, 255};
    std::array<float, 3> entry{0, 0, 0};
    std::array<float, 3> target{0, 0, 0};
    float radius = 1;
    std::string owner{};
};

struct ToolFixture {
    std::string name{};
    uint8_t type = 1;
    Matrix matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct ImageFixture {
    std::string deviceName{};
    int scalarType = 4;
    int components = 1;
    std::array<int, 3> dimensions{2, 2, 1};
    bool bigEndian = true;
    std::array<float, 3> spacing{1, 1, 1};
    std::array<float, 3> origin{0, 0, 0};
    std::array<float, 3> normalT{1, 0, 0};
    std::array<float, 3> normalS{0, 1, 0};
    std::array<float, 3> normalN{0, 0, 1};
    // The header's coordinate field: 1 RAS (the library's default), 2 LPS.
    int coordinate = 1;
    // Sub-volume size and offset; unset means the whole image.
    std::optional<std::array<int, 3>> subSize;
    std::array<int, 3> subOffset{0, 0, 0};
    // Packed as given when its size fits the (sub-)volume; otherwise a counting pattern.
    std::vector<unsigned char> voxels{};
};

// Whole messages (header and body) as the library packs them.
std::string PackImageMeta(const std::vector<ImageMetaFixture>& metas);
std::string PackLabelMeta(const std::vector<LabelMetaFixture>& metas);
std::string PackPoints(const std::vector<PointFixture>& points);
std::string PackTrajectories(const std::vector<TrajectoryFixture>& trajectories);
std::string PackTracking(const std::vector<ToolFixture>& tools);
std::string PackImage(const ImageFixture& image);
std::string PackStatus(int code, int64_t subCode, const std::string& errorName, const std::string& status);
std::string PackString(uint16_t encoding, const std::string& text, const std::string& deviceName = "Text");
std::string PackRtsTracking(uint8_t status);
std::string PackTransform(const std::string& deviceName);
// A header written byte by byte: version 1, the type and name, the size field as given (the
// body's length when unset) and the body's checksum, then the body.
std::string PackRaw(const std::string& type, const std::string& deviceName, const std::string& body,
                    std::optional<uint64_t> sizeField = std::nullopt);

constexpr size_t HeaderSize = 58;
// Flips bits of a body byte without touching the checksum.
void CorruptBodyByte(std::string& message, size_t bodyIndex, unsigned char mask = 0x5A);
// Recomputes the checksum over the body as it now stands.
void FixChecksum(std::string& message);
// The header's body size field.
uint64_t BodySizeField(const std::string& message);
// Rewrites fields of a packed IMAGE's image header (scalar types and sizes the library would
// refuse to pack) and fixes the checksum.
void SetImageScalarType(std::string& message, uint8_t scalarType);
void SetImageDimensions(std::string& message, uint16_t x, uint16_t y, uint16_t z);

// Polls the condition, up to a bound only a hang reaches; true when it became true.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = testing_support::HangTimeout);
// Threads of this process (/proc/self/task), apart from the test servers' own and the log writer.
int ThreadCount();

class IgtlTestServer {
  public:
    struct Message {
        std::string type;
        std::string name;
        std::string body;
        std::chrono::steady_clock::time_point arrival;
    };

    explicit IgtlTestServer(std::chrono::seconds timeLimit = std::chrono::seconds(300));
    ~IgtlTestServer();
    IgtlTestServer(const IgtlTestServer&) = delete;
    IgtlTestServer& operator=(const IgtlTestServer&) = delete;

    // Messages per send of a flood: enough that the sender outruns any reader.
    static constexpr size_t FloodRun = 64;

    int GetServerPort() const { return port_; }

    void SetImageMetas(std::vector<ImageMetaFixture> metas);
    void SetLabelMetas(std::vector<LabelMetaFixture> metas);
    void SetPoints(std::vector<PointFixture> points);
    void SetTrajectories(std::vector<TrajectoryFixture> trajectories);
    // Answered to GET_IMAGE by device name.
    void AddImage(ImageFixture image);
    // Tools of every TDATA sent between STT_TDATA and STP_TDATA, one message per period. A period
    // of 0 floods: the messages go out in runs of FloodRun, each run in one send.
    void SetTracking(std::vector<ToolFixture> tools, std::chrono::microseconds period);
    // Sends the tracking stream without waiting for STT_TDATA.
    void StartStreaming();
    // Ends the stream after this many TDATA messages in all.
    void SetTrackingLimit(size_t count);

    // Scripted extras, sent in order by the writer thread.
    void Send(std::string bytes);
    // Sends the first count bytes, then closes.
    void SendPartThenClose(std::string bytes, size_t count);
    void CloseConnection();

    bool WaitForClient();
    bool WaitForReceived(size_t count);
    bool WaitForClientGone();
    bool ClientConnected() const { return clientConnected_.load(); }
    bool ClientGone() const { return clientGone_.load(); }
    std::vector<Message> Received();
    std::vector<std::string> ReceivedTypes();
    // TDATA messages sent so far, with the time each was handed to the socket.
    std::vector<std::chrono::steady_clock::time_point> TrackingSendTimes();
    // Scripted sends completed.
    size_t SentCount() const { return sentCount_.load(); }

  private:
    struct Action {
        enum Kind { Bytes, PartThenClose, Close } kind = Bytes;
        std::string bytes;
        size_t count = 0;
    };
    struct Socket;

    void Accept();
    void ReadLoop();
    void WriteLoop();
    void Answer(const Message& message);
    void Queue(Action action);
    bool Expired() const;

    std::unique_ptr<Socket> socket_;
    int port_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> clientGone_{false};
    std::atomic<bool> clientConnected_{false};
    std::atomic<size_t> sentCount_{0};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Action> actions_;
    std::vector<Message> received_;
    std::vector<ImageMetaFixture> imageMetas_;
    std::vector<LabelMetaFixture> labelMetas_;
    std::vector<PointFixture> points_;
    std::vector<TrajectoryFixture> trajectories_;
    std::map<std::string, ImageFixture> images_;
    std::vector<ToolFixture> tools_;
    std::string trackingBytes_; // one TDATA of tools_, packed once
    std::chrono::microseconds period_{40000};
    bool streaming_ = false;
    size_t trackingLimit_ = SIZE_MAX;
    std::chrono::steady_clock::time_point nextTracking_;
    std::vector<std::chrono::steady_clock::time_point> trackingSendTimes_;

    std::thread acceptThread_;
    std::thread readThread_;
    std::thread writeThread_;
};

} // namespace igtl_test
