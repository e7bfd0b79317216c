/*
 * Exercises the recursive lock, its scoped guard and the counting semaphore, from one thread and
 * from several. Tests of the live counters read the counter first and compare against that value,
 * so objects counted elsewhere in the process do not matter. Where threads must meet in a set
 * order, latches give that order, and a join comes before plain variables are read back. The
 * release hook is a plain function without arguments, so it shares its findings and the section it
 * watches with its test through the variables at namespace level.
 */
#include "foundation/Locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

TEST(CriticalSection, NeverUsedSectionLeavesLiveCountUnchanged) {
    int32_t before = LiveCriticalSectionCount.load();
    { CriticalSection unused; }
    EXPECT_EQ(LiveCriticalSectionCount.load(), before);
}

TEST(CriticalSection, FirstUseRaisesLiveCountOnceAndDestructionLowersIt) {
    int32_t before = LiveCriticalSectionCount.load();
    {
        CriticalSection section;
        // The explicit -1 and the default argument must both take a free lock. Only the first use
        // may add to the count, so the number is before + 1 after either round.
        section.Lock(-1);
        section.Unlock();
        EXPECT_EQ(LiveCriticalSectionCount.load(), before + 1);
        section.Lock();
        section.Unlock();
        EXPECT_EQ(LiveCriticalSectionCount.load(), before + 1);
    }
    EXPECT_EQ(LiveCriticalSectionCount.load(), before);
}

TEST(CriticalSection, NestedScopedLocksInOneThreadDoNotBlock) {
    CriticalSection section;
    bool reached = false;
    {
        // One guard is built from a reference and the other from a pointer, so both constructors
        // are covered. A lock that refused its own owner would hang at the second guard instead of
        // failing an expectation.
        ScopedLock outer(section);
        ScopedLock inner(&section);
        reached = true;
    }
    EXPECT_TRUE(reached);
}

TEST(CriticalSection, CopyIsAFreshUnusedSection) {
    CriticalSection original;
    ScopedLock held(original);
    // Read after original was locked, so original is already in this number and the + 1 at the end
    // can come from the copy alone.
    int32_t before = LiveCriticalSectionCount.load();
    CriticalSection copy(original);
    // The original is held by this thread; a copy sharing its state would be held too and
    // another thread could not take it.
    std::thread other([&] {
        ScopedLock lock(copy);
    });
    other.join();
    EXPECT_EQ(LiveCriticalSectionCount.load(), before + 1);
}

TEST(CriticalSection, ThreadsRacingForAFreshSectionCountItOnceAndExcludeEachOther) {
    int32_t before = LiveCriticalSectionCount.load();
    constexpr int Threads = 8;
    constexpr int Rounds = 2000;
    {
        CriticalSection section;
        int counter = 0; // guarded by section only
        // Lines the threads up so that their first locks, which bring the section into the count,
        // come as close together as possible.
        std::latch start(Threads);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 0; i < Rounds; ++i) {
                    ScopedLock lock(section);
                    ++counter;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        // 8 threads times 2000 rounds make 16000. Two threads inside at once could lose an
        // increment and leave the counter lower.
        EXPECT_EQ(counter, Threads * Rounds);
        EXPECT_EQ(LiveCriticalSectionCount.load(), before + 1);
    }
    EXPECT_EQ(LiveCriticalSectionCount.load(), before);
}

TEST(CriticalSection, IsHeldOnlyOnTheOwningThreadAtAnyDepthUntilTheLastUnlock) {
    CriticalSection section;
    // Asks from a fresh thread and waits for its answer. The value starts as true, so an answer of
    // false must really have been written by that thread.
    auto heldElsewhere = [&section] {
        bool held = true;
        std::thread other([&] { held = section.IsHeldByCurrentThread(); });
        other.join();
        return held;
    };
    EXPECT_FALSE(section.IsHeldByCurrentThread());
    section.Lock();
    EXPECT_TRUE(section.IsHeldByCurrentThread());
    EXPECT_FALSE(heldElsewhere());
    // The depth goes from 1 to 2 and back to 1 here, so the section must still be held after this
    // first unlock.
    section.Lock();
    section.Unlock();
    EXPECT_TRUE(section.IsHeldByCurrentThread());
    EXPECT_FALSE(heldElsewhere());
    section.Unlock();
    EXPECT_FALSE(section.IsHeldByCurrentThread());

    // Held by another thread: still false here.
    std::latch locked(1);
    // Keeps the holder inside its lock until this thread has asked. Without both latches the
    // question could come before the lock or after its release, and false would prove nothing.
    std::latch release(1);
    std::thread holder([&] {
        ScopedLock lock(section);
        locked.count_down();
        release.wait();
    });
    locked.wait();
    EXPECT_FALSE(section.IsHeldByCurrentThread());
    release.count_down();
    holder.join();
    EXPECT_FALSE(section.IsHeldByCurrentThread());
}

namespace {

// What the release hook saw, per call: the section it watches was already free.
std::atomic<int> hookCalls{0};
// Each call is combined with the earlier result, so a single call with the lock still held leaves
// this false for good.
std::atomic<bool> freeAtEveryCall{true};
std::atomic<std::thread::id> lastCaller{};
// Must point to a living section before any release that runs the hook, since RecordRelease uses
// it without a null check.
CriticalSection* watched = nullptr;

std::atomic<bool> probing{false};

// Notes the call and its thread, then lets a second thread lock and unlock the watched section and
// waits for it. If the hook ran before the lock was free, the probe would block and the join would
// never return.
void RecordRelease() {
    // The probe's own release calls the hook too; it is not counted.
    if (probing)
        return;
    ++hookCalls;
    lastCaller = std::this_thread::get_id();
    freeAtEveryCall = freeAtEveryCall && !watched->IsHeldByCurrentThread();
    // Free means another thread takes it now without waiting for this one.
    probing = true;
    std::thread probe([] {
        watched->Lock();
        watched->Unlock();
    });
    probe.join();
    // Cleared only after the join, when the probe's own release and the hook call it causes are
    // over.
    probing = false;
}

} // namespace

// The GUI's locks ask for a frame through the hook: once per outermost release, on the releasing
// thread, with the lock already free (a hook that waits for work needing the lock cannot stall).
TEST(CriticalSection, ReleaseHookRunsOncePerOutermostUnlockOnTheReleasingThreadAfterTheLockIsFree) {
    CriticalSection section(RecordRelease);
    watched = &section;
    hookCalls = 0;
    {
        ScopedLock outer(section);
        ScopedLock inner(section);
    }
    EXPECT_EQ(hookCalls.load(), 1);
    EXPECT_EQ(lastCaller.load(), std::this_thread::get_id());
    std::thread::id worker;
    std::thread([&] {
        worker = std::this_thread::get_id();
        ScopedLock lock(section);
    }).join();
    EXPECT_EQ(hookCalls.load(), 2);
    EXPECT_EQ(lastCaller.load(), worker);
    EXPECT_TRUE(freeAtEveryCall.load());

    CriticalSection copy(section);
    // The hook still watches the original section, which is free by now. This release therefore
    // shows only that the copy calls the hook, raising the calls from 2 to 3.
    copy.Lock();
    copy.Unlock();
    EXPECT_EQ(hookCalls.load(), 3) << "a copy keeps the hook";
    watched = nullptr;
}

TEST(SemaphoreHandle, CountsFollowCreateSignalWaitClose) {
    int32_t before = LiveSemaphoreCount.load();
    SemaphoreHandle semaphore;
    semaphore.Create();
    EXPECT_EQ(LiveSemaphoreCount.load(), before + 1);
    EXPECT_EQ(semaphore.Count(), 0);
    semaphore.Signal();
    semaphore.Signal();
    EXPECT_EQ(semaphore.Count(), 2);
    semaphore.Wait();
    EXPECT_EQ(semaphore.Count(), 1);
    // One signal is still unused here. A closed handle must report 0 and not that leftover, and
    // closing it again must not lower the live count twice.
    semaphore.Close();
    EXPECT_EQ(semaphore.Count(), 0);
    EXPECT_EQ(LiveSemaphoreCount.load(), before);
    semaphore.Close();
    EXPECT_EQ(LiveSemaphoreCount.load(), before);
}

TEST(SemaphoreHandle, WaiterBlocksUntilAnotherThreadSignals) {
    SemaphoreHandle semaphore;
    semaphore.Create();
    std::latch started(1);
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        started.count_down();
        semaphore.Wait();
        passed = true;
    });
    started.wait();
    // Nothing has been signalled yet, so passed must be false however far the waiter has come, and
    // the check needs no delay.
    EXPECT_FALSE(passed.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(passed.load());
    EXPECT_EQ(semaphore.Count(), 0);
    semaphore.Close();
}

TEST(SemaphoreHandle, HandsEverySignalToExactlyOneWaiter) {
    SemaphoreHandle semaphore;
    semaphore.Create();
    constexpr int Waiters = 4;
    constexpr int PerWaiter = 500;
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int w = 0; w < Waiters; ++w) {
        waiters.emplace_back([&] {
            for (int i = 0; i < PerWaiter; ++i) {
                semaphore.Wait();
                ++taken;
            }
        });
    }
    // Sends 4 * 500 = 2000 signals for exactly as many waits. A lost signal would leave a waiter
    // blocked and hang the join; one handed out twice would leave a count above 0.
    for (int i = 0; i < Waiters * PerWaiter; ++i)
        semaphore.Signal();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(taken.load(), Waiters * PerWaiter);
    EXPECT_EQ(semaphore.Count(), 0);
    semaphore.Close();
}
