/*
 * Speaks a text protocol with one host: it opens a socket, greets the host and exchanges a seed,
 * after which text in both directions passes through the scrambler. Commands, replies and file
 * transfers then run over that socket. A step that fails badly only records a reconnect, and the
 * entry points carry it out after the step has returned, so buffer_, scrambler_ and the flags are
 * never changed by a reconnect in the middle of a dialogue. socketMutex_ covers replacing, closing
 * and shutting down the socket, because a stop comes from another thread.
 */
#include "remote/WinsockClient.h"

#include <cstdlib>
#include <ctime>
#include <thread>

#include "foundation/Encryptor.h"
#include "foundation/Log.h"
#include "platform/LocalAddress.h"
#include "remote/PortSettings.h"
#include "remote/ReceivedNames.h"
#include "remote/WinsockErrors.h"
#include "remote/WinsockFile.h"

namespace {

constexpr char KeepAliveReply[] = "Reporting for Duty: ";
// sizeof counts the closing null, so 21 - 1 gives the 20 characters of the prefix.
constexpr size_t KeepAliveReplyLength = sizeof KeepAliveReply - 1;
// The host's number follows the 31 characters of the echoed prefix (its blank included).
constexpr size_t SeedNumberOffset = 31;

void YieldProcessor() {
    std::this_thread::yield();
}

} // namespace

bool IsConnectionLossCode(int32_t code) {
    switch (code) {
    case 10038: // WSAENOTSOCK
    case 10053: // WSAECONNABORTED
    case 10054: // WSAECONNRESET
    case 10056: // WSAEISCONN
    case 10060: // WSAETIMEDOUT
    case 10065: // WSAEHOSTUNREACH
        return true;
    default:
        return false;
    }
}

WinsockClient::WinsockClient(const std::string& host) : WinsockClient(host, Options{}) {}

WinsockClient::WinsockClient(const std::string& host, Options options)
    : options_(std::move(options)), scrambler_(ScramblerState::FromSettings()), host_(host) {
    SocketStartup();
    localAddress_ = options_.localAddress.empty() ? LocalIPv4Address() : options_.localAddress;
    buffer_.reserve(ReplyCap);
}

WinsockClient::~WinsockClient() {
    if (socket_.IsValid())
        Disconnect();
}

std::string WinsockClient::Host() const {
    std::lock_guard lock(textMutex_);
    return host_;
}

std::string WinsockClient::ReportedName() const {
    std::lock_guard lock(textMutex_);
    return reportedName_;
}

std::string WinsockClient::PeerAddressText() const {
    std::lock_guard lock(textMutex_);
    return peerAddress_;
}

void WinsockClient::SetStopQuery(std::function<bool()> stopRequested) {
    stopRequested_ = std::move(stopRequested);
}

bool WinsockClient::StopRequested() const {
    return stopRequested_ && stopRequested_();
}

PortSettings& WinsockClient::Settings() {
    return options_.portSettings ? *options_.portSettings : ProcessPortSettings();
}

// The prefix is cached text, so a changed flag shows in the log only after this runs again. A host
// "alpha" that is connected but not yet scrambled gives "alpha|1|0| ".
void WinsockClient::RebuildPrefix() {
    prefix_ = Host() + "|" + (connected_ ? "1" : "0") + "|" + (scrambled_ ? "1" : "0") + "| ";
}

void WinsockClient::InstallSocket(const TcpSocket& socket) {
    std::lock_guard lock(socketMutex_);
    if (socket_.IsValid())
        ::Close(socket_);
    socket_ = socket;
    // A stop that arrives while a connect is still in progress finds no socket to shut down; the
    // flag it left is applied here, before the first read on the new socket.
    if (stopping_ && socket_.IsValid())
        ::ShutdownReceive(socket_);
}

bool WinsockClient::CloseSocket() {
    std::lock_guard lock(socketMutex_);
    return ::Close(socket_);
}

void WinsockClient::ShutdownReceive() {
    std::lock_guard lock(socketMutex_);
    stopping_ = true;
    if (socket_.IsValid())
        ::ShutdownReceive(socket_);
}

bool WinsockClient::WriteText(const std::string& text) {
    // Scrambling advances the generator whether or not the send then succeeds.
    const std::string wire = scrambled_ ? ScrambleText(text, scrambler_) : text;
    return WinsockFile::SendText(buffer_, socket_, wire);
}

bool WinsockClient::ReadText(std::string& text, uint32_t maximum) {
    text.clear();
    // Read without socketMutex_: ShutdownReceive needs that lock to end this very read.
    if (!WinsockFile::Read(buffer_, socket_, maximum))
        return false;
    text = MessageText(buffer_);
    // The same call that scrambles also unscrambles, and one generator serves sending and reading,
    // so both ends must handle the messages in the same order.
    if (scrambled_)
        text = ScrambleText(text, scrambler_);
    return true;
}

// Callers use this for more than the name in their log line: 10054 also tears the link down here,
// while 10061 only yields its name. Read LastSocketError first, since the calls in here may
// replace it.
std::string WinsockClient::ErrorCode(int32_t code) {
    const std::string name = WinsockErrorName(code);
    if (IsConnectionLossCode(code)) {
        {
            std::lock_guard lock(socketMutex_);
            if (socket_.IsValid()) {
                ::ShutdownReceive(socket_);
                ::Close(socket_);
            }
        }
        if (connected_)
            LogErrorLine(__LINE__, "WinsockClient::ErrorCode", "");
        connected_ = false;
    }
    return name;
}

void WinsockClient::GetPeerIP() {
    // Resolved into a local so that textMutex_ is not held during the socket call; on failure the
    // previous address stays.
    std::string dotted;
    if (!PeerAddress(socket_, dotted)) {
        LogErrorLine(__LINE__, "WinsockClient::GetPeerIP", "Couldn't Resolve PeerIP");
        return;
    }
    std::lock_guard lock(textMutex_);
    peerAddress_ = dotted;
}

void WinsockClient::RequestReconnect(bool skipKeepAlive, bool withSeedExchange) {
    // Only one request is held: a later one replaces it.
    pendingReconnect_ = Reconnect{skipKeepAlive, withSeedExchange};
}

void WinsockClient::RunPendingReconnects() {
    int attempts = 0;
    while (pendingReconnect_) {
        if (StopRequested()) {
            pendingReconnect_.reset();
            return;
        }
        // If every new link fails its greeting or seed exchange, attempts goes 1, 2, 3 and the
        // fourth pass gives up here. A host that cannot be reached at all ends the loop sooner,
        // because a failed connect in ConnectOnce records no new request.
        if (attempts == MaxReconnectsInARow) {
            pendingReconnect_.reset();
            Disconnect();
            LogErrorLine(__LINE__, "WinsockClient::Connect",
                         "Reconnect abandoned after " + std::to_string(MaxReconnectsInARow) + " attempts");
            return;
        }
        // Copied and cleared before ConnectOnce, which may record the next request; clearing
        // afterwards would lose it.
        const Reconnect reconnect = *pendingReconnect_;
        pendingReconnect_.reset();
        Disconnect();
        ConnectOnce(reconnect.skipKeepAlive, reconnect.withSeedExchange);
        ++attempts;
    }
}

bool WinsockClient::Connect(bool skipKeepAlive, bool withSeedExchange) {
    ConnectOnce(skipKeepAlive, withSeedExchange);
    RunPendingReconnects();
    // The flag is read after the reconnects, since the first attempt's own result may be out of
    // date by then.
    return connected_;
}

bool WinsockClient::ConnectOnce(bool skipKeepAlive, bool withSeedExchange) {
    connected_ = false;
    // A new link starts in clear; with the flag left set, the greeting would go out scrambled with
    // the old link's state.
    scrambled_ = false;
    RebuildPrefix();
    PortSettings& settings = Settings();
    port_ = settings.GetConnectionPort();
    // The setting is in seconds: 5 becomes 5000 ms.
    const int32_t timeoutMs = settings.GetReadTimeout() * 1000;
    const std::string host = Host();
    LogWithPrefix(prefix_, "Connecting to: " + host);
    InstallSocket(TcpSocket{}); // a socket still open from before is closed first
    const TcpSocket socket = options_.connector
                                 ? options_.connector(host, static_cast<uint16_t>(port_.load()), timeoutMs)
                                 : ConnectTcp(host, static_cast<uint16_t>(port_.load()), timeoutMs);
    if (!socket.IsValid()) {
        const int32_t code = LastSocketError();
        // Logged once per run of equal failures, so a host that stays down does not fill the log.
        if (code != lastConnectionError_) {
            lastConnectionError_ = code;
            LogErrorLine(__LINE__, "WinsockClient::Connect",
                         "Connect Failed with: " + std::to_string(code) + " " + ErrorCode(code));
        }
        return false;
    }
    InstallSocket(socket);
    LogWithPrefix(prefix_, "Successfully Connected.");
    connected_ = true;
    // Ends the run of equal failures, so the same code is logged again if it returns after a
    // working connection.
    lastConnectionError_ = -1;
    YieldProcessor();
    if (!skipKeepAlive)
        KeepAliveConnected();
    YieldProcessor();
    // A greeting that failed has asked for a fresh connection, which runs its own exchange.
    if (withSeedExchange && !pendingReconnect_ && connected_)
        SeedExchange();
    return connected_;
}

void WinsockClient::KeepAlive() {
    if (connected_) {
        KeepAliveConnected();
    } else {
        scrambled_ = false;
        RebuildPrefix();
        ConnectOnce(true, true);
    }
    RunPendingReconnects();
}

void WinsockClient::KeepAliveConnected() {
    if (!WriteText("Fall in: " + localAddress_)) {
        LogErrorLine(__LINE__, "WinsockClient::KeepAlive", "Failed writing for KeepAlive");
        // The fresh link skips the greeting and goes straight to the seed exchange, so the step
        // that just failed cannot fail again on that attempt.
        RequestReconnect(true, true);
        return;
    }
    std::string reply;
    if (!ReadText(reply)) {
        LogErrorLine(__LINE__, "WinsockClient::KeepAlive", "Failed reading for KeepAlive");
        RequestReconnect(true, true);
        return;
    }
    // A reply shorter than the prefix compares unequal too, so the substr below starts within the
    // text.
    if (reply.compare(0, KeepAliveReplyLength, KeepAliveReply) != 0) {
        LogErrorLine(__LINE__, "WinsockClient::KeepAlive", "Improper KeepAlive response: " + reply);
        RequestReconnect(true, true);
        return;
    }
    connected_ = true;
    // Must come before the lock below: GetPeerIP takes textMutex_ itself, and a std::mutex cannot
    // be locked twice by one thread.
    GetPeerIP();
    std::lock_guard lock(textMutex_);
    reportedName_ = reply.substr(KeepAliveReplyLength);
}

void WinsockClient::SeedExchange() {
    scrambled_ = false;
    RebuildPrefix();
    // The client's number crosses in clear and never enters the generator; only the host's does.
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    std::srand(now * static_cast<uint32_t>(Encryptor::GetState()));
    // Computed in uint32_t, where the product wraps; a signed overflow would be undefined. The ~
    // applies to the random value before the multiplication.
    const int32_t number = static_cast<int32_t>(~static_cast<uint32_t>(std::rand()) * now);
    const std::string text = "Do it better, faster, stronger: " + std::to_string(number);
    LogWithPrefix(prefix_, text);
    if (!WinsockFile::SendText(buffer_, socket_, text))
        return; // the link stays up, unscrambled
    if (!WinsockFile::Read(buffer_, socket_, ReplyCap))
        return;
    const std::string reply = MessageText(buffer_);
    if (reply.size() < SeedNumberOffset) {
        LogWithPrefix(prefix_, "Major Issue A: " + reply);
        RequestReconnect(false, true);
        return;
    }
    const std::string tail = reply.substr(SeedNumberOffset);
    int64_t value = 0;
    // Parsed into 64 bits so that 2147483648 is rejected here instead of being changed by the cast
    // to int32_t below.
    if (!ReadLeadingInteger(tail, value) || value < INT32_MIN || value > INT32_MAX) {
        LogWithPrefix(prefix_, "Major Issue B: " + tail);
        RequestReconnect(false, true);
        return;
    }
    scrambler_.Seed(static_cast<int32_t>(value));
    scrambled_ = true;
    RebuildPrefix();
    // The state itself stays out of the logs, which are uploaded.
    LogWithPrefix(prefix_, "New Seed Set");
}

void WinsockClient::Disconnect() {
    WriteText("Goodbye."); // the result does not matter: the socket goes either way
    bool done = false;
    {
        // The lock ends with this block because CloseSocket and ErrorCode take it again.
        std::lock_guard lock(socketMutex_);
        done = ::ShutdownSend(socket_);
    }
    if (done)
        done = CloseSocket();
    if (!done) {
        const int32_t code = LastSocketError();
        const std::string name = ErrorCode(code);
        LogErrorLine(__LINE__, "WinsockClient::Disconnect",
                     "Shutdown Failed with: " + std::to_string(code) + " " + name);
        return;
    }
    LogWithPrefix(prefix_, "Successfully Disconnected.");
    connected_ = false;
    scrambled_ = false;
    RebuildPrefix();
}

std::string WinsockClient::ReadReply() {
    std::string reply;
    for (int attempt = 0; attempt < ReplyReadAttempts; ++attempt) {
        if (ReadText(reply))
            return reply;
        // A lost connection or a silent host will not answer a second read either.
        if (IsConnectionLossCode(LastSocketError()) || StopRequested())
            break;
        YieldProcessor();
    }
    // Empty matches none of the replies the callers expect, so silence is handled as a failed
    // dialogue.
    return std::string();
}

bool WinsockClient::SendFile(const std::string& path, const FileNameMapper& mapper, const std::string& subFolder,
                             const std::string& folder) {
    // The result is that of the one attempt: a reconnect that succeeds afterwards does not send
    // the file again.
    const bool sent = SendFileOnce(path, mapper, subFolder, folder);
    RunPendingReconnects();
    return sent;
}

bool WinsockClient::SendFileOnce(const std::string& path, const FileNameMapper& mapper, const std::string& subFolder,
                                 const std::string& folder) {
    if (!WriteText("Sending File: " + path)) {
        LogWithPrefix(prefix_, ErrorCode(LastSocketError()));
        RequestReconnect(false, true);
        return false;
    }
    const std::string reply = ReadReply();
    if (reply != "Send Away") {
        LogErrorLine(__LINE__, "WinsockClient::SendFile", "Unintelligible Response");
        RequestReconnect(false, true);
        return false;
    }
    WinsockFile file;
    // The contents go directly over socket_ instead of through WriteText, so scrambler_ takes no
    // part in them.
    if (file.Send(socket_, false, mapper, path, subFolder, folder))
        return true;
    LogErrorLine(__LINE__, "WinsockClient::SendFile", "Failed Sending File: " + ErrorCode(LastSocketError()));
    RequestReconnect(false, true);
    return false;
}

bool WinsockClient::GetFile(const std::string& fileName) {
    const bool received = GetFileOnce(fileName);
    RunPendingReconnects();
    return received;
}

bool WinsockClient::GetFileOnce(const std::string& fileName) {
    if (!WriteText("Getting File: " + fileName)) {
        LogErrorLine(__LINE__, "WinsockClient::GetFile", ErrorCode(LastSocketError()));
        RequestReconnect(false, true);
        return false;
    }
    Log("Getting File: " + fileName);
    const std::string reply = ReadReply();
    if (reply == "Sending: " + fileName) {
        // The host names the destination; it must stay inside the user's save folder.
        WinsockFile file;
        const ReceiveFolders folders{"", "Oculent/Tess/" + options_.saveFolderName};
        if (file.Recv(socket_, false, folders))
            return true;
        LogErrorLine(__LINE__, "WinsockClient::GetFile", "Failed Getting File " + ErrorCode(LastSocketError()));
        RequestReconnect(false, true);
        return false;
    }
    LogErrorLine(__LINE__, "WinsockClient::GetFile", "");
    // "No File On Record." is a proper answer and leaves the dialogue in step, so the link is
    // kept. Anything else, an empty reply included, leaves it unclear what the host sends next,
    // and a fresh link is needed.
    if (reply != "No File On Record.")
        RequestReconnect(false, true);
    return false;
}
