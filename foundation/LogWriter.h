// The process's one log writer: callers queue whole lines for a log file and return; a writer
// thread appends them in batches to files it keeps open with O_APPEND, each batch of a file in
// one write, so lines stay whole even when another process appends to the same file.
// Lines of one file are written in the order they were queued. The queue is bounded: a caller
// waits while it is full, and no line is dropped. Lines reach their files within about 20 ms
// (while lines keep coming the writer looks for them that often rather than being woken by each
// caller; after a quiet second a caller's first line wakes it), at FlushLogs, at a normal exit
// (the writer stops from atexit) and on a crash (the crash handler drains the queue before it
// writes its dump). A line queued when no writer runs (after it stopped, on the writer's own
// thread, after a crash drain) is appended directly.
// Lock order: the writer's queue lock is innermost; nothing is locked while it is held.
#pragma once

#include <cstddef>
#include <string>

// The writer thread's name (as /proc shows it), for tools that count a process's threads.
inline constexpr const char LogWriterThreadName[] = "log writer";

// Queues (copies) text (whole lines) for the file at path (as the log names it; resolved with NativePath).
// While the file cannot be written, the newest keptOnFailure lines are kept and appended at the
// next success; with 0 they are lost. startAfresh empties the file before this text is written.
void QueueLogText(const std::string& path, const std::string& text, size_t keptOnFailure = 0, bool startAfresh = false);

// Returns once every line queued before the call is in its file (or was given up as unwritable).
// Readers of log files that must see what was just logged call it first.
void FlushLogs();

// Writes what is queued, ends the writer thread and closes the files; later lines are written
// directly. Runs at exit; safe to call twice.
void StopLogWriter();

// For the crash handler: appends every queued line to its file without allocating, then sends
// later lines directly. Waits at most about a second for the writer's batch in progress.
void DrainLogsForCrash();

// Test hook: while held, the writer takes no batch, so lines stay queued.
void HoldLogWriterForTesting(bool hold);
