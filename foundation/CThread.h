// CThread: the base of the system's long-lived worker threads. A subclass implements Run; the
// owner starts, waits for, queries and stops the thread through the base.
//
// Stopping is cooperative: Stop(true) raises a flag that Run polls (StopRequested) and calls
// OnStopRequested (a subclass closes its socket or signals its semaphore there), then waits a
// bounded time. Nothing is killed or detached: the thread stays owned and is joined by the next
// Start or the destructor, so an object is never freed under its running thread. Because the
// base destructor runs after a subclass's members are gone, a subclass whose Run uses its
// members calls Stop(true) in its own destructor.
//
// Codes: GetExitCode is StillActive (259) while Run runs; Wait gives 0 when ended, WaitTimeout
// (258) on time-out and NoThread (0xFFFFFFFF) when no thread is tracked.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CThread {
  public:
    static constexpr uint32_t StillActive = 259;
    static constexpr uint32_t WaitTimeout = 258;
    static constexpr uint32_t NoThread = 0xFFFFFFFF;
    // Exit code after Start until refreshed, and of a Run that threw.
    static constexpr uint32_t FailedExitCode = 0xFFFFFFFF;
    static constexpr uint32_t Infinite = 0xFFFFFFFF;
    static constexpr uint32_t DefaultStopTimeout = 5000;

    CThread() = default;
    // A thread still running gets the stop request (when terminate on destroy is set) and a
    // bounded wait, then a log line, and the destructor waits until Run has returned.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts Run(argument) on a new thread. 0 on success (the thread id is known then), EBUSY
    // while an earlier thread of this object still runs, else the creation's errno. An ended
    // earlier thread is joined first.
    virtual uint32_t Start(uint32_t argument);
    // With terminate: requests the stop of a running thread and waits up to the stop time-out
    // for Run to return (one log line when it does not). Then forgets the thread, clears
    // running and returns the exit code as queried first (259 for a thread that was running).
    virtual uint32_t Stop(bool terminate);
    // Raises the stop flag and calls OnStopRequested without waiting, so an owner of several
    // threads lets them all wind down at once before it stops each. Nothing when none runs.
    void RequestStop();
    virtual uint32_t Wait(uint32_t milliseconds);
    virtual uint32_t GetExitCode();
    virtual uint32_t Run(uint32_t argument) = 0;
    // Called by Stop(true) on the stopping thread when Run is still running.
    virtual void OnStopRequested() {}

    bool StopRequested() const { return stopRequested_.load(); }
    bool IsRunning() const { return running_.load(); }
    uint32_t GetThreadId() const { return threadId_.load(); }
    void SetTerminateOnDestroy(bool terminate) { terminateOnDestroy_ = terminate; }
    void SetStopTimeout(uint32_t milliseconds) { stopTimeout_ = milliseconds; }

  private:
    void ThreadProc();
    // Waits up to the time for Run to return; true when it has.
    bool WaitForEnd(uint32_t milliseconds);

    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<uint32_t> threadId_{0};
    bool terminateOnDestroy_ = true;
    uint32_t stopTimeout_ = DefaultStopTimeout;

    std::mutex mutex_; // guards the fields below
    std::condition_variable changed_;
    std::thread thread_;
    bool tracked_ = false; // a handle is held (forgotten by Stop)
    bool started_ = false; // the new thread has published its id
    bool ended_ = true;    // Run of the last thread has returned
    uint32_t argument_ = 0;
    uint32_t runResult_ = 0;
    uint32_t exitCode_ = 0;
};

// The record of a plain callback thread (the navigation client's): owner, function, argument,
// the thread and its id. Closing the handle never stops the thread: a started thread is
// detached, the id becomes 0.
struct ThreadHandle {
    void* owner = nullptr;
    std::function<void(void* argument)> function;
    void* argument = nullptr;
    std::thread thread;
    uint32_t threadId = 0;

    ThreadHandle() = default;
    ~ThreadHandle() { Close(); }
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;

    // Runs function(argument) on a new thread; the id is known when it returns. False when
    // there is no function, a thread is still held, or creation fails.
    bool Start();
    void Close();
};
