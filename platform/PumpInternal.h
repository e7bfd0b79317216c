// Seams between the message pump, the event translation and the timers.
#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <deque>
#include <optional>

#include "platform/WindowMessages.h"

using PumpClock = std::chrono::steady_clock;

// Appends the records of one SDL event and updates the live key and button state.
void TranslateEvent(const SDL_Event& event, std::deque<WindowMessage>& out);
// Resets what the translation remembers between events (pointer, wheel remainder).
void ResetEventTranslation();

// The record of the first due timer, re-armed one interval from now.
bool TakeDueTimer(PumpClock::time_point now, WindowMessage& message);
std::optional<PumpClock::time_point> NextTimerDeadline();
