// The log lines a test causes: the calling thread gets a process log in a temporary folder that
// lives until the process ends (threads without a log of their own write there too), and a
// capture reads what was appended to it since the capture was made.
#pragma once

#include <memory>
#include <string>

#include "TestSupport.h"
#include "foundation/Log.h"

namespace testing_support {

class LogCapture {
  public:
    LogCapture() : path_(EnsureProcessLog()), start_(ReadFileBytes(path_).size()) {}

    std::string Text() const {
        std::string all = ReadFileBytes(path_);
        return all.size() > start_ ? all.substr(start_) : std::string();
    }
    int Count(const std::string& needle) const {
        std::string text = Text();
        int count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
            ++count;
        return count;
    }
    bool Contains(const std::string& needle) const { return Text().find(needle) != std::string::npos; }
    int LineCount() const { return Count("\n"); }

  private:
    static std::string EnsureProcessLog() {
        static std::unique_ptr<TempFolder> folder;
        if (GetThreadLogPath().empty()) {
            if (!folder)
                folder = std::make_unique<TempFolder>();
            OpenThreadLog("Test", folder->Path() + "/");
        }
        return GetThreadLogPath();
    }

    std::string path_;
    size_t start_;
};

} // namespace testing_support
