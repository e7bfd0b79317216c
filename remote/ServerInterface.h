// The one object through which the system talks to the remote service hosts listed in
// "Oculent/Oculent.ini": one worker thread per host, requests posted to every host, file
// requests waited for within a bound, and the texts the connection-status form shows.
// All operations are called on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/CThread.h"
#include "remote/TextReply.h"
#include "remote/WinsockClient.h"

class WinsockClientThread;

// The update runner as the facade sees it; the runner's own code registers its factory.
class UpdateRunner : public CThread {
  public:
    // A run is in progress.
    virtual bool Busy() const = 0;
    // The last run ended; it received files (the status form's update texts).
    virtual bool Finished() const { return false; }
    virtual bool Succeeded() const { return false; }
};

using RunnerFactory = std::function<std::unique_ptr<UpdateRunner>()>;
// The factory later facades make their runner with; none until it is set.
void SetRunnerFactory(RunnerFactory factory);

class ServerInterface {
  public:
    static constexpr int32_t RequestLogDepth = 5;
    static constexpr int WaitStepMs = 25;
    static constexpr int MaxWaitSteps = 400;
    static constexpr uint32_t StopBudgetMs = 5000;

    struct Options {
        std::string programFolder;                   // GetWorkingDirectory() when empty
        WinsockClient::Options client;               // for every host's connection
        std::function<void(int milliseconds)> sleep; // the file requests' wait; a real sleep when empty
        uint32_t stopBudgetMs = StopBudgetMs;
    };

    // The save-folder name is the user's folder below "Oculent/Tess/" that files go to and
    // come from.
    explicit ServerInterface(const std::string& saveFolderName);
    explicit ServerInterface(Options options);
    virtual ~ServerInterface();
    ServerInterface(const ServerInterface&) = delete;
    ServerInterface& operator=(const ServerInterface&) = delete;

    bool Connect();
    bool KeepAlive();
    bool SendText(const std::string& text);
    // Every host is asked; the reply fails (TextReply::Failure) once all have failed, at once
    // when no host is configured. Without hosts the host list is read again first.
    bool GetText(int32_t textId, std::shared_ptr<TextReply> destination);
    // Asked while a file request waits; true ends the wait (the request counts as failed).
    using StopQuery = std::function<bool()>;
    // File requests may come from a dialog worker: each waits on and judges the indices it
    // posted itself, so the main thread's keep-alives meanwhile neither end its wait nor count
    // as its result. The stop query is asked at every wait step.
    bool SendFile(const std::string& fileName, const StopQuery& stopped = {});
    bool GetFile(const std::string& fileName, const StopQuery& stopped = {});
    // Posts a goodbye to every connected host and lets every worker end, all within one budget.
    void Shutdown();
    void PerformUpdate();

    std::string GetStatusText();
    std::string GetRequestLog();
    bool AllRequestsDone();
    bool AnyRequestSucceeded();

    int32_t ServerCount() const { return static_cast<int32_t>(servers_.size()); }
    WinsockClientThread& Server(int32_t index) { return *servers_[static_cast<size_t>(index)]; }
    bool AnyConnected() const;
    UpdateRunner* Runner() { return runner_.get(); }
    // A copy of the last request's indices, one per host (-1: none posted).
    std::vector<int32_t> LastRequestIndices() const;

  private:
    template <typename Post> bool PostToAll(Post post);
    // Posts to every host and returns the indices, also recorded as the last request's.
    template <typename Post> std::vector<int32_t> PostAndRecord(Post post);
    // Until every connected host answered its index, the bound passed or the stop query holds.
    void WaitForRequests(const std::vector<int32_t>& indices, const StopQuery& stopped);
    bool AllDone(const std::vector<int32_t>& indices);
    bool AnySucceeded(const std::vector<int32_t>& indices);
    // Starts a worker for every host the list names now.
    void AddListedHosts();
    void StopAll();

    Options options_;
    std::vector<std::unique_ptr<WinsockClientThread>> servers_;
    // Guards lastRequest_, which a dialog worker's file request writes too.
    mutable std::mutex requestMutex_;
    std::vector<int32_t> lastRequest_;
    std::unique_ptr<UpdateRunner> runner_;
};

// The running client; null when none was started. Set and cleared by the shell on the main
// thread; read there only.
extern ServerInterface* ServerInterfaceInstance;
