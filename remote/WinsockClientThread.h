// The worker thread of one remote service host: it owns the host's connection and runs the
// requests other threads post (connect, disconnect, keep-alive, texts, files) one at a time in
// posting order, recording for each whether it has run and whether it succeeded.
//
// Indices are absolute: the n-th record ever posted keeps index n. The queue keeps every record
// not yet run and the newest KeptRunRecords run ones; older run records are dropped once it
// holds more than MaxHeldRecords.
//
// Locks: the queue lock guards the queue's storage and the records' texts; it is never held
// while a request runs. The flags are atomics written by the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/CThread.h"
#include "foundation/Locks.h"
#include "remote/TextReply.h"
#include "remote/WinsockClient.h"

class WinsockClientThread;

// One queued request.
struct ServerRequest {
    using Handler = bool (WinsockClientThread::*)(ServerRequest& request);

    Handler handler = nullptr;
    int32_t type = 0;
    std::atomic<bool> past{false};
    std::atomic<bool> current{false};
    std::atomic<bool> success{false};
    std::shared_ptr<TextReply> destination; // get-text only
    int32_t textId = 0;                     // get-text only
    std::string text;                       // send-text: the text; send-file, get-file: the file name
    bool resetConnectionError = false;      // connect only: posted by the facade
};

class WinsockClientThread : public CThread {
  public:
    enum RequestType : int32_t {
        ConnectRequest = 0,
        DisconnectRequest = 1,
        KeepAliveRequest = 2,
        SendTextRequest = 3,
        GetTextRequest = 4,
        SendFileRequest = 5,
        GetFileRequest = 6,
    };
    static constexpr size_t MaxHeldRecords = 1000;
    static constexpr size_t KeptRunRecords = 100;

    // Starts the thread at once; it connects only when asked.
    WinsockClientThread(const std::string& host, WinsockClient::Options options = {});
    ~WinsockClientThread() override;

    // -1 while a connect request is pending. One posted through the facade forgets the last
    // connection error first, so its failure is always logged; the keep-alive's own does not.
    int32_t RequestConnect(bool resetConnectionError = true);
    int32_t RequestDisconnect();
    int32_t RequestKeepAlive();
    int32_t RequestSendText(const std::string& text);
    int32_t RequestGetText(int32_t textId, std::shared_ptr<TextReply> destination);
    int32_t RequestSendFile(const std::string& fileName);
    int32_t RequestGetFile(const std::string& fileName);

    // "\t" + index + ") Type: " + type + " Past: " + past + " Current: " + current + " Success: "
    // + success; empty for an index outside the queue or dropped from it.
    std::string DescribeRequest(int32_t index);
    // The record's success flag; false for an index outside the queue or dropped from it.
    bool RequestSucceeded(int32_t index);
    // Every record ever posted.
    int32_t QueueLength();
    // Records held now.
    size_t HeldRecords();
    // The index of the next request to run (the number run so far); -1 before the loop starts.
    int32_t NextIndex() const { return nextIndex_.load(); }
    bool ConnectPending() const { return connectPending_.load(); }
    // The run loop has returned (or never started).
    bool RunEnded();

    WinsockClient& Connection() { return connection_; }

    uint32_t Run(uint32_t argument) override;
    void OnStopRequested() override;

  private:
    bool Connect(ServerRequest& request);
    bool Disconnect(ServerRequest& request);
    bool KeepAlive(ServerRequest& request);
    bool SendText(ServerRequest& request);
    bool GetText(ServerRequest& request);
    bool SendFile(ServerRequest& request);
    bool GetFile(ServerRequest& request);

    int32_t Post(std::unique_ptr<ServerRequest> request);
    // Appends the record or drops it when the newest one is the same and unfinished.
    void PostRequest(std::unique_ptr<ServerRequest> request);
    ServerRequest* RecordAt(int32_t index); // under the queue lock
    void RunRecord(int32_t index, ServerRequest& request);
    // When stopping: the first queued disconnect request, run before the loop ends.
    void RunQueuedDisconnect();
    void DropOldRecords(); // under the queue lock

    WinsockClient connection_;
    std::string saveFolderName_;
    CriticalSection queueLock_;
    std::deque<std::unique_ptr<ServerRequest>> queue_;
    int32_t firstHeldIndex_ = 0; // the absolute index of queue_.front()
    int32_t queueLength_ = 0;    // records ever posted
    SemaphoreHandle semaphore_;
    std::atomic<int32_t> nextIndex_{-1};
    std::atomic<bool> connectPending_{false};
    std::atomic<int32_t> runningType_{-1};

    // Run's end, so the destructor never frees members under a running loop.
    std::mutex endMutex_;
    std::condition_variable endChanged_;
    bool runEnded_ = true;
};
