// The worker threads of the asynchronous file and folder dialogs. They are registered, never
// detached, so shutdown (and a dialog's destructor) can end their choosers and join them
// instead of leaving a thread calling back into destroyed objects.
#pragma once

#include <cstdint>
#include <functional>

class ChooserStop;

// Runs the job on a new registered thread, keyed by the dialog that owns it. Exceptions leaving
// the job are logged. Finished workers are joined by the next start.
void StartDialogWorker(const void* owner, std::function<void()> job);
// The stop of the dialog worker running on this thread, or null on any other thread.
ChooserStop* CurrentDialogStop();
// Asks every running dialog worker (or only the owner's, when given) to stop: its chooser ends
// and its callback is skipped. Waits up to the time-out (milliseconds, below 0 without limit)
// and joins those that ended; true when none is left. A worker never waits for itself.
bool StopDialogWorkers(int32_t timeoutMs, const void* owner = nullptr);
