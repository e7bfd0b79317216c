#include "foundation/TaskQueue.h"

#include <exception>
#include <utility>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"

bool TaskQueue::Post(Task task) {
    if (!task) {
        Log(FormatString("* %d|TaskQueue::Post Empty task refused", __LINE__));
        return false;
    }
    {
        ScopedLock lock(lock_);
        tasks_.push_back(std::move(task));
    }
    if (void (*hook)() = postHook_.load())
        hook();
    return true;
}

size_t TaskQueue::Discard() {
    std::deque<Task> dropped;
    {
        ScopedLock lock(lock_);
        dropped.swap(tasks_);
    }
    // Destroyed outside the lock: a task's captures may post again when they go.
    return dropped.size();
}

void TaskQueue::RunAll() {
    for (;;) {
        Task task;
        {
            ScopedLock lock(lock_);
            if (tasks_.empty())
                return;
            // Only RunAll removes tasks, so taking the front now is the same as removing it
            // after the run; the lock is not held while the task runs.
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            task();
        } catch (const std::exception& error) {
            Log(FormatString("* %d|TaskQueue::RunAll %s", __LINE__, error.what()));
        } catch (...) {
            Log(FormatString("* %d|TaskQueue::RunAll unknown exception", __LINE__));
        }
    }
}

size_t TaskQueue::Size() {
    ScopedLock lock(lock_);
    return tasks_.size();
}

// Never destroyed: workers and static destructors may still post at exit.
TaskQueue& MainTaskQueue() {
    static TaskQueue* queue = new TaskQueue;
    return *queue;
}

TaskQueue& GLTaskQueue() {
    static TaskQueue* queue = new TaskQueue;
    return *queue;
}

void RunDrawPassTasks(bool glContextCurrent) {
    MainTaskQueue().RunAll();
    if (glContextCurrent)
        GLTaskQueue().RunAll();
}
