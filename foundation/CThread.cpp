/*
 * Runs a subclass's Run on its own thread and lets others start it, wait for it and ask it to
 * stop. Start creates the thread and blocks until ThreadProc reports it running; ThreadProc later
 * records the result and ended_ under mutex_ and signals changed_, which WaitForEnd waits on.
 * Stopping is cooperative: a flag and a hook ask Run to return, and no thread is killed.
 * ThreadHandle is a simpler form that starts a function and can let go of it.
 */
#include "foundation/CThread.h"

#include <cerrno>
#include <chrono>
#include <exception>
#include <future>
#include <system_error>
#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"

namespace {

uint32_t SystemThreadId() {
    return static_cast<uint32_t>(gettid());
}

} // namespace

CThread::~CThread() {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Destroyed from its own Run: it cannot wait for itself.
        Log(FormatString("* %d|CThread::~CThread Thread %u destroyed its own object", __LINE__, GetThreadId()));
        thread_.detach();
        return;
    }
    bool ended = ended_;
    // ThreadProc needs the mutex to record its end, so holding it through the wait or the join
    // would deadlock.
    lock.unlock();
    if (!ended) {
        // OnStopRequested is not called: the subclass is already gone.
        if (terminateOnDestroy_)
            stopRequested_.store(true);
        // The timeout only decides whether the log line is written; the join below waits as long
        // as Run takes.
        if (!WaitForEnd(stopTimeout_))
            Log(FormatString("* %d|CThread::~CThread Thread %u still runs after %u ms; waiting for it to end", __LINE__,
                             GetThreadId(), stopTimeout_));
    }
    thread_.join();
    running_.store(false);
}

void CThread::ThreadProc() {
    {
        std::lock_guard lock(mutex_);
        threadId_.store(SystemThreadId());
        running_.store(true);
        started_ = true;
    }
    changed_.notify_all();
    uint32_t result = FailedExitCode;
    // An exception leaving a thread's function would terminate the process; here it is logged and
    // the result stays FailedExitCode.
    try {
        result = Run(argument_);
    } catch (const std::exception& error) {
        Log(FormatString("* %d|CThread::Run ", __LINE__) + error.what());
    } catch (...) {
        Log(FormatString("* %d|CThread::Run unknown exception", __LINE__));
    }
    {
        std::lock_guard lock(mutex_);
        runResult_ = result;
        ended_ = true;
        running_.store(false);
    }
    // The owner joins this thread before the object goes, so the condition still exists here.
    changed_.notify_all();
}

uint32_t CThread::Start(uint32_t argument) {
    std::unique_lock lock(mutex_);
    if (thread_.joinable()) {
        if (!ended_)
            return EBUSY;
        // An ended run still has to be joined before thread_ can be reused, since assigning over a
        // joinable std::thread terminates the process.
        std::thread previous = std::move(thread_);
        lock.unlock();
        previous.join();
        lock.lock();
    }
    argument_ = argument;
    stopRequested_.store(false);
    threadId_.store(0);
    started_ = false;
    ended_ = false;
    runResult_ = FailedExitCode;
    exitCode_ = FailedExitCode;
    try {
        thread_ = std::thread(&CThread::ThreadProc, this);
    } catch (const std::system_error& error) {
        ended_ = true;
        return error.code().value() != 0 ? static_cast<uint32_t>(error.code().value()) : EAGAIN;
    }
    tracked_ = true;
    // The wait releases the mutex ThreadProc needs to set started_, so the thread id is known once
    // Start returns 0.
    changed_.wait(lock, [this] { return started_; });
    return 0;
}

bool CThread::WaitForEnd(uint32_t milliseconds) {
    std::unique_lock lock(mutex_);
    if (milliseconds == Infinite) {
        changed_.wait(lock, [this] { return ended_; });
        return true;
    }
    return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return ended_; });
}

uint32_t CThread::Stop(bool terminate) {
    uint32_t code;
    {
        std::lock_guard lock(mutex_);
        if (!tracked_) {
            running_.store(false);
            return exitCode_;
        }
        // The code is sampled before any stop request, so stopping a running thread returns
        // StillActive even if it ends in time.
        code = ended_ ? runResult_ : StillActive;
        exitCode_ = code;
    }
    if (code == StillActive && terminate) {
        stopRequested_.store(true);
        // Called without the mutex, so the hook may use methods that lock it.
        OnStopRequested();
        if (!WaitForEnd(stopTimeout_))
            Log(FormatString("* %d|CThread::Stop Thread %u did not stop within %u ms", __LINE__, GetThreadId(),
                             stopTimeout_));
    }
    {
        std::lock_guard lock(mutex_);
        // From here Wait reports NoThread and GetExitCode the saved code; the thread itself is
        // joined by a later Start or the destructor.
        tracked_ = false;
    }
    running_.store(false);
    return code;
}

void CThread::RequestStop() {
    {
        std::lock_guard lock(mutex_);
        if (!tracked_ || ended_)
            return;
    }
    stopRequested_.store(true);
    OnStopRequested();
}

uint32_t CThread::Wait(uint32_t milliseconds) {
    {
        std::lock_guard lock(mutex_);
        if (!tracked_)
            return NoThread;
    }
    return WaitForEnd(milliseconds) ? 0 : WaitTimeout;
}

uint32_t CThread::GetExitCode() {
    std::lock_guard lock(mutex_);
    if (tracked_)
        exitCode_ = ended_ ? runResult_ : StillActive;
    return exitCode_;
}

bool ThreadHandle::Start() {
    if (!function || thread.joinable())
        return false;
    std::promise<uint32_t> started;
    std::future<uint32_t> id = started.get_future();
    try {
        // The function and argument are copied into the thread, so it does not read the handle
        // after starting.
        thread = std::thread([run = function, value = argument, started = std::move(started)]() mutable {
            started.set_value(SystemThreadId());
            run(value);
        });
    } catch (const std::system_error&) {
        return false;
    }
    // Blocks until the new thread has delivered its id, so a successful Start leaves threadId
    // filled in.
    threadId = id.get();
    return true;
}

void ThreadHandle::Close() {
    threadId = 0;
    // Detaching does not stop the function; it runs on by itself and the handle can be started
    // again.
    if (thread.joinable())
        thread.detach();
}
