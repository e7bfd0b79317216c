// Owned job threads in place of detached ones: every worker catches and logs what its job
// throws, stays known to the process until it is joined, and shutdown can wait for all of them.
// Finished workers are joined lazily by the next StartWorker.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct WorkerState;

class WorkerHandle {
  public:
    WorkerHandle() = default;
    explicit WorkerHandle(std::shared_ptr<WorkerState> state) : state_(std::move(state)) {}

    // Waits until the job has returned and its thread has been joined, here or by whichever
    // thread took it first (a lazy join, JoinWorkers): any thread may join any handle. Does
    // nothing for an empty handle or when called from the worker itself.
    void Join();
    bool IsFinished() const;
    bool IsValid() const { return state_ != nullptr; }

  private:
    std::shared_ptr<WorkerState> state_;
};

// Runs the job on a new thread. An exception leaving the job is logged as
// name + " failed: " + its text.
WorkerHandle StartWorker(const std::string& name, std::function<void()> job);

// Waits up to the time-out (milliseconds, below 0 without limit) for every worker and joins the
// finished ones; true when none is left running.
bool JoinWorkers(int32_t timeoutMs);
// Workers started and not yet joined.
int32_t RunningWorkerCount();
// Workers whose job has not returned yet (finished ones waiting for their join left out).
int32_t BusyWorkerCount();
