/*
 * Runs one client connection with two threads besides the caller's. Connect opens the socket, then
 * starts the send loop and the receive thread. The request methods only post a task; SendRequest
 * builds, packs and sends the message when that task runs. The receive loop reads a header, picks
 * a parser by its type and either lets it take the body or skips the body, so that the next read
 * begins at a header. Disconnect shuts the socket down to wake both loops; FinishDisconnect then
 * stops them and frees the socket, at once or later from the main task queue where waiting could
 * deadlock.
 */
#include "navigation/IGTLInterface.h"

#include <igtlImageMessage.h>
#include <igtlImageMetaMessage.h>
#include <igtlLabelMetaMessage.h>
#include <igtlPointMessage.h>
#include <igtlTrackingDataMessage.h>
#include <igtlTrajectoryMessage.h>

#include <exception>
#include <mutex>

#include "foundation/TaskQueue.h"
#include "navigation/IGTLReceiving.h"
#include "navigation/SessionLogLine.h"
#include "platform/Sockets.h"

namespace {

std::mutex lockCheckMutex;
std::function<bool()> lockCheck;

// The check runs while lockCheckMutex is held, so it must not call SetLockCheck itself. With no
// check installed the answer is false and Disconnect does not defer on this ground.
bool CalledUnderGuiLock() {
    std::lock_guard<std::mutex> guard(lockCheckMutex);
    return lockCheck && lockCheck();
}

// The client whose receive loop runs on this thread; its callbacks must not wait for that loop.
thread_local const IGTLInterface* receiveLoopOfThisThread = nullptr;

// Shifts in eight bytes, highest first: trailing bytes 01 02 after six zeros give (1 << 8) | 2 =
// 258. The offsets add up the fields before: 2 + 12 + 20 + 8 = 42 for the body size, and 8 more
// make 50 for the checksum.
uint64_t RawHeaderField(igtl::MessageHeader& header, int offset) { // big-endian, as received
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<const unsigned char*>(header.GetPackPointer())[offset + i];
    return value;
}

// Offsets in the 58-byte header: version (2), type (12), name (20), time (8), body size, checksum.
constexpr int BodySizeOffset = 42, ChecksumOffset = 50;

// SendRequest uses the result without testing it, so a new request type needs its branch here
// before a task may name it; an unlisted type yields a null pointer.
igtl::MessageBase::Pointer MakeRequest(const std::string& type) {
    if (type == "STT_TDATA") {
        auto message = igtl::StartTrackingDataMessage::New();
        message->SetResolution(40);
        message->SetCoordinateName("PATIENT");
        return igtl::MessageBase::Pointer(message.GetPointer());
    }
    if (type == "STP_TDATA")
        return igtl::MessageBase::Pointer(igtl::StopTrackingDataMessage::New().GetPointer());
    if (type == "GET_IMGMETA")
        return igtl::MessageBase::Pointer(igtl::GetImageMetaMessage::New().GetPointer());
    if (type == "GET_IMAGE")
        return igtl::MessageBase::Pointer(igtl::GetImageMessage::New().GetPointer());
    if (type == "GET_LBMETA")
        return igtl::MessageBase::Pointer(igtl::GetLabelMetaMessage::New().GetPointer());
    if (type == "GET_POINT")
        return igtl::MessageBase::Pointer(igtl::GetPointMessage::New().GetPointer());
    if (type == "GET_TRAJ")
        return igtl::MessageBase::Pointer(igtl::GetTrajectoryMessage::New().GetPointer());
    return {};
}

} // namespace

// Ends the traffic but leaves the descriptor open. FinishDisconnect closes it only once the
// receive loop has let go of the lock, so the system cannot reuse the number under a receive that
// is still blocked on it.
bool ShutdownableClientSocket::Shutdown() {
    return ShutdownDescriptor(m_SocketDescriptor);
}

// The leading :: is needed: inside the class the plain name finds this member, which hides the
// free function of the same name.
int ShutdownableClientSocket::ReceiveArrived(void* data, int length) {
    return static_cast<int>(::ReceiveArrived(m_SocketDescriptor, data, static_cast<size_t>(length)));
}

// Both limits are inclusive. With a cap of 16777216, a body of that size is read and one of
// 16777217 is skipped; 4294967296 is still skipped and one byte more closes. The upper limit is
// tested first, so a cap raised above it through SetBodyCaps lets nothing larger in.
IGTLInterface::BodyVerdict IGTLInterface::ClassifyBodySize(uint64_t size, uint64_t cap) {
    if (size > MaximumSkippedBody)
        return BodyVerdict::Close;
    if (size > cap)
        return BodyVerdict::Skip;
    return BodyVerdict::Read;
}

void IGTLInterface::SetLockCheck(std::function<bool()> check) {
    std::lock_guard<std::mutex> guard(lockCheckMutex);
    lockCheck = std::move(check);
}

IGTLInterface::IGTLInterface() : lifeToken_(std::make_shared<IGTLInterface*>(this)) {}

// Must not run on the receive thread, because FinishDisconnect joins that thread. An empty
// connection_ means there is nothing to stop: the receive thread is started only after connection_
// is set.
IGTLInterface::~IGTLInterface() {
    // A deferred disconnect still waiting in the main task queue finds the token gone.
    lifeToken_.reset();
    if (connection_) {
        // A pending disconnect has already shut the socket down; only the waiting part is left to
        // do.
        if (!disconnectPending_.load())
            connection_->socket->Shutdown();
        FinishDisconnect();
    }
}

void IGTLInterface::LogLine(const char* function, int line, const std::string& text) {
    Log(SessionLineText(function, line, text));
}

// Hands out the one shared buffer, which the next call empties: a line has to be logged before
// another is started, and only the receive thread may call this.
std::string& IGTLInterface::StartReceiveLine(const char* function, int line) {
    receiveLine_.clear();
    AppendSessionLinePrefix(receiveLine_, function, line);
    return receiveLine_;
}

// The receive loop loads the caps anew for each header, so a change made while connected takes
// effect with the next message.
void IGTLInterface::SetBodyCaps(uint64_t imageCap, uint64_t otherCap) {
    imageBodyCap_.store(imageCap);
    bodyCap_.store(otherCap);
}

// Returns 0 when connected, 1 when the socket could not be made or the server did not accept, and
// 2 while a connection exists. The last includes one whose disconnect is still deferred, as
// connection_ stays set until FinishDisconnect.
int32_t IGTLInterface::Connect(std::string host, int32_t port) {
    if (connection_) {
        LogLine("IGTLInterface::Connect", __LINE__, "Already Connected");
        return 2;
    }
    LogLine("IGTLInterface::Connect", __LINE__, "Creating OpenIGTLink Connection");
    SocketStartup();
    auto connection = std::make_unique<Connection>();
    connection->socket = ShutdownableClientSocket::New();
    if (!connection->socket)
        return 1;
    LogLine("IGTLInterface::Connect", __LINE__, "Connecting to \"" + host + "\" ... ");
    const bool accepted = connection->socket->ConnectToServer(host.c_str(), port) == 0;
    connected_.store(accepted);
    if (!accepted)
        return 1;
    LogLine("IGTLInterface::Connect", __LINE__, "Connection Success");
    // Stored only after success, so a failed attempt leaves connection_ empty and Connect can be
    // called again. It has to be set before the threads start, since both use it.
    connection_ = std::move(connection);
    StartSendThread();
    recvThread_ = std::thread([this] {
        // An exception that left a thread's function would end the whole process, so it is logged
        // here and only the receive loop ends.
        try {
            RecvThreadFunc();
        } catch (const std::exception& error) {
            LogLine("IGTLInterface::RecvThreadFunc", __LINE__, std::string("Receive failed: ") + error.what());
        } catch (...) {
            LogLine("IGTLInterface::RecvThreadFunc", __LINE__, "Receive failed: unknown exception");
        }
    });
    return 0;
}

// Returns 1 if there is no connection, otherwise 0, also when the work is merely deferred. After a
// 0 the connection may therefore still exist until the main task queue has run.
int32_t IGTLInterface::Disconnect() {
    if (!connection_)
        return 1;
    // The task already posted will finish the work; a second one is not needed.
    if (disconnectPending_.load())
        return 0;
    // Wakes the receive loop and fails any send in progress, so neither holds its lock for long.
    connection_->socket->Shutdown();
    const bool underGuiLock = CalledUnderGuiLock();
    if (underGuiLock || receiveLoopOfThisThread == this) {
        // A receive-thread callback may be waiting for the lock this caller holds (or be this
        // caller): waiting for that thread here would never end.
        disconnectPending_.store(true);
        LogLine("IGTLInterface::Disconnect", __LINE__,
                underGuiLock ? "Disconnect deferred: called under the GUI tree lock"
                             : "Disconnect deferred: called on the receive thread");
        // The task gets a weak copy. A shared one would keep the token alive past the destructor,
        // and the pointer inside it would then lead to a destroyed object.
        std::weak_ptr<IGTLInterface*> token = lifeToken_;
        MainTaskQueue().Post([token] {
            if (std::shared_ptr<IGTLInterface*> alive = token.lock())
                (*alive)->FinishDisconnect();
        });
        return 0;
    }
    FinishDisconnect();
    return 0;
}

// Expects the socket to be shut down already, otherwise the wait for the receive loop could last
// until the server sends something. It must not run on the receive thread: the lock would be
// re-entered there instead of waited for, and the thread would join itself.
void IGTLInterface::FinishDisconnect() {
    // Comes first because SendRequest uses connection_ under the send-thread lock, not under the
    // socket lock taken below.
    StopSendThread();
    {
        // The receive loop holds this lock while it runs: taking it waits for the loop's end.
        ScopedLock lock(socketLock_);
        if (connection_) {
            connection_->socket->CloseSocket();
            connection_.reset();
        }
        connected_.store(false);
    }
    if (recvThread_.joinable())
        recvThread_.join();
    // If this stayed set, Disconnect on the next connection would return early and do nothing.
    disconnectPending_.store(false);
}

bool IGTLInterface::IsConnected() {
    return connected_.load();
}

// Runs inside the posted tasks, so a failure reaches the log only; the request method has returned
// 0 long before.
void IGTLInterface::SendRequest(const char* taskName, const std::string& type, const std::string& deviceName,
                                const std::string& sendingText, const std::string& failedText) {
    ScopedLock lock(sendThreadLock_);
    LogLine(taskName, __LINE__, sendingText);
    igtl::MessageBase::Pointer message = MakeRequest(type);
    // The header holds 20 bytes of name; SetDeviceName keeps the whole text and Pack cuts it.
    message->SetDeviceName(deviceName.substr(0, 20).c_str());
    // Pack has to come before the send, as it fills the buffer and fixes the size that are passed
    // on.
    message->Pack();
    // Without a connection the test stops before Send, and the request ends in the log like any
    // failed send.
    const bool sent = connection_ && connection_->socket->Send(message->GetPackPointer(), message->GetPackSize()) != 0;
    if (!sent)
        LogLine(taskName, __LINE__, failedText);
}

// The flag is raised before the request goes out, so it is already set when the first frame
// answering it arrives. It is raised even if the send then fails.
int32_t IGTLInterface::StartTracking() {
    PostTask([this] {
        SetTrackingFlag(true);
        SendRequest("IGTLInterface::StartTrackingTask", "STT_TDATA", "", "Sending STT_TDATA message.....",
                    "Sending STT_TDATA message failed.");
    });
    return 0;
}

int32_t IGTLInterface::StopTracking() {
    // The reverse order of StartTracking: the flag falls only after the stop request was tried.
    PostTask([this] {
        SendRequest("IGTLInterface::StopTrackingTask", "STP_TDATA", "", "Sending STP_TDATA message.....",
                    "Sending STP_TDATA message failed.");
        SetTrackingFlag(false);
    });
    return 0;
}

int32_t IGTLInterface::RequestImageMeta() {
    PostTask([this] {
        SendRequest("IGTLInterface::RequestImageMetaTask", "GET_IMGMETA", "", "Sending GET_IMGMETA message.....",
                    "Sending GET_IMGMETA message failed.");
    });
    return 0;
}

// The name is copied into the task, which runs after this call has returned. The log shows it
// whole, while the message carries its first 20 bytes at most.
int32_t IGTLInterface::RequestImage(std::string name) {
    PostTask([this, name] {
        SendRequest("IGTLInterface::RequestImageTask", "GET_IMAGE", name, "Sending GET_IMAGE message..." + name,
                    "Sending GET_IMAGE message failed.");
    });
    return 0;
}

int32_t IGTLInterface::RequestObjectMeta() {
    PostTask([this] {
        SendRequest("IGTLInterface::RequestObjectMetaTask", "GET_LBMETA", "", "Sending GET_LBMETA message.....",
                    "Sending GET_LBMETA message failed.");
    });
    return 0;
}

// Objects are fetched with the same GET_IMAGE request as images; only the name tells the server
// which is meant.
int32_t IGTLInterface::RequestObject(std::string name) {
    return RequestImage(std::move(name));
}

int32_t IGTLInterface::RequestPoints() {
    PostTask([this] {
        SendRequest("IGTLInterface::RequestPointsTask", "GET_POINT", "TDataClient", "Sending GET_POINT message.....",
                    "Sending GET_POINT message failed.");
    });
    return 0;
}

int32_t IGTLInterface::RequestTrajectories() {
    PostTask([this] {
        SendRequest("IGTLInterface::RequestTrajectoriesTask", "GET_TRAJ", "TDataClient",
                    "Sending GET_TRAJ message.....", "Sending GET_TRAJ message failed.");
    });
    return 0;
}

// Queues four requests and returns. The log line marks the end of the queueing, so it can appear
// before the lines of the sends themselves.
int32_t IGTLInterface::RequestAll() {
    RequestImageMeta();
    RequestObjectMeta();
    RequestPoints();
    RequestTrajectories();
    LogLine("IGTLInterface::RequestAll", __LINE__, "Finished IGTL Refresh");
    return 0;
}

int32_t IGTLInterface::RecvThreadFunc() {
    // Set before any callback can run, so that a Disconnect called from one recognises this thread
    // and defers.
    receiveLoopOfThisThread = this;
    ReceivedHeader header;
    header.message = igtl::MessageHeader::New();
    {
        ScopedLock hold(socketLock_);
        // No yield per message: the blocking receive already gives the core away when nothing
        // waits, and under load a yield per message hands the core to every other process.
        while (IsRunning() && connected_.load() && connection_) {
            // The reference holds for the whole pass, because connection_ is reset only under the
            // lock this loop holds.
            igtl_receiving::SocketReader& socket = connection_->reader;
            header.message->InitPack();
            const int received = socket.Receive(header.message->GetPackPointer(), header.message->GetPackSize());
            if (received <= 0) {
                // Fails later sends too. connection_ itself stays until a Disconnect or the
                // destructor releases it.
                connection_->socket->Shutdown();
                LogLine("IGTLInterface::RecvThreadFunc", __LINE__, "Receive Closed");
                break;
            }
            if (received != header.message->GetPackSize())
                continue;
            // Read before Unpack, which turns the header's byte order in place.
            header.bodySize = RawHeaderField(*header.message, BodySizeOffset);
            header.crc = RawHeaderField(*header.message, ChecksumOffset);
            header.message->Unpack();
            // The getter's result is tested because building a std::string from a null pointer is
            // undefined.
            header.type = header.message->GetDeviceType() ? header.message->GetDeviceType() : "";
            header.name = header.message->GetDeviceName() ? header.message->GetDeviceName() : "";
            const std::string& type = header.type;

            using Parser = int32_t (IGTLInterface::*)(ReceivedHeader&);
            Parser parser = nullptr;
            bool readAsTracking = false;
            if (type == "TDATA")
                parser = &IGTLInterface::ParseTrackingData;
            else if (type == "STATUS")
                parser = &IGTLInterface::ParseStatus;
            else if (type == "IMGMETA")
                parser = &IGTLInterface::ParseImageMeta;
            else if (type == "IMAGE")
                parser = &IGTLInterface::ParseImage;
            else if (type == "LBMETA")
                parser = &IGTLInterface::ParseObjectMeta;
            else if (type == "POINT")
                parser = &IGTLInterface::ParsePoint;
            else if (type == "TRAJ")
                parser = &IGTLInterface::ParseTraj;
            else if (type == "STRING")
                parser = &IGTLInterface::ParseString;
            else if (type == "RTS_TDATA")
                parser = &IGTLInterface::ParseTrackingDataRTS;
            else if (header.name.empty()) {
                // A message of unlisted type and without a name is taken for tracking data; an
                // unlisted type with a name is skipped further down.
                parser = &IGTLInterface::ParseTrackingData;
                readAsTracking = true;
            }

            // Only the rare lines below describe the header: formatting it per message slows a flood.
            using igtl_receiving::DescribeHeader;
            const uint64_t cap = type == "IMAGE" ? imageBodyCap_.load() : bodyCap_.load();
            // A type without a parser gets the largest cap, so it is never judged Skip: it is
            // either closed here or reaches the last branch, which logs and skips it.
            const BodyVerdict verdict = ClassifyBodySize(header.bodySize, parser ? cap : MaximumSkippedBody);
            if (verdict == BodyVerdict::Close) {
                // No stream sends this much: it is out of step or hostile, and cannot be skipped.
                connection_->socket->Shutdown();
                LogLine("IGTLInterface::RecvThreadFunc", __LINE__, "Receive Closed");
                break;
            }
            if (verdict == BodyVerdict::Skip) {
                LogLine("IGTLInterface::RecvThreadFunc", __LINE__, "Body too large (" + DescribeHeader(header));
                // The body must be consumed in full, or its first bytes would be read as the next
                // header.
                igtl_receiving::SkipBytes(socket, header.bodySize);
            } else if (parser) {
                (this->*parser)(header);
                if (readAsTracking)
                    LogLine("IGTLInterface::RecvThreadFunc", __LINE__,
                            "Received incorrectly [instead of Tracking Data] (" + DescribeHeader(header) +
                                " CLASS: " + header.message->GetNameOfClass());
            } else {
                LogLine("IGTLInterface::RecvThreadFunc", __LINE__,
                        "Receiving (" + DescribeHeader(header) + " CLASS: " + header.message->GetNameOfClass());
                igtl_receiving::SkipBytes(socket, header.bodySize);
            }
            if (!IsRunning())
                break;
        }
    }
    std::this_thread::yield();
    receiveLoopOfThisThread = nullptr;
    return 0;
}
