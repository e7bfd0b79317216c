/*
 * Decides from environment variables and the emulation switch whether the session counts as remote
 * or thin, and keeps the answers for later calls.
 */
#include "platform/Session.h"

#include "foundation/ProgramSwitches.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

bool ReadRemoteSessionFromEnvironment() {
    // A non-empty value overrides the variables below: "0" gives false even inside an SSH session,
    // and another text such as "no" gives true.
    if (const char* value = std::getenv("OCULENT_REMOTE_SESSION"); value && *value)
        return std::strcmp(value, "0") != 0;
    for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "XRDP_SESSION"}) {
        if (const char* value = std::getenv(name); value && *value)
            return true;
    }
    return false;
}

bool IsRemoteSession() {
    static const bool remote = ReadRemoteSessionFromEnvironment();
    return remote;
}

namespace {

// -1 unknown, else 0 or 1.
std::atomic<int> thinClient{-1};

} // namespace

bool IsThinClient() {
    int known = thinClient.load();
    if (known < 0) {
        known = (ThinClientEmulation || IsRemoteSession()) ? 1 : 0;
        thinClient.store(known);
    }
    return known == 1;
}

// IsRemoteSession keeps its own first answer, so after this call a changed environment still has
// no effect on IsThinClient.
void ResetThinClientCache() {
    thinClient.store(-1);
}
