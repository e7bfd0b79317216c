// Facts about the session the program runs in.
#pragma once

// A remote session draws over the network: OCULENT_REMOTE_SESSION (0 or 1) when set, else
// an SSH or remote-desktop environment (SSH_CONNECTION, SSH_CLIENT, XRDP_SESSION). Asked
// once per process.
bool IsRemoteSession();
// The answer from the environment as it is now (IsRemoteSession caches this).
bool ReadRemoteSessionFromEnvironment();
// Thin-client mode: ThinClientEmulation ("-E") or a remote session; cached after the first ask.
bool IsThinClient();
// Forgets the cached answer (tests that change the emulation switch).
void ResetThinClientCache();
