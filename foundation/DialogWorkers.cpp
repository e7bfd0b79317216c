/*
 * Runs each dialog job on its own thread and tracks it in a process-wide list until it is joined.
 * StartDialogWorker adds an entry, the thread marks it finished under workersMutex and signals
 * workerFinished, and a later start or StopDialogWorkers takes the entry out and joins it. The job
 * finds its own stop through a thread-local pointer, which lets another thread interrupt its
 * chooser.
 */
#include "foundation/DialogWorkers.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/FileChooser.h"
#include "foundation/Log.h"

namespace {

struct DialogWorker {
    const void* owner = nullptr;
    std::shared_ptr<ChooserStop> stop = std::make_shared<ChooserStop>();
    bool finished = false; // under workersMutex
    std::thread thread;
};

// Never destroyed: a worker still showing a chooser at exit must not meet a destroyed list.
struct Registry {
    std::mutex mutex;
    std::condition_variable finished;
    std::list<std::shared_ptr<DialogWorker>> workers;
};
Registry& registry = *new Registry;
std::mutex& workersMutex = registry.mutex;
std::condition_variable& workerFinished = registry.finished;
std::list<std::shared_ptr<DialogWorker>>& workers = registry.workers;
thread_local ChooserStop* currentStop = nullptr;

// Takes the finished workers out of the list (under workersMutex); the caller joins them unlocked.
std::list<std::shared_ptr<DialogWorker>> TakeFinished(const void* owner) {
    std::list<std::shared_ptr<DialogWorker>> done;
    for (auto it = workers.begin(); it != workers.end();) {
        if ((*it)->finished && (!owner || (*it)->owner == owner) &&
            (*it)->thread.get_id() != std::this_thread::get_id()) {
            done.push_back(*it);
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
    return done;
}

void JoinAll(std::list<std::shared_ptr<DialogWorker>>& done) {
    for (auto& worker : done) {
        if (worker->thread.joinable())
            worker->thread.join();
    }
}

} // namespace

void StartDialogWorker(const void* owner, std::function<void()> job) {
    auto worker = std::make_shared<DialogWorker>();
    worker->owner = owner;
    std::list<std::shared_ptr<DialogWorker>> done;
    std::lock_guard<std::mutex> lock(workersMutex);
    done = TakeFinished(nullptr);
    // The thread starts while the lock is held, so it is registered before it can finish.
    worker->thread = std::thread([worker, job = std::move(job)] {
        // The lambda's copy of worker keeps the stop alive while currentStop points at it.
        currentStop = worker->stop.get();
        // An exception leaving the thread function would end the program; caught here, it still
        // lets the worker be marked finished.
        try {
            job();
        } catch (const std::exception& error) {
            Log(std::string("Dialog worker failed: ") + error.what());
        } catch (...) {
            Log("Dialog worker failed: unknown exception");
        }
        currentStop = nullptr;
        {
            // Changed under the mutex, so a waiter cannot miss the signal between testing its
            // predicate and falling asleep.
            std::lock_guard<std::mutex> lock(workersMutex);
            worker->finished = true;
        }
        workerFinished.notify_all();
    });
    workers.push_back(worker);
    // Joining finished threads under the lock is safe: they no longer take it.
    JoinAll(done);
}

ChooserStop* CurrentDialogStop() {
    return currentStop;
}

bool StopDialogWorkers(int32_t timeoutMs, const void* owner) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(workersMutex);
    // The stops all go out before the wait begins, so the workers wind down in parallel and share
    // one deadline.
    for (auto& worker : workers) {
        if (!owner || worker->owner == owner)
            worker->stop->Stop();
    }
    auto allFinished = [owner] {
        for (auto& worker : workers) {
            if ((!owner || worker->owner == owner) && !worker->finished &&
                worker->thread.get_id() != std::this_thread::get_id())
                return false;
        }
        return true;
    };
    // wait returns nothing, so the comma operator supplies true; wait_until returns the
    // predicate's last value, false if the deadline came first.
    bool ended = timeoutMs < 0 ? (workerFinished.wait(lock, allFinished), true)
                               : workerFinished.wait_until(lock, deadline, allFinished);
    // After a time-out, workers still running stay in the list for a later start or stop to join.
    std::list<std::shared_ptr<DialogWorker>> done = TakeFinished(owner);
    lock.unlock();
    JoinAll(done);
    return ended;
}
