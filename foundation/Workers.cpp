#include "foundation/Workers.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Log.h"

struct WorkerState {
    std::string name;
    bool finished = false; // guarded by the registry's mutex
    bool joined = false;   // guarded by the registry's mutex
    // Moved out under the registry's mutex by the one thread that joins it (a handle's Join, a
    // lazy join or JoinWorkers); no other thread touches it after that.
    std::thread thread;
};

namespace {

struct WorkerRegistry {
    std::mutex mutex;
    std::condition_variable finished;
    std::list<std::shared_ptr<WorkerState>> workers;
};

WorkerRegistry& Registry() {
    static auto* registry = new WorkerRegistry; // never destroyed: workers may end after exit starts
    return *registry;
}

struct TakenWorker {
    std::shared_ptr<WorkerState> state;
    std::thread thread;
};

// Takes the finished workers out of the list with their threads (under the lock); the caller
// joins them after, with JoinAll.
std::vector<TakenWorker> TakeFinished(WorkerRegistry& registry) {
    std::vector<TakenWorker> done;
    for (auto it = registry.workers.begin(); it != registry.workers.end();) {
        if ((*it)->finished) {
            done.push_back(TakenWorker{*it, std::move((*it)->thread)});
            it = registry.workers.erase(it);
        } else {
            ++it;
        }
    }
    return done;
}

// A handle joined on another thread meanwhile waits for this: it returns only once the thread
// is gone, with everything the job held.
void MarkJoined(WorkerRegistry& registry, WorkerState& state) {
    std::lock_guard lock(registry.mutex);
    state.joined = true;
    registry.finished.notify_all();
}

// Each worker is marked as soon as its own thread is joined: a handle's Join waiting for it
// must not wait for the others taken with it, whose ends (the destructors of what their jobs
// held) may take long.
void JoinAll(WorkerRegistry& registry, std::vector<TakenWorker>& done) {
    for (TakenWorker& taken : done) {
        if (taken.thread.joinable())
            taken.thread.join();
        MarkJoined(registry, *taken.state);
    }
}

} // namespace

void WorkerHandle::Join() {
    if (!state_)
        return;
    WorkerRegistry& registry = Registry();
    std::thread thread;
    {
        std::unique_lock lock(registry.mutex);
        if (state_->thread.joinable() && state_->thread.get_id() == std::this_thread::get_id())
            return;
        registry.finished.wait(lock, [&] { return state_->finished; });
        if (!state_->thread.joinable()) {
            // Taken by another joiner (a lazy join, JoinWorkers, a copy of this handle).
            registry.finished.wait(lock, [&] { return state_->joined; });
            return;
        }
        thread = std::move(state_->thread);
        registry.workers.remove(state_);
    }
    thread.join();
    MarkJoined(registry, *state_);
}

bool WorkerHandle::IsFinished() const {
    if (!state_)
        return true;
    std::lock_guard lock(Registry().mutex);
    return state_->finished;
}

WorkerHandle StartWorker(const std::string& name, std::function<void()> job) {
    WorkerRegistry& registry = Registry();
    auto state = std::make_shared<WorkerState>();
    state->name = name;
    std::vector<TakenWorker> done;
    {
        std::lock_guard lock(registry.mutex);
        done = TakeFinished(registry);
        registry.workers.push_back(state);
        // Started under the lock, so a joiner never sees the state without its thread.
        state->thread = std::thread([state, job = std::move(job), &registry] {
            try {
                job();
            } catch (const std::exception& error) {
                Log(state->name + " failed: " + error.what());
            } catch (...) {
                Log(state->name + " failed: unknown exception");
            }
            std::lock_guard finishLock(registry.mutex);
            state->finished = true;
            registry.finished.notify_all();
        });
    }
    JoinAll(registry, done);
    return WorkerHandle(state);
}

bool JoinWorkers(int32_t timeoutMs) {
    WorkerRegistry& registry = Registry();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    const auto self = std::this_thread::get_id();
    auto othersFinished = [&] {
        for (const auto& state : registry.workers) {
            if (!state->finished && state->thread.get_id() != self)
                return false;
        }
        return true;
    };
    std::vector<TakenWorker> done;
    bool allFinished;
    {
        std::unique_lock lock(registry.mutex);
        if (timeoutMs < 0) {
            registry.finished.wait(lock, othersFinished);
            allFinished = true;
        } else {
            allFinished = registry.finished.wait_until(lock, deadline, othersFinished);
        }
        done = TakeFinished(registry);
    }
    JoinAll(registry, done);
    return allFinished;
}

int32_t RunningWorkerCount() {
    std::lock_guard lock(Registry().mutex);
    return static_cast<int32_t>(Registry().workers.size());
}

int32_t BusyWorkerCount() {
    WorkerRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    int32_t busy = 0;
    for (const auto& state : registry.workers)
        busy += state->finished ? 0 : 1;
    return busy;
}
