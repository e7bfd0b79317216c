/*
 * Starts a program with posix_spawnp, gathers its output through a pipe if asked, and waits for
 * it. Both output streams share the one pipe, so their text arrives interleaved. The pipe is
 * drained before waitpid, because a child blocked on a full pipe would never exit.
 */
#include "tools/dicom_fixtures/RunProgram.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dicom_fixtures {

int RunProgram(const std::vector<std::string>& arguments, std::string* output) {
    if (arguments.empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The argument array must end with a null pointer.
    argv.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    // Close-on-exec drops the original ends in the child, while the copies made by dup2 stay open.
    if (output && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        // While the parent holds a write end, read never reports end of file.
        close(pipeEnds[1]);
        if (spawned == 0) {
            char buffer[65536];
            for (;;) {
                const ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
                if (got > 0)
                    output->append(buffer, static_cast<size_t>(got));
                else if (got == 0 || errno != EINTR)
                    break;
            }
        }
        close(pipeEnds[0]);
    }
    if (spawned != 0)
        return -1;
    int status = 0;
    // A signal may interrupt the wait, which then starts again.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace dicom_fixtures
