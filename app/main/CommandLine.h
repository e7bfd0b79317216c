// The command line: declared, parsed and applied with DCMTK's OFCommandLine.
#pragma once

#include <optional>

// Takes the executable's path into ExecutablePath ("Executable: "), parses argv from entry 1
// (no "@file" command files) and applies the options only when the whole line parsed; a
// parse error is logged as "Command Line Error: ". "--debug" and "--help" act whatever the
// result. Returns the exit code when the process must end now ("--help": 0, help printed).
std::optional<int> ParseOptions(int argc, char** argv);
