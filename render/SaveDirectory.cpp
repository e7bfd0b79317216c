/*
 * Keeps one process-wide string behind a lock; both are function-local statics built on first use,
 * so even calls during static initialisation find them ready.
 */
#include "render/SaveDirectory.h"

#include "foundation/Locks.h"

namespace {

CriticalSection& SaveDirectoryLock() {
    static CriticalSection lock;
    return lock;
}

std::string& SaveDirectoryText() {
    static std::string folder;
    return folder;
}

} // namespace

void SetSaveDirectory(const std::string& folder) {
    ScopedLock lock(SaveDirectoryLock());
    SaveDirectoryText() = folder;
}

std::string GetSaveDirectory() {
    ScopedLock lock(SaveDirectoryLock());
    return SaveDirectoryText();
}
