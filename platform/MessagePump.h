// The window's message queue: SDL events translated into window message records, timer
// records, and one WM_CLOSE for a termination signal. Taken on the main thread.
#pragma once

#include <cstdint>

#include "platform/WindowMessages.h"

// Takes the next record without blocking; false when there is none.
bool PeekWindowMessage(WindowMessage& message);
// Blocks at most timeoutMs (negative: without limit) for the next record; false on time-out.
// Waits in slices of at most 100 ms so a termination signal is seen soon.
bool WaitWindowMessage(WindowMessage& message, int32_t timeoutMs);
// Appends a record behind the queued ones; any thread.
void PostWindowMessage(const WindowMessage& message);
// Any thread: the WaitWindowMessage in progress, else the next one, returns false at once (the
// main loop then judges whether a frame is due). Wakes coalesce: many before a wait end one.
void WakeWindowMessageWait();
// Drops every queued record, a pending termination request and a pending wake.
void ClearWindowMessages();

// SIGTERM, SIGINT and SIGHUP only ask the main loop to end: the pump turns them into one
// WM_CLOSE. Idempotent.
void InstallTerminationSignalHandlers();
