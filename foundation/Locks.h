// The system's lock, its scoped guard and counted semaphores, with the live counts that the
// connection-status form shows after "Critical Sections: " and "Semaphores: ".
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

extern std::atomic<int32_t> LiveCriticalSectionCount;
extern std::atomic<int32_t> LiveSemaphoreCount;

// Re-entrant lock. The mutex exists from construction, so two threads using a fresh lock
// never race; "made" only tells whether it was ever used, for the live count: the first
// Lock or Unlock raises it once, destroying a used section lowers it.
// A copy gets a fresh, unused section with the same release hook: lock state is never copied.
// A section may carry a release hook, called on the releasing thread after its outermost
// Unlock, with the mutex already free (the GUI's locks ask for a frame through it).
class CriticalSection {
  public:
    using ReleaseHook = void (*)();

    CriticalSection() = default;
    explicit CriticalSection(ReleaseHook releaseHook) : releaseHook_(releaseHook) {}
    ~CriticalSection();
    CriticalSection(const CriticalSection& other) : releaseHook_(other.releaseHook_) {}
    CriticalSection& operator=(const CriticalSection&) { return *this; }

    // The wait time is always unbounded; callers pass -1.
    bool Lock(int32_t waitTime = -1);
    void Unlock();
    // True on the thread that holds the lock (at any depth), false on every other thread.
    bool IsHeldByCurrentThread() const;

  private:
    void MakeIfNeeded();

    std::recursive_mutex mutex_;
    std::atomic<bool> made_{false};
    // Written only by the holder, under the mutex; read by any thread, which can only ever see
    // its own id there while it holds the lock.
    std::atomic<std::thread::id> owner_{};
    int32_t depth_ = 0;
    const ReleaseHook releaseHook_ = nullptr;
};

class ScopedLock {
  public:
    explicit ScopedLock(CriticalSection& section);
    explicit ScopedLock(CriticalSection* section);
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    CriticalSection* section_;
};

// A counting semaphore kept by its owner from Create to Close.
class SemaphoreHandle {
  public:
    static constexpr int32_t MaximumCount = 0x7FFFFFFF;

    SemaphoreHandle() = default;
    ~SemaphoreHandle();
    SemaphoreHandle(const SemaphoreHandle&) = delete;
    SemaphoreHandle& operator=(const SemaphoreHandle&) = delete;

    void Create();
    void Signal();
    void Wait();
    void Close();

    // Signals given and not yet taken.
    int32_t Count() const { return count_.load(); }
    bool IsCreated() const { return created_.load(); }

  private:
    std::mutex mutex_;
    std::condition_variable available_;
    int64_t pending_ = 0;
    std::atomic<int32_t> count_{0};
    std::atomic<bool> created_{false};
};
