/*
 * Gives each LogCapture the log's text from its own construction on: the first one opens the log
 * in a temporary folder, the constructor notes the file's size, and Text reads the file again and
 * drops that many bytes.
 */
#include "LogCapture.h"

#include <filesystem>
#include <memory>

#include "TestSupport.h"
#include "foundation/Log.h"

namespace {

// Removed at process exit with everything in it.
testing_support::TempFolder& LogFolder() {
    static testing_support::TempFolder folder;
    return folder;
}

std::string LogPath() {
    static const std::string path = [] {
        OpenThreadLog("RemoteTests", LogFolder().Path() + "/");
        return GetThreadLogPath();
    }();
    return path;
}

} // namespace

LogCapture::LogCapture() {
    start_ = testing_support::ReadFileBytes(LogPath()).size();
}

std::string LogCapture::Text() const {
    std::string all = testing_support::ReadFileBytes(LogPath());
    // The comparison also keeps substr from throwing if the log is shorter than it was at the
    // start.
    return all.size() > start_ ? all.substr(start_) : std::string();
}
