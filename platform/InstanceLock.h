// One running program per user: an exclusive flock on a lock file in the user's runtime
// folder, held (the file kept open) for the life of the process.
#pragma once

#include <string>

enum class InstanceLockResult {
    Acquired,
    // Another process of this user holds the lock.
    Busy,
    // The lock file could not be opened or locked; the program goes on without the guard.
    Unavailable,
};

// OCULENT_INSTANCE_LOCK when set, else "$XDG_RUNTIME_DIR/Korvane Oculent.lock", else
// "Korvane Oculent-<uid>.lock" in the temporary folder.
std::string InstanceLockPath();
// Opens (O_NOFOLLOW, 0600; a file of another user is refused) and locks without waiting. The
// descriptor of an acquired lock stays open until the process ends. Logs why when Unavailable.
InstanceLockResult AcquireInstanceLock(const std::string& path);
