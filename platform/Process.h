// Starting another program with an argument vector (never through a shell), reading what it
// prints, waiting for it with a bound and ending it by its process id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
  public:
    ChildProcess() = default;
    // Ends a child that still runs (by its id) and reaps it, so no process outlives its owner.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // arguments[0] is looked up on PATH. With captureOutput the child's standard output is a
    // pipe read by ReadOutputLine; otherwise it shares ours. Standard input is /dev/null.
    // False when the program cannot be started (nothing runs then).
    bool Start(const std::vector<std::string>& arguments, bool captureOutput);

    // Options for the next Start: the child's standard error to /dev/null (else it shares ours),
    // and a cap on a captured line: a longer line is dropped whole and counted (0: no cap).
    void SetErrorsToNull(bool toNull) { errorsToNull_ = toNull; }
    void SetLineCap(size_t bytes) { lineCap_ = bytes; }
    int32_t DroppedLines() const { return droppedLines_; }
    // True once the child's output has ended (it closed its end).
    bool OutputEnded() const { return output_ < 0; }

    // The next line of captured output without its line end; false at the end of the output or
    // when nothing complete arrives within the time-out.
    bool ReadOutputLine(std::string& line, int32_t timeoutMs);
    // What was read after the last complete line (a last line without a line end, once
    // ReadOutputLine has met the end of the output).
    const std::string& PendingOutput() const { return pending_; }

    // Waits up to the time-out for the child to end; true with its exit status (128 + signal
    // number when a signal ended it) when it did.
    bool Wait(int32_t timeoutMs, int& exitStatus);

    // SIGKILL to the child's id, then reaps it. Does nothing once the child has been reaped.
    void Kill();

    bool IsRunning() const { return pid_ > 0; }
    pid_t Id() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string pending_;
    bool errorsToNull_ = false;
    size_t lineCap_ = 0;
    bool dropping_ = false; // inside an over-long line
    int32_t droppedLines_ = 0;
};
