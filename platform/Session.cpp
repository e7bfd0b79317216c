#include "platform/Session.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

bool ReadRemoteSessionFromEnvironment() {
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
