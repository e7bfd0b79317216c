/*
 * Runs one child program at a time from an argument vector and cuts its piped output into lines.
 * Start spawns the child and keeps its process id and the read end of the pipe; ReadOutputLine
 * gathers bytes in pending_ and takes lines from there; Wait or Kill reaps the child and sets pid_
 * back to -1, after which Start accepts again. The pipe is tracked apart from the process, so
 * output can still be read after the child has been reaped.
 */
#include "platform/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// An exit code is passed on unchanged and a fatal signal becomes 128 plus its number, so SIGKILL
// (9) gives 137. Other states give -1.
int StatusToExit(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

ChildProcess::~ChildProcess() {
    Kill();
    if (output_ >= 0)
        ::close(output_);
}

bool ChildProcess::Start(const std::vector<std::string>& arguments, bool captureOutput) {
    if (pid_ > 0 || arguments.empty())
        return false;
    int pipeEnds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the spawned program; the dup2 action below gives it a
    // copy on standard output without that flag.
    if (captureOutput && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (errorsToNull_)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (captureOutput)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);

    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int result = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end has to go, or the read end would not report the end of the output
    // when the child exits.
    if (captureOutput)
        ::close(pipeEnds[1]);
    if (result != 0) {
        if (captureOutput)
            ::close(pipeEnds[0]);
        return false;
    }
    pid_ = pid;
    output_ = captureOutput ? pipeEnds[0] : -1;
    pending_.clear();
    dropping_ = false;
    droppedLines_ = 0;
    return true;
}

bool ChildProcess::ReadOutputLine(std::string& line, int32_t timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Buffered text is searched before the deadline is looked at, so a time-out of 0 still
        // returns a line that has already been read.
        size_t end = pending_.find('\n');
        if (end != std::string::npos && dropping_) {
            pending_.erase(0, end + 1); // the rest of an over-long line
            dropping_ = false;
            ++droppedLines_;
            continue;
        }
        if (end != std::string::npos && (lineCap_ == 0 || end <= lineCap_)) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        // With a cap of 10, a 12-byte line whose line end is in the buffer is erased at once. 11
        // bytes without a line end are cleared, and dropping_ makes the next passes discard up to
        // the line end, so the line counts once.
        if (lineCap_ != 0 && (end != std::string::npos || pending_.size() > lineCap_)) {
            // Keeps memory bounded whatever the child prints.
            if (end != std::string::npos) {
                pending_.erase(0, end + 1);
                ++droppedLines_;
            } else {
                pending_.clear();
                dropping_ = true;
            }
            continue;
        }
        if (output_ < 0)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry{output_, POLLIN, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[4096];
        ssize_t count = ::read(output_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // End of output and read errors both close the pipe, and the next pass then returns false.
        // What is left of an over-long line is counted and cleared here, so PendingOutput does not
        // show it as a last line.
        if (count <= 0) {
            ::close(output_);
            output_ = -1;
            if (dropping_) {
                pending_.clear();
                dropping_ = false;
                ++droppedLines_;
            }
            continue; // a last line without a line end is not a line
        }
        pending_.append(buffer, static_cast<size_t>(count));
    }
}

bool ChildProcess::Wait(int32_t timeoutMs, int& exitStatus) {
    if (pid_ <= 0)
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // The child is checked before the deadline, so a time-out of 0 makes a single check
        // without sleeping.
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            exitStatus = StatusToExit(status);
            return true;
        }
        if (done < 0 && errno != EINTR) {
            pid_ = -1;
            return false;
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ChildProcess::Kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}
