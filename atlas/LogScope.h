// A named log phase held for a scope: LogEnter on construction, LogLeave however the scope ends.
#pragma once

#include <string>
#include <utility>

#include "foundation/Log.h"

struct LogScope {
    std::string name;
    explicit LogScope(std::string text) : name(std::move(text)) { LogEnter(name); }
    ~LogScope() { LogLeave(name); }
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;
};
