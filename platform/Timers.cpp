/*
 * Keeps the timers in one map under one mutex; TakeDueTimer turns a passed deadline into a
 * WM_TIMER record, and NextTimerDeadline tells when the next one falls due.
 */
#include "platform/Timers.h"

#include <map>
#include <mutex>

#include "platform/PumpInternal.h"

namespace {

struct TimerEntry {
    std::chrono::milliseconds interval{1};
    PumpClock::time_point deadline;
};

std::mutex timerMutex;
std::map<uint32_t, TimerEntry> timers;

} // namespace

// Setting an id that already runs restarts its full interval from now.
void SetWindowTimer(uint32_t id, uint32_t intervalMs) {
    std::lock_guard<std::mutex> lock(timerMutex);
    TimerEntry entry;
    entry.interval = std::chrono::milliseconds(intervalMs == 0 ? 1 : intervalMs);
    entry.deadline = PumpClock::now() + entry.interval;
    timers[id] = entry;
}

void KillWindowTimer(uint32_t id) {
    std::lock_guard<std::mutex> lock(timerMutex);
    timers.erase(id);
}

void KillAllWindowTimers() {
    std::lock_guard<std::mutex> lock(timerMutex);
    timers.clear();
}

uint32_t GetCaretBlinkTime() { return 530; }

bool TakeDueTimer(PumpClock::time_point now, WindowMessage& message) {
    std::lock_guard<std::mutex> lock(timerMutex);
    auto due = timers.end();
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        // The most overdue timer wins, so a short interval cannot starve the others; on equal
        // deadlines the lower id goes first.
        if (it->second.deadline <= now && (due == timers.end() || it->second.deadline < due->second.deadline))
            due = it;
    }
    if (due == timers.end())
        return false;
    // Counted from now, not from the old deadline: 100 ms due at 1000 but taken at 1350 is next
    // due at 1450.
    due->second.deadline = now + due->second.interval;
    message = WindowMessage{WM_TIMER, due->first, 0};
    return true;
}

// Empty when no timer is set; the deadline may already have passed.
std::optional<PumpClock::time_point> NextTimerDeadline() {
    std::lock_guard<std::mutex> lock(timerMutex);
    std::optional<PumpClock::time_point> next;
    for (const auto& [id, entry] : timers) {
        if (!next || entry.deadline < *next)
            next = entry.deadline;
    }
    return next;
}
