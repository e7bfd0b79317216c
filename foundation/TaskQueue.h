// Functions handed by any thread to the main thread, run at the start of every draw pass.
#pragma once

#include <atomic>
#include <deque>
#include <functional>

#include "foundation/Locks.h"

class TaskQueue {
  public:
    using Task = std::function<void()>;

    // Appends a copy of the task; an empty callable is refused and logged.
    // Returns false when refused.
    bool Post(Task task);
    // Runs the queued tasks in posting order until the queue is empty, including tasks
    // posted meanwhile. A task's exception is logged and the next task still runs.
    // Main thread only.
    void RunAll();
    size_t Size();
    // Drops the queued tasks without running them and returns how many there were: work for a
    // GL context that this process no longer has (or never had) must not keep a frame due.
    size_t Discard();
    // Called on the posting thread after every accepted Post, outside the queue's lock: the
    // GUI wakes the main loop through it, as foundation cannot reach the loop. Null for none.
    void SetPostHook(void (*hook)()) { postHook_.store(hook); }

  private:
    CriticalSection lock_;
    std::deque<Task> tasks_;
    std::atomic<void (*)()> postHook_{nullptr};
};

// Filled by worker threads; run first in every draw pass. Never destroyed, so static
// initialisers and destructors of other files may post safely.
TaskQueue& MainTaskQueue();
// Filled by objects that need the GL context; run after MainTaskQueue, only while a GL
// context is current.
TaskQueue& GLTaskQueue();

// The draw pass's start: MainTaskQueue, then GLTaskQueue when a context is current.
void RunDrawPassTasks(bool glContextCurrent);
