// The client of the navigation server: connects over OpenIGTLink, sends the requests through the
// session's send queue and turns every received message into navigation records on its own
// receive thread. The socket and the library's message objects stay in the implementation.
//
// Locks (within the order written in NavigationInterface.h): send-thread -> socket -> list locks.
// The receive thread holds the socket lock for its whole loop, the parsers re-enter it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "navigation/NavigationInterface.h"

class IGTLInterface : public NavigationInterface {
  public:
    // Largest bodies read; larger ones (up to MaximumSkippedBody) are skipped to stay in step.
    static constexpr uint64_t DefaultImageBodyCap = 1073741824;
    static constexpr uint64_t DefaultBodyCap = 16 * 1024 * 1024;
    // Above this a body is taken for a broken stream and ends the connection.
    static constexpr uint64_t MaximumSkippedBody = uint64_t{1} << 32;

    enum class BodyVerdict { Read, Skip, Close };
    // What the receive loop does with a body of this size for a message type capped at cap.
    static BodyVerdict ClassifyBodySize(uint64_t size, uint64_t cap);

    // A check that answers true while the caller holds the GUI tree lock; Disconnect then
    // defers the waiting part of its work to the main task queue.
    static void SetLockCheck(std::function<bool()> check);

    IGTLInterface();
    ~IGTLInterface() override;

    int32_t Connect(std::string host, int32_t port) override;
    int32_t Disconnect() override;
    bool IsConnected() override;
    int32_t StartTracking() override;
    int32_t StopTracking() override;
    int32_t RequestAll() override;
    virtual int32_t RequestImageMeta();
    virtual int32_t RequestImage(std::string name);
    virtual int32_t RequestObjectMeta();
    virtual int32_t RequestObject(std::string name);
    virtual int32_t RequestPoints();
    virtual int32_t RequestTrajectories();

    // Test hook: the body caps of IMAGE messages and of every other known type.
    void SetBodyCaps(uint64_t imageCap, uint64_t otherCap);

    // One received message header (defined where the library's headers are included).
    struct ReceivedHeader;

  protected:
    int32_t RecvThreadFunc();
    int32_t ParseImageMeta(ReceivedHeader& header);
    int32_t ParseImage(ReceivedHeader& header);
    int32_t ParseObjectMeta(ReceivedHeader& header);
    int32_t ParseStatus(ReceivedHeader& header);
    int32_t ParsePoint(ReceivedHeader& header);
    int32_t ParseTraj(ReceivedHeader& header);
    int32_t ParseString(ReceivedHeader& header);
    int32_t ParseTrackingData(ReceivedHeader& header);
    int32_t ParseTrackingDataRTS(ReceivedHeader& header);

  private:
    struct Connection;

    void LogLine(const char* function, int line, const std::string& text);
    // Empties the receive thread's line buffer and starts it with "Function(line):  ".
    std::string& StartReceiveLine(const char* function, int line);
    // The body of every request task: logs, sends one message, logs a failed send.
    void SendRequest(const char* taskName, const std::string& type, const std::string& deviceName,
                     const std::string& sendingText, const std::string& failedText);
    // Disconnect after the socket is shut down: stop both loops, release the socket, join.
    void FinishDisconnect();

    std::unique_ptr<Connection> connection_; // the socket; empty while idle
    CriticalSection socketLock_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> disconnectPending_{false};
    std::thread recvThread_;
    std::atomic<uint64_t> imageBodyCap_{DefaultImageBodyCap};
    std::atomic<uint64_t> bodyCap_{DefaultBodyCap};
    // Tells a deferred disconnect whether its object still exists.
    std::shared_ptr<IGTLInterface*> lifeToken_;
    // The receive thread's log lines are built here, so that a flood formats without allocating.
    std::string receiveLine_;
    // The TDATA frame being received and a copy made after its callback (receive thread only),
    // kept for their storage (see ParseTrackingData).
    TrackingFrame receiveFrame_;
    TrackingFrame warmFrame_;
};
