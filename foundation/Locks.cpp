/*
 * Implements a re-entrant lock that knows its holder, its scope guard, and a counting semaphore,
 * and keeps process-wide counts of the live ones. A section enters the count at its first Lock or
 * Unlock, a semaphore at Create, and each leaves it once.
 */
#include "foundation/Locks.h"

std::atomic<int32_t> LiveCriticalSectionCount{0};
std::atomic<int32_t> LiveSemaphoreCount{0};

CriticalSection::~CriticalSection() {
    if (made_.load(std::memory_order_acquire))
        LiveCriticalSectionCount.fetch_sub(1);
}

void CriticalSection::MakeIfNeeded() {
    if (made_.load(std::memory_order_acquire))
        return;
    bool expected = false;
    // Of several threads arriving together only one wins the exchange, so the section is counted
    // once.
    if (made_.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        LiveCriticalSectionCount.fetch_add(1);
}

bool CriticalSection::Lock(int32_t) {
    MakeIfNeeded();
    mutex_.lock();
    // depth_ is touched only with the mutex held; the owner is recorded at the outermost level.
    if (depth_++ == 0)
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void CriticalSection::Unlock() {
    MakeIfNeeded();
    const bool outermost = depth_ > 0 && --depth_ == 0;
    if (outermost)
        owner_.store(std::thread::id(), std::memory_order_relaxed);
    // Read while held: once the mutex is free, another thread may destroy the section.
    const ReleaseHook hook = outermost ? releaseHook_ : nullptr;
    mutex_.unlock();
    // Runs after the unlock and only at the outermost level, so the hook does not hold this
    // section.
    if (hook)
        hook();
}

bool CriticalSection::IsHeldByCurrentThread() const {
    // Relaxed order is enough: only this thread ever stores its own id, and it sees its own
    // writes.
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

ScopedLock::ScopedLock(CriticalSection& section) : section_(&section) { section_->Lock(); }

ScopedLock::ScopedLock(CriticalSection* section) : section_(section) { section_->Lock(); }

ScopedLock::~ScopedLock() { section_->Unlock(); }

SemaphoreHandle::~SemaphoreHandle() {
    if (created_.load())
        Close();
}

void SemaphoreHandle::Create() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        pending_ = 0;
    }
    count_.store(0);
    if (!created_.exchange(true))
        LiveSemaphoreCount.fetch_add(1);
}

void SemaphoreHandle::Signal() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (pending_ < MaximumCount)
            ++pending_;
        count_.fetch_add(1);
    }
    available_.notify_one();
}

void SemaphoreHandle::Wait() {
    std::unique_lock<std::mutex> guard(mutex_);
    // The condition covers spurious wake-ups and a Signal that came before the Wait.
    available_.wait(guard, [this] { return pending_ > 0; });
    --pending_;
    count_.fetch_sub(1);
}

void SemaphoreHandle::Close() {
    // The exchange lets a repeated Close lower the live count only once.
    if (created_.exchange(false))
        LiveSemaphoreCount.fetch_sub(1);
    std::lock_guard<std::mutex> guard(mutex_);
    pending_ = 0;
    count_.store(0);
}
