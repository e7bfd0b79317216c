/*
 * Runs one WinsockClient on its own worker thread, fed by a queue of request records. The request
 * functions append a record under queueLock_ and signal the semaphore; the loop takes the records
 * in order, calls each one's handler and stores its success. Records are known by a running index
 * that keeps its meaning when old ones are dropped from the front. A disconnect request or a stop
 * ends the loop, and the destructor waits for that end before the members go.
 */
#include "remote/WinsockClientThread.h"

#include <exception>

#include "foundation/Log.h"
#include "remote/FileNameMappers.h"
#include "remote/WinsockErrors.h"
#include "remote/WinsockFile.h"

WinsockClientThread::WinsockClientThread(const std::string& host, WinsockClient::Options options)
    : connection_(host, options), saveFolderName_(options.saveFolderName) {
    connection_.SetStopQuery([this] { return StopRequested(); });
    semaphore_.Create();
    {
        std::lock_guard lock(endMutex_);
        // Cleared before Start: set afterwards, it could overwrite the true of a worker that had
        // already finished, and the destructor would wait forever. The failure branch sets it back
        // for the same reason, as no worker will.
        runEnded_ = false;
    }
    if (Start(0) != 0) {
        Log("* " + std::to_string(__LINE__) + "|WinsockClientThread::WinsockClientThread no thread for " + host);
        std::lock_guard lock(endMutex_);
        runEnded_ = true;
    }
}

WinsockClientThread::~WinsockClientThread() {
    Stop(true);
    {
        // Stop waits a bounded time; the members must outlive the loop all the same.
        std::unique_lock lock(endMutex_);
        endChanged_.wait(lock, [this] { return runEnded_; });
    }
    // The connection belongs to the worker while the loop runs; only now may this thread use it.
    if (connection_.IsConnected())
        connection_.Disconnect();
    semaphore_.Close();
}

bool WinsockClientThread::RunEnded() {
    std::lock_guard lock(endMutex_);
    return runEnded_;
}

uint32_t WinsockClientThread::Run(uint32_t) {
    // Its destructor marks the end on every way out of Run, so a new return needs no code for it.
    struct EndMark {
        WinsockClientThread* owner;
        ~EndMark() {
            {
                std::lock_guard lock(owner->endMutex_);
                owner->runEnded_ = true;
            }
            owner->endChanged_.notify_all();
        }
    } endMark{this};

    OpenThreadLog("WsCT", "Oculent/");
    Log(std::string("Version: ") + __DATE__ + " " + __TIME__);
    nextIndex_ = 0;
    for (;;) {
        for (;;) {
            ServerRequest* request = nullptr;
            const int32_t index = nextIndex_;
            {
                ScopedLock lock(queueLock_);
                request = RecordAt(index);
                // Marked running under the lock, so the stop request sees it (OnStopRequested).
                if (request)
                    runningType_ = request->type;
            }
            if (!request)
                break;
            // Checked after the mark above: a stop raised earlier is caught here, and one raised
            // later finds runningType_ set and ends the blocked read.
            if (StopRequested()) {
                runningType_ = -1;
                RunQueuedDisconnect();
                return 0;
            }
            RunRecord(index, *request);
            runningType_ = -1;
            nextIndex_ = index + 1;
            if (request->type == DisconnectRequest)
                return 0;
        }
        if (StopRequested()) {
            RunQueuedDisconnect();
            return 0;
        }
        semaphore_.Wait();
    }
}

void WinsockClientThread::RunRecord(int32_t index, ServerRequest& request) {
    request.current = true;
    bool success = false;
    // A handler that throws counts as failed, and the loop goes on with the next record.
    try {
        success = (this->*request.handler)(request);
    } catch (const std::exception& error) {
        LogErrorLine(__LINE__, "WinsockClientThread::Run", "request " + std::to_string(index) + ": " + error.what());
    }
    request.success = success;
    request.past = true;
    request.current = false;
}

// Lets a goodbye that is already queued run during a stop and passes over the rest. With
// nextIndex_ 5 and a disconnect at 8, records 5 to 7 are never run and nextIndex_ becomes 9. The
// lock is released before the handler runs.
void WinsockClientThread::RunQueuedDisconnect() {
    int32_t index = nextIndex_;
    ServerRequest* request = nullptr;
    {
        ScopedLock lock(queueLock_);
        for (; index < queueLength_; ++index) {
            ServerRequest* candidate = RecordAt(index);
            if (candidate && candidate->type == DisconnectRequest) {
                request = candidate;
                break;
            }
        }
    }
    if (!request)
        return;
    RunRecord(index, *request);
    nextIndex_ = index + 1;
}

void WinsockClientThread::OnStopRequested() {
    // Wakes a loop that is waiting for a record, so that it sees the stop.
    semaphore_.Signal();
    // A goodbye is let run; any other dialogue may wait on a silent host.
    const int32_t type = runningType_;
    if (type != -1 && type != DisconnectRequest)
        connection_.ShutdownReceive();
}

// Call with queueLock_ held. queueLength_ counts every record ever queued, so with firstHeldIndex_
// 40, index 42 is queue_[2] and index 39, already dropped, gives null. The pointer outlives the
// lock because the queue holds pointers and drops only records that are past.
ServerRequest* WinsockClientThread::RecordAt(int32_t index) {
    if (index < firstHeldIndex_ || index >= queueLength_)
        return nullptr;
    return queue_[static_cast<size_t>(index - firstHeldIndex_)].get();
}

void WinsockClientThread::DropOldRecords() {
    if (queue_.size() <= MaxHeldRecords)
        return;
    const int32_t keepFrom = nextIndex_ - static_cast<int32_t>(KeptRunRecords);
    // Stops at the first record not yet past, so a long backlog may exceed MaxHeldRecords.
    // firstHeldIndex_ must move with every pop, or RecordAt would return the wrong record.
    while (!queue_.empty() && firstHeldIndex_ < keepFrom && queue_.front()->past) {
        queue_.pop_front();
        ++firstHeldIndex_;
    }
}

void WinsockClientThread::PostRequest(std::unique_ptr<ServerRequest> request) {
    ScopedLock lock(queueLock_);
    // Only the newest record is compared: two equal keep-alives in a row become one, but with a
    // text between them all three stay, which keeps the order of the dialogues.
    if (!queue_.empty()) {
        const ServerRequest& newest = *queue_.back();
        if (newest.handler == request->handler && newest.type == request->type &&
            newest.destination == request->destination && newest.textId == request->textId &&
            newest.text == request->text && !newest.past)
            return; // absorbed: the caller gets the newest record's index
    }
    queue_.push_back(std::move(request));
    ++queueLength_;
    DropOldRecords();
}

int32_t WinsockClientThread::Post(std::unique_ptr<ServerRequest> request) {
    PostRequest(std::move(request));
    semaphore_.Signal();
    return QueueLength() - 1;
}

int32_t WinsockClientThread::RequestConnect(bool resetConnectionError) {
    // Claims the single connect slot in one atomic step; until the Connect handler frees it,
    // further callers get -1.
    if (connectPending_.exchange(true))
        return -1;
    auto request = std::make_unique<ServerRequest>();
    request->handler = &WinsockClientThread::Connect;
    request->type = ConnectRequest;
    request->resetConnectionError = resetConnectionError;
    return Post(std::move(request));
}

int32_t WinsockClientThread::RequestDisconnect() {
    auto request = std::make_unique<ServerRequest>();
    request->handler = &WinsockClientThread::Disconnect;
    request->type = DisconnectRequest;
    return Post(std::move(request));
}

int32_t WinsockClientThread::RequestKeepAlive() {
    auto request = std::make_unique<ServerRequest>();
    request->handler = &WinsockClientThread::KeepAlive;
    request->type = KeepAliveRequest;
    return Post(std::move(request));
}

int32_t WinsockClientThread::RequestSendText(const std::string& text) {
    auto request = std::make_unique<ServerRequest>();
    request->handler = &WinsockClientThread::SendText;
    request->type = SendTextRequest;
    request->text = text;
    return Post(std::move(request));
}

int32_t WinsockClientThread::RequestGetText(int32_t textId, std::shared_ptr<TextReply> destination) {
    auto request = std::make_unique<ServerRequest>();
    request->handler = &WinsockClientThread::GetText;
    request->type = GetTextRequest;
    request->textId = textId;
    request->destination = std::move(destination);
    return Post(std::move(request));
}

int32_t WinsockClientThread::RequestSendFile(const std::string& fileName) {
    auto request = std::make_unique<ServerRequest>();
    request->handler = &WinsockClientThread::SendFile;
    request->type = SendFileRequest;
    request->text = fileName;
    return Post(std::move(request));
}

int32_t WinsockClientThread::RequestGetFile(const std::string& fileName) {
    auto request = std::make_unique<ServerRequest>();
    request->handler = &WinsockClientThread::GetFile;
    request->type = GetFileRequest;
    request->text = fileName;
    return Post(std::move(request));
}

// A successful record 7 of type 2 reads "\t7) Type: 2 Past: 1 Current: 0 Success: 1"; a dropped or
// unknown index gives an empty text.
std::string WinsockClientThread::DescribeRequest(int32_t index) {
    ScopedLock lock(queueLock_);
    const ServerRequest* request = RecordAt(index);
    if (!request)
        return std::string();
    auto flag = [](bool value) { return value ? "1" : "0"; };
    return "\t" + std::to_string(index) + ") Type: " + std::to_string(request->type) + " Past: " + flag(request->past) +
           " Current: " + flag(request->current) + " Success: " + flag(request->success);
}

bool WinsockClientThread::RequestSucceeded(int32_t index) {
    ScopedLock lock(queueLock_);
    const ServerRequest* request = RecordAt(index);
    // False also for a record that has not run yet or is no longer held.
    return request && request->success;
}

int32_t WinsockClientThread::QueueLength() {
    ScopedLock lock(queueLock_);
    return queueLength_;
}

size_t WinsockClientThread::HeldRecords() {
    ScopedLock lock(queueLock_);
    return queue_.size();
}

bool WinsockClientThread::Connect(ServerRequest& request) {
    if (connection_.IsConnected()) {
        // Both ways out must free the slot, or RequestConnect would answer -1 from then on.
        connectPending_ = false;
        return true;
    }
    if (request.resetConnectionError)
        connection_.SetLastConnectionError(-1);
    connection_.Connect(false, true);
    connectPending_ = false;
    return connection_.IsConnected();
}

bool WinsockClientThread::Disconnect(ServerRequest&) {
    if (connection_.IsConnected())
        connection_.Disconnect();
    return !connection_.IsConnected();
}

bool WinsockClientThread::KeepAlive(ServerRequest&) {
    // Without a link this only queues a connect and reports failure for this record.
    if (connection_.IsConnected())
        connection_.KeepAlive();
    else
        RequestConnect(false);
    return connection_.IsConnected();
}

bool WinsockClientThread::SendText(ServerRequest& request) {
    const std::string text = request.text;
    Log(text);
    std::string reply;
    const bool exchanged = connection_.WriteText(text) && connection_.ReadText(reply);
    const bool success = exchanged && reply == "Thanks.";
    if (exchanged && !success)
        Log(reply);
    // PostRequest compares the newest record's text from other threads, so it is cleared under the
    // lock.
    ScopedLock lock(queueLock_);
    request.text.clear();
    return success;
}

bool WinsockClientThread::GetText(ServerRequest& request) {
    int32_t textId = 0;
    std::shared_ptr<TextReply> destination;
    {
        ScopedLock lock(queueLock_);
        textId = request.textId;
        // Emptying these fields also makes the same request, posted while this one runs, differ
        // from this record, so it is queued instead of absorbed.
        request.textId = 0;
        destination = request.destination;
        request.destination.reset();
    }
    if (!destination) {
        LogErrorLine(__LINE__, "WinsockClientThread::GetText", "No Text Pointer? WTF?");
        return false;
    }
    // A host that was down when the program started (or went away since) is tried again here,
    // so asking for the page again reaches it once it is up.
    if (!connection_.IsConnected() && !StopRequested())
        connection_.Connect(false, true);
    // From here each return has called Set or Fail once. TextReply counts failures against the
    // hosts asked, so a return with neither could leave the request unsettled.
    if (!connection_.IsConnected()) {
        // 10061 (WSAECONNREFUSED), or a connection dropped during the greeting: the host is
        // there and will not talk; anything else never reached it.
        const int32_t code = connection_.LastConnectionError();
        // ConnectOnce stores -1 as soon as a socket opens, so a link lost in the greeting reads as
        // Refused, while a time-out, 10060, gives Unreachable.
        destination->Fail(code == 10061 || code == -1 ? TextFailure::Refused : TextFailure::Unreachable);
        return false;
    }
    if (!connection_.WriteText("Sending UID: " + std::to_string(textId))) {
        LogErrorLine(__LINE__, "WinsockClientThread::GetText", "Unable to Write Get Text");
        destination->Fail(TextFailure::Refused);
        return false;
    }
    std::string reply;
    if (!connection_.ReadText(reply, WinsockFile::MaxTextLength)) {
        LogErrorLine(__LINE__, "WinsockClientThread::GetText", "Unable to Read Get Text");
        destination->Fail(TextFailure::Refused);
        return false;
    }
    destination->Set(reply);
    return true;
}

bool WinsockClientThread::SendFile(ServerRequest& request) {
    // The name stays in the record, so the same file requested again while this runs is absorbed
    // if no other record follows.
    return connection_.SendFile(request.text, MapTessFilePath, "", saveFolderName_);
}

bool WinsockClientThread::GetFile(ServerRequest& request) {
    // False both when the host has no such file and when the transfer fails.
    return connection_.GetFile(request.text);
}
