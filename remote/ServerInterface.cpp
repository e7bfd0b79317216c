/*
 * Fans each request out to one worker thread per listed host and judges the outcome by queue
 * indices: posting yields an index per host, and a request is over once that host's NextIndex has
 * moved past it. PostAndRecord sits under all posting calls except the goodbyes in Shutdown. File
 * requests then wait on their own indices, while the others return at once and leave progress to
 * AllRequestsDone and AnyRequestSucceeded. servers_ and lastRequest_ run in parallel, so an entry
 * is added to both together. Teardown goes through StopAll before any worker is destroyed.
 */
#include "remote/ServerInterface.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "remote/HostList.h"
#include "remote/PortSettings.h"
#include "remote/WinsockClientThread.h"

namespace {

std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Built on first use, so a factory registered during another file's static initialization finds a
// live object. Access it only with FactoryMutex held.
RunnerFactory& Factory() {
    static RunnerFactory factory;
    return factory;
}

ServerInterface::Options WithSaveFolder(const std::string& saveFolderName) {
    ServerInterface::Options options;
    options.client.saveFolderName = saveFolderName;
    return options;
}

} // namespace

void SetRunnerFactory(RunnerFactory factory) {
    std::lock_guard lock(FactoryMutex());
    Factory() = std::move(factory);
}

ServerInterface::ServerInterface(const std::string& saveFolderName) : ServerInterface(WithSaveFolder(saveFolderName)) {}

// Fills the empty options first, because the host list is looked up in programFolder. A runner is
// made only when the list is complete and a factory was registered before this point; otherwise
// runner_ stays null, which later calls check for.
ServerInterface::ServerInterface(Options options) : options_(std::move(options)) {
    if (options_.programFolder.empty())
        options_.programFolder = GetWorkingDirectory();
    if (!options_.sleep)
        options_.sleep = [](int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); };
    const HostList list = ReadHostList(options_.programFolder);
    for (const std::string& host : list.hosts) {
        servers_.push_back(std::make_unique<WinsockClientThread>(host, options_.client));
        lastRequest_.push_back(-1);
    }
    if (list.complete) {
        // The factory runs with the lock held, so it must not call SetRunnerFactory: the mutex is
        // not recursive.
        std::lock_guard lock(FactoryMutex());
        if (Factory())
            runner_ = Factory()();
    }
}

ServerInterface::~ServerInterface() {
    StopAll();
    servers_.clear();
    runner_.reset();
}

// Posts without the lock and takes it only to swap in the finished set, so readers see the indices
// of one request, not a mix of two. The returned copy belongs to the caller and stays valid when
// another thread's request replaces lastRequest_.
template <typename Post> std::vector<int32_t> ServerInterface::PostAndRecord(Post post) {
    std::vector<int32_t> indices(servers_.size(), -1);
    for (size_t i = 0; i < servers_.size(); ++i)
        indices[i] = post(*servers_[i]);
    std::lock_guard lock(requestMutex_);
    lastRequest_ = indices;
    return indices;
}

// Judged right after posting, without a wait: true needs a host that has already answered, and
// false can simply mean the request is still queued.
template <typename Post> bool ServerInterface::PostToAll(Post post) {
    return AnySucceeded(PostAndRecord(post));
}

std::vector<int32_t> ServerInterface::LastRequestIndices() const {
    std::lock_guard lock(requestMutex_);
    return lastRequest_;
}

bool ServerInterface::Connect() {
    return PostToAll([](WinsockClientThread& server) { return server.RequestConnect(); });
}

bool ServerInterface::KeepAlive() {
    return PostToAll([](WinsockClientThread& server) { return server.RequestKeepAlive(); });
}

bool ServerInterface::SendText(const std::string& text) {
    return PostToAll([&](WinsockClientThread& server) { return server.RequestSendText(text); });
}

bool ServerInterface::GetText(int32_t textId, std::shared_ptr<TextReply> destination) {
    // A fresh install has no host list; one written since start is read when a page is asked for.
    if (servers_.empty())
        AddListedHosts();
    if (servers_.empty()) {
        if (destination)
            destination->Fail(TextFailure::NoHost);
        return false;
    }
    // The number of hosts must be set before the first post, since a worker may fail the reply
    // while the later hosts are still being posted to.
    if (destination)
        destination->SetHostsAsked(ServerCount());
    return PostToAll([&](WinsockClientThread& server) { return server.RequestGetText(textId, destination); });
}

void ServerInterface::AddListedHosts() {
    const HostList list = ReadHostList(options_.programFolder, true);
    std::lock_guard lock(requestMutex_);
    for (const std::string& host : list.hosts) {
        servers_.push_back(std::make_unique<WinsockClientThread>(host, options_.client));
        lastRequest_.push_back(-1);
    }
}

// Judges the indices it posted rather than lastRequest_, which a keep-alive may have replaced
// during the wait. One successful host is enough for true.
bool ServerInterface::SendFile(const std::string& fileName, const StopQuery& stopped) {
    const std::vector<int32_t> indices =
        PostAndRecord([&](WinsockClientThread& server) { return server.RequestSendFile(fileName); });
    WaitForRequests(indices, stopped);
    return AnySucceeded(indices);
}

bool ServerInterface::GetFile(const std::string& fileName, const StopQuery& stopped) {
    LogEnter("Get File: " + fileName);
    const std::vector<int32_t> indices =
        PostAndRecord([&](WinsockClientThread& server) { return server.RequestGetFile(fileName); });
    WaitForRequests(indices, stopped);
    LogLeave("Get File: " + fileName);
    return AnySucceeded(indices);
}

// Waits at most 400 steps of 25 ms, about 10 seconds. The sleep comes before the check, so even an
// immediate answer costs one step. Nothing is returned on a timeout or a stop; callers look at the
// indices afterwards to learn the result.
void ServerInterface::WaitForRequests(const std::vector<int32_t>& indices, const StopQuery& stopped) {
    for (int step = 0; step < MaxWaitSteps; ++step) {
        if (stopped && stopped()) {
            Log("File request abandoned: stopping");
            return;
        }
        options_.sleep(WaitStepMs);
        if (AllDone(indices))
            return;
    }
}

// Goodbyes are queued before StopAll asks the workers to end. Only connected hosts get one, so
// just their entries in lastRequest_ change and the rest keep their previous index.
void ServerInterface::Shutdown() {
    for (size_t i = 0; i < servers_.size(); ++i) {
        if (servers_[i]->Connection().IsConnected()) {
            const int32_t index = servers_[i]->RequestDisconnect();
            std::lock_guard lock(requestMutex_);
            lastRequest_[i] = index;
        }
    }
    StopAll();
}

void ServerInterface::StopAll() {
    // Every worker winds down at once; then each gets what is left of the one budget.
    for (auto& server : servers_)
        server->RequestStop();
    if (runner_)
        runner_->RequestStop();
    // One deadline is shared by all threads. With 5000 ms, a first worker that takes 3000 leaves
    // 2000 for the next; once the time is used up, the clamp passes 0 instead of a negative value
    // that would wrap to a huge unsigned timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.stopBudgetMs);
    auto stop = [&](CThread& thread) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        thread.SetStopTimeout(static_cast<uint32_t>(std::max<int64_t>(left.count(), 0)));
        thread.Stop(true);
    };
    for (auto& server : servers_)
        stop(*server);
    if (runner_)
        stop(*runner_);
}

// Does nothing unless the settings ask for an update. The client's own port settings take
// precedence over the process-wide ones, and a run in progress is not started a second time.
void ServerInterface::PerformUpdate() {
    PortSettings& settings = options_.client.portSettings ? *options_.client.portSettings : ProcessPortSettings();
    if (!settings.GetShouldUpdate())
        return;
    Log("Performing Update");
    if (runner_ && !runner_->Busy())
        runner_->Start(0);
}

// A host that is not connected counts as done, so a dropped connection cannot hold up a wait. For
// index 7 a connected host is pending while NextIndex is 7 or less and done from 8 on.
bool ServerInterface::AllDone(const std::vector<int32_t>& indices) {
    for (size_t i = 0; i < servers_.size() && i < indices.size(); ++i) {
        WinsockClientThread& server = *servers_[i];
        if (server.Connection().IsConnected() && server.NextIndex() <= indices[i])
            return false;
    }
    return true;
}

bool ServerInterface::AnySucceeded(const std::vector<int32_t>& indices) {
    for (size_t i = 0; i < servers_.size() && i < indices.size(); ++i) {
        const int32_t index = indices[i];
        // The order matters: -1 means nothing was posted, and RequestSucceeded is asked only about
        // an index the worker has already passed.
        if (index != -1 && index < servers_[i]->NextIndex() && servers_[i]->RequestSucceeded(index))
            return true;
    }
    return false;
}

// Works on a copy, so requestMutex_ is not held while the workers are queried.
bool ServerInterface::AllRequestsDone() {
    return AllDone(LastRequestIndices());
}

bool ServerInterface::AnyRequestSucceeded() {
    return AnySucceeded(LastRequestIndices());
}

bool ServerInterface::AnyConnected() const {
    for (const auto& server : servers_) {
        if (server->Connection().IsConnected())
            return true;
    }
    return false;
}

// One line per host, numbered from 1, such as "1) host (name:port) - Connected and Encrypted". The
// encryption part appears only for a live connection.
std::string ServerInterface::GetStatusText() {
    std::string text;
    for (size_t i = 0; i < servers_.size(); ++i) {
        WinsockClient& connection = servers_[i]->Connection();
        const bool connected = connection.IsConnected();
        text += std::to_string(i + 1) + ") " + connection.Host() + " (" + connection.ReportedName() + ":" +
                std::to_string(connection.Port()) + ") - " + (connected ? "Connected" : "Not Connected");
        if (connected)
            text += std::string(" and ") + (connection.IsScrambled() ? "Encrypted" : "Unencrypted");
        else
            text += " ";
        text += "\n";
    }
    return text;
}

// Describes the first host's queue only, newest index first, from QueueLength down to
// RequestLogDepth below NextIndex. With length 10 and next 8, j runs from 0 to 7 and the log
// covers indices 10 down to 3.
std::string ServerInterface::GetRequestLog() {
    if (servers_.empty())
        return std::string();
    WinsockClientThread& server = *servers_.front();
    const int32_t next = server.NextIndex();
    const int32_t length = server.QueueLength();
    std::string log;
    for (int32_t j = 0; j <= length - next + RequestLogDepth; ++j)
        log += server.DescribeRequest(length - j) + "\n";
    return log;
}

ServerInterface* ServerInterfaceInstance = nullptr;
