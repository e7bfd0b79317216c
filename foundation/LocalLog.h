// A per-object log: lines kept in memory for display and mirrored into a file of the
// object's own. The navigation session, connection and scene set derive from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Locks.h"

class LocalLog {
  public:
    LocalLog();
    // Test hook: the C time used for the "%H:%M:%S" stamps.
    explicit LocalLog(std::function<int64_t()> clock);

    // Appends "HH:MM:SS - text", raises the change count and mirrors it into the file.
    void Log(const std::string& text);
    // The newest 128 lines, newest first, each followed by "\n".
    std::string GetText();
    // Rewrites the mirror file from all lines (CR LF after each).
    void SaveToFile();

    // Empty means in memory only.
    void SetLogPath(const std::string& path);
    std::string GetLogPath();
    int32_t GetChangeCount() const { return changeCount_.load(std::memory_order_relaxed); }

  protected:
    CriticalSection logLock_;

  private:
    bool AppendLastLine();

    std::function<int64_t()> clock_;
    std::vector<std::string> lines_;
    std::string path_;
    bool fileInStep_ = false; // the file holds every line but the newest
    std::atomic<int32_t> changeCount_{0};
};
