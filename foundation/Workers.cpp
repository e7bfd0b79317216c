#include "foundation/Workers.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

#include "foundation/Log.h"

struct WorkerState {
    std::string name;
    bool finished = false; // guarded by the registry's mutex
    std::thread thread;    // moved out by whoever joins it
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

// Takes the finished workers out of the list (under the lock); the caller joins them after.
std::list<std::shared_ptr<WorkerState>> TakeFinished(WorkerRegistry& registry) {
    std::list<std::shared_ptr<WorkerState>> done;
    for (auto it = registry.workers.begin(); it != registry.workers.end();) {
        auto next = std::next(it);
        if ((*it)->finished)
            done.splice(done.end(), registry.workers, it);
        it = next;
    }
    return done;
}

void JoinAll(std::list<std::shared_ptr<WorkerState>>& done) {
    for (auto& state : done) {
        if (state->thread.joinable())
            state->thread.join();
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
        thread = std::move(state_->thread);
        registry.workers.remove(state_);
    }
    if (thread.joinable())
        thread.join();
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
    std::list<std::shared_ptr<WorkerState>> done;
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
    JoinAll(done);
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
    std::list<std::shared_ptr<WorkerState>> done;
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
    JoinAll(done);
    return allFinished;
}

int32_t RunningWorkerCount() {
    std::lock_guard lock(Registry().mutex);
    return static_cast<int32_t>(Registry().workers.size());
}
