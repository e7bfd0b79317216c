/*
 * Picks a lock file path and takes an exclusive, non-blocking flock on it, so that a second
 * process using the same path learns that the first is running. The kernel drops the lock when the
 * process ends, even by a crash, so a leftover file does no harm.
 */
#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Log.h"

std::string InstanceLockPath() {
    if (const char* path = std::getenv("OCULENT_INSTANCE_LOCK"); path && *path)
        return path;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/Korvane Oculent.lock";
    // The error_code form reports a missing temporary folder without throwing. That folder is
    // shared between users, hence the user id in the file name.
    std::error_code error;
    std::string folder = std::filesystem::temp_directory_path(error).string();
    if (error || folder.empty())
        folder = "/tmp";
    return folder + "/Korvane Oculent-" + std::to_string(getuid()) + ".lock";
}

InstanceLockResult AcquireInstanceLock(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of programs started by exec, which would otherwise hold
    // the lock after this process ends.
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        Log("Instance lock " + path + " unavailable: " + std::strerror(errno));
        return InstanceLockResult::Unavailable;
    }
    struct stat status {};
    // A lock file another user planted in a shared folder must not decide whether we run.
    if (fstat(descriptor, &status) != 0 || status.st_uid != getuid() || !S_ISREG(status.st_mode)) {
        Log("Instance lock " + path + " refused: not a file of this user");
        close(descriptor);
        return InstanceLockResult::Unavailable;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        close(descriptor);
        if (error == EWOULDBLOCK)
            return InstanceLockResult::Busy;
        Log("Instance lock " + path + " unavailable: " + std::strerror(error));
        return InstanceLockResult::Unavailable;
    }
    // Kept open on purpose: closing would release the lock.
    return InstanceLockResult::Acquired;
}
