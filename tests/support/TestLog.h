// The calling thread's log as tests see it. The process keeps a thread's first log for good,
// so the log is opened once, in a folder that lasts until the process ends, and each TestLog
// reads only what was written after it was made: tests then pass alone and in one process.
#pragma once

#include <string>

#include "TestSupport.h"
#include "foundation/Log.h"

namespace testing_support {

class TestLog {
  public:
    TestLog() : start_(Contents().size()) {}

    // Everything logged since this object was made.
    std::string Text() const {
        const std::string all = Contents();
        return start_ <= all.size() ? all.substr(start_) : all;
    }

  private:
    static std::string Contents() {
        static TempFolder folder;
        static const bool opened = (OpenThreadLog("Test", folder.Path() + "/"), true);
        (void)opened;
        return ReadFileBytes(GetThreadLogPath());
    }

    std::size_t start_;
};

} // namespace testing_support
