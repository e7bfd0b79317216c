/*
 * Merges posted records, translated SDL events, termination requests and due timers into one
 * stream that the main loop takes by peeking or waiting. Other threads append to the locked queue
 * or set the wake flag, then end whichever wait the main thread is in: the condition variable
 * while video is off, SDL's event wait while it runs. The signal handler sets a flag and wakes
 * nothing, so a waiter looks again after each slice of at most 100 ms.
 */
#include "platform/MessagePump.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>

#include "platform/MainWindow.h"
#include "platform/PumpInternal.h"

namespace {

// Never destroyed: workers and static destructors may still wake the pump while the program ends.
std::mutex& QueueMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::condition_variable& QueueChanged() {
    static auto* changed = new std::condition_variable;
    return *changed;
}

std::deque<WindowMessage> queue;
std::atomic<bool> terminationRequested{false};
std::atomic<bool> handlersInstalled{false};
// Wakes SDL_WaitEventTimeout when another thread posts a record or asks for a wake.
std::atomic<Uint32> wakeEventType{0};
// A wake asked for and not yet ended a wait.
std::atomic<bool> wakeRequested{false};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler writes the flag");

// Locking the queue or notifying from here could deadlock against the very thread the signal
// interrupted, so the handler only stores a flag.
extern "C" void OnTerminationSignal(int) { terminationRequested.store(true); }

bool PopQueued(WindowMessage& message) {
    std::lock_guard<std::mutex> lock(QueueMutex());
    if (queue.empty())
        return false;
    message = queue.front();
    queue.pop_front();
    return true;
}

bool TranslatePendingEvents() {
    if (!IsVideoStarted())
        return false;
    SDL_Event event;
    // Gathered locally so the queue lock is not held while TranslateEvent runs. An event that
    // yields no record lets the loop go on to the next one.
    std::deque<WindowMessage> records;
    // One event at a time: the live key state then matches the records being handed out.
    while (records.empty() && SDL_PollEvent(&event)) {
        const Uint32 wake = wakeEventType.load();
        if (wake != 0 && event.type == wake)
            continue;
        TranslateEvent(event, records);
    }
    if (records.empty())
        return false;
    std::lock_guard<std::mutex> lock(QueueMutex());
    queue.insert(queue.end(), records.begin(), records.end());
    return true;
}

// Ends SDL_WaitEventTimeout on the main thread; the event itself is dropped untranslated.
void PushWakeEvent() {
    const Uint32 wakeType = wakeEventType.load();
    if (wakeType != 0 && wakeType != static_cast<Uint32>(-1)) {
        SDL_Event wake{};
        wake.type = wakeType;
        SDL_PushEvent(&wake);
    }
}

} // namespace

// Sources rank in this order: queued records, SDL events, termination, timers. WM_CLOSE therefore
// comes once the first two yield nothing, and the exchange folds several signals into one close.
bool PeekWindowMessage(WindowMessage& message) {
    if (PopQueued(message))
        return true;
    if (TranslatePendingEvents() && PopQueued(message))
        return true;
    if (terminationRequested.exchange(false)) {
        message = WindowMessage{WM_CLOSE, 0, 0};
        return true;
    }
    return TakeDueTimer(PumpClock::now(), message);
}

bool WaitWindowMessage(WindowMessage& message, int32_t timeoutMs) {
    using namespace std::chrono;
    const auto start = PumpClock::now();
    const auto deadline = start + milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (PeekWindowMessage(message))
            return true;
        // Tested after the peek, so a ready record is returned first and the wake stays pending
        // for the next call.
        if (wakeRequested.exchange(false))
            return false;
        const auto now = PumpClock::now();
        if (timeoutMs >= 0 && now >= deadline)
            return false;
        // The added millisecond makes up for duration_cast rounding down: 0.4 ms left would become
        // 0 and spin. With 30 ms to the deadline and a timer due in 5.4 ms, the slice is min(100,
        // 31, 6) = 6 ms.
        auto slice = milliseconds(100);
        if (timeoutMs >= 0)
            slice = std::min(slice, duration_cast<milliseconds>(deadline - now) + milliseconds(1));
        if (auto next = NextTimerDeadline())
            slice = std::min(slice, std::max(milliseconds(0), duration_cast<milliseconds>(*next - now) + milliseconds(1)));
        if (IsVideoStarted()) {
            // A failed registration stores -1, which PushWakeEvent skips; the wait then relies on
            // its slice to notice posts.
            if (wakeEventType.load() == 0)
                wakeEventType.store(SDL_RegisterEvents(1));
            // The null event leaves whatever arrived in SDL's queue, for the next peek to
            // translate.
            SDL_WaitEventTimeout(nullptr, static_cast<int>(slice.count()));
        } else {
            std::unique_lock<std::mutex> lock(QueueMutex());
            QueueChanged().wait_for(lock, slice, [] { return !queue.empty() || wakeRequested.load(); });
        }
    }
}

void PostWindowMessage(const WindowMessage& message) {
    {
        std::lock_guard<std::mutex> lock(QueueMutex());
        queue.push_back(message);
    }
    QueueChanged().notify_all();
    PushWakeEvent();
}

void WakeWindowMessageWait() {
    // A wake still pending has already been signalled, so repeated calls add no further SDL
    // events.
    if (wakeRequested.exchange(true))
        return;
    {
        // Taken so a waiter between its predicate and its sleep cannot miss the notification.
        std::lock_guard<std::mutex> lock(QueueMutex());
    }
    QueueChanged().notify_all();
    PushWakeEvent();
}

// SDL events not yet translated are untouched and can still become records later.
void ClearWindowMessages() {
    std::lock_guard<std::mutex> lock(QueueMutex());
    queue.clear();
    terminationRequested.store(false);
    wakeRequested.store(false);
}

void InstallTerminationSignalHandlers() {
    if (handlersInstalled.exchange(true))
        return;
    struct sigaction action{};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}
