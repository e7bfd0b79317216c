#include "foundation/LocalLog.h"

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"

namespace {

constexpr size_t ShownLines = 128;

bool WriteAll(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes, int flags) {
    int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes);
    return ::close(fd) == 0 && ok;
}

} // namespace

LocalLog::LocalLog() : clock_([] { return static_cast<int64_t>(std::time(nullptr)); }) {}

LocalLog::LocalLog(std::function<int64_t()> clock) : clock_(std::move(clock)) {}

void LocalLog::Log(const std::string& text) {
    ScopedLock lock(logLock_);
    lines_.push_back(FormatTime("%H:%M:%S", clock_()) + " - " + text);
    changeCount_.fetch_add(1, std::memory_order_relaxed);
    if (path_.empty())
        return;
    // Appending the new line gives the same file as rewriting all lines, as long as the file
    // already held every earlier line; otherwise rewrite it whole.
    if (!fileInStep_ || !AppendLastLine())
        SaveToFile();
}

bool LocalLog::AppendLastLine() {
    fileInStep_ = WriteFile(path_, lines_.back() + "\r\n", O_APPEND);
    return fileInStep_;
}

std::string LocalLog::GetText() {
    ScopedLock lock(logLock_);
    std::string text;
    size_t shown = 0;
    for (auto line = lines_.rbegin(); line != lines_.rend() && shown < ShownLines; ++line, ++shown) {
        text += *line;
        text += '\n';
    }
    return text;
}

void LocalLog::SaveToFile() {
    ScopedLock lock(logLock_);
    if (path_.empty())
        return;
    std::string bytes;
    for (const auto& line : lines_) {
        bytes += line;
        bytes += "\r\n";
    }
    fileInStep_ = WriteFile(path_, bytes, O_TRUNC);
}

void LocalLog::SetLogPath(const std::string& path) {
    ScopedLock lock(logLock_);
    path_ = path;
    fileInStep_ = false;
}

std::string LocalLog::GetLogPath() {
    ScopedLock lock(logLock_);
    return path_;
}
