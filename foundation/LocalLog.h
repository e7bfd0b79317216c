// A per-object log: the newest lines kept in memory for display and mirrored into a file of the
// object's own. The navigation session, connection and scene set derive from it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "foundation/Locks.h"

class LocalLog {
  public:
    // Lines shown by GetText and held in memory.
    static constexpr size_t HeldLines = 128;
    // Lines kept for the file while it cannot be written; the oldest are dropped first.
    static constexpr size_t MaximumPendingLines = 1000;

    LocalLog();
    // Test hook: the C time used for the "%H:%M:%S" stamps.
    explicit LocalLog(std::function<int64_t()> clock);

    // Appends "HH:MM:SS - text", raises the change count and appends the line to the file.
    void Log(const std::string& text);
    // The newest 128 lines, newest first, each followed by "\n".
    std::string GetText();
    // Hands the lines not yet in the file (CR LF after each) to the process's log writer. The
    // first write after the path is set starts the file afresh with the lines still held.
    void SaveToFile();

    // Empty means in memory only.
    void SetLogPath(const std::string& path);
    std::string GetLogPath();
    int32_t GetChangeCount() const { return changeCount_.load(std::memory_order_relaxed); }
    // Lines in memory: the shown ones and those still waiting for the file.
    size_t GetHeldLineCount();

  protected:
    CriticalSection logLock_;

  private:
    std::function<int64_t()> clock_;
    // The "HH:MM:SS - " prefix of the second stampTime_ (under the log's lock).
    int64_t stampTime_ = 0;
    std::string stamp_;
    std::string entry_;               // the line with its CR LF, as handed to the writer
    std::deque<std::string> lines_;   // the newest HeldLines lines, oldest first
    std::deque<std::string> pending_; // lines not yet handed to the writer, oldest first
    std::string path_;
    bool startFile_ = false; // the next write empties the file first
    std::atomic<int32_t> changeCount_{0};
};

// The file of an object's own log: the calling thread's log path followed by the suffix, else
// the bare suffix in the program folder (in the working directory when that is not known).
std::string LocalLogPathBesideThreadLog(const std::string& suffix);
