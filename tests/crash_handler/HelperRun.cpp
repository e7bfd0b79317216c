/*
 * Starts the helper as a child process in the given folder, drains its standard output through a
 * pipe, then collects its wait status and the standard error it left in a file.
 */
#include "HelperRun.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"

HelperResult RunCrashHelper(const std::string& mode, const std::string& folder) {
    HelperResult result;
    const std::string errorsPath = folder + "/helper-stderr.txt";
    int output[2];
    if (::pipe(output) != 0)
        return result;
    pid_t pid = ::fork();
    if (pid == 0) {
        // Exit codes 99 and 98 tell a failed set-up and a failed exec from the helper's own
        // endings.
        int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errors < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(99);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(errors, STDERR_FILENO);
        ::close(output[0]);
        ::execl(CRASH_HELPER, CRASH_HELPER, mode.c_str(), static_cast<char*>(nullptr));
        ::_exit(98);
    }
    ::close(output[1]);
    char buffer[4096];
    // Read to the end before waiting: a child blocked on a full pipe would never exit.
    for (;;) {
        ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(got));
    }
    ::close(output[0]);
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    result.errors = testing_support::ReadFileBytes(errorsPath);
    return result;
}
