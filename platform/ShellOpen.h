// Opening a web address with the desktop's opener: the only place that starts it. Only "http"
// and "https" addresses are opened, as `xdg-open <address>` with an argument vector (no shell),
// not waited for; the child is reaped in the background and never killed.
#pragma once

#include <functional>
#include <string>
#include <vector>

// 33 when the opener was started (above 32, as the shell's success values), 0 when the address
// was refused (one log line) or the opener could not be started.
int ShellOpen(const std::string& address);

// Whether ShellOpen accepts the address: "http://" or "https://" (scheme in any case) and no
// control character or blank.
bool IsWebAddress(const std::string& address);

// Starts the argument vector; false when it could not be started. Tests install one that
// records the vector; an empty launcher restores the real one.
using ShellLauncher = std::function<bool(const std::vector<std::string>& arguments)>;
void SetShellLauncher(ShellLauncher launcher);
