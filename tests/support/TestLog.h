// The calling thread's log as tests see it. A thread keeps its first log until it ends, so each
// thread opens one once, in a folder that lasts until the process ends, and each TestLog reads
// only what was written after it was made: tests then pass alone and in one process.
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
        // Per thread: a worker's entry ends with it, and the next worker needs a log of its own.
        thread_local bool opened = false;
        if (!opened) {
            OpenThreadLog("Test", folder.Path() + "/");
            opened = true;
        }
        return ReadFileBytes(GetThreadLogPath());
    }

    std::size_t start_;
};

} // namespace testing_support
