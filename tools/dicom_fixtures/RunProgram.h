// Runs a DCMTK command-line tool (or any program on PATH) with an argument vector, never
// through a shell, and waits for it.
#pragma once

#include <string>
#include <vector>

namespace dicom_fixtures {

// The program's exit status; -1 when it could not be started or was ended by a signal.
// Standard output and error are collected into output when given, else discarded.
int RunProgram(const std::vector<std::string>& arguments, std::string* output = nullptr);

} // namespace dicom_fixtures
