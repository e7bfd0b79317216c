// Runs the crash helper in a folder and returns its raw wait status (so an exit with 128 + n
// is told from death by signal n) and what it wrote.
#pragma once

#include <string>

struct HelperResult {
    int status = -1;
    std::string output; // standard output, through a pipe
    std::string errors; // standard error
};

HelperResult RunCrashHelper(const std::string& mode, const std::string& folder);
