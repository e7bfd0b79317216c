#include "foundation/LocalLog.h"

#include <ctime>

#include "foundation/Log.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"

LocalLog::LocalLog() : clock_([] { return static_cast<int64_t>(std::time(nullptr)); }) {}

LocalLog::LocalLog(std::function<int64_t()> clock) : clock_(std::move(clock)) {}

void LocalLog::Log(const std::string& text) {
    ScopedLock lock(logLock_);
    // A flood logs many lines within one second: its stamp is formatted once.
    const int64_t now = clock_();
    if (now != stampTime_ || stamp_.empty()) {
        stampTime_ = now;
        stamp_ = FormatTime("%H:%M:%S", now) + " - ";
    }
    // The line that leaves the held ones lends its buffer: a flood allocates no line of its own.
    std::string line;
    if (lines_.size() >= HeldLines) {
        line = std::move(lines_.front());
        lines_.pop_front();
    }
    line.assign(stamp_);
    line += text;
    changeCount_.fetch_add(1, std::memory_order_relaxed);
    if (!path_.empty() && pending_.empty() && !startFile_) {
        // Nothing waits before it: the line goes to the writer at once, through a buffer that
        // this log keeps.
        entry_.assign(line);
        entry_ += "\r\n";
        QueueLogText(path_, entry_, MaximumPendingLines, false);
    } else if (!path_.empty()) {
        pending_.push_back(line);
        if (pending_.size() > MaximumPendingLines)
            pending_.pop_front();
    }
    lines_.push_back(std::move(line));
    if (lines_.size() > HeldLines)
        lines_.pop_front();
    SaveToFile();
}

std::string LocalLog::GetText() {
    ScopedLock lock(logLock_);
    std::string text;
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line) {
        text += *line;
        text += '\n';
    }
    return text;
}

void LocalLog::SaveToFile() {
    ScopedLock lock(logLock_);
    if (path_.empty() || pending_.empty())
        return;
    // The process's writer appends them, keeping whatever else was added to the file; while the
    // file cannot be written it keeps the newest lines for the next success.
    bool startFile = startFile_;
    for (const auto& line : pending_) {
        QueueLogText(path_, line + "\r\n", MaximumPendingLines, startFile);
        startFile = false;
    }
    pending_.clear();
    startFile_ = false;
}

void LocalLog::SetLogPath(const std::string& path) {
    ScopedLock lock(logLock_);
    path_ = path;
    startFile_ = !path_.empty();
    pending_.clear();
    if (startFile_)
        pending_.assign(lines_.begin(), lines_.end());
}

std::string LocalLog::GetLogPath() {
    ScopedLock lock(logLock_);
    return path_;
}

size_t LocalLog::GetHeldLineCount() {
    ScopedLock lock(logLock_);
    return lines_.size() + pending_.size();
}

std::string LocalLogPathBesideThreadLog(const std::string& suffix) {
    const std::string threadLog = GetThreadLogPath();
    if (!threadLog.empty())
        return threadLog + suffix;
    if (WorkingDirectory.empty())
        return suffix;
    return WorkingDirectory + "/" + suffix;
}
