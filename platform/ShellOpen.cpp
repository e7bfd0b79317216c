/*
 * Checks a web address and hands it to xdg-open, through a replaceable launcher or, when none is
 * installed, through SpawnDetached. ShellOpen lets nothing reach a launcher that IsWebAddress has
 * refused. The installed launcher is shared state behind LauncherLock, while each started opener
 * gets a background thread that reaps it.
 */
#include "platform/ShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <mutex>
#include <thread>

#include "foundation/Log.h"

extern char** environ;

namespace {

std::mutex& LauncherLock() {
    static std::mutex lock;
    return lock;
}

ShellLauncher& InstalledLauncher() {
    static ShellLauncher launcher;
    return launcher;
}

// Just the text is lowered, so the prefix must be given in lower case. The cast matters because
// tolower is undefined for negative char values.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// posix_spawnp, then a detached waiter that only reaps: the opener may hand the address to a
// browser that runs for hours, and nothing here waits for it.
bool SpawnDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return false;
    // The pointers borrow from arguments, which outlives the spawn call; the list must end with a
    // null pointer.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0 || pid <= 0)
        return false;
    // Without a wait the ended opener would stay behind as a zombie. The thread captures the id by
    // value because this function returns before it finishes.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace

bool IsWebAddress(const std::string& address) {
    const bool web = StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
    if (!web)
        return false;
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        // Refuses space, tab, line breaks and the other ASCII control characters; bytes from 0x80
        // up pass.
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

int ShellOpen(const std::string& address) {
    if (!IsWebAddress(address)) {
        // The refused text itself may carry line breaks; it stays out of the log.
        Log("ShellOpen: refused an address that is not http or https");
        return 0;
    }
    ShellLauncher launcher;
    {
        // The launcher is copied under the lock and called after its release, so a slow launcher
        // does not block SetShellLauncher and may even call it.
        std::lock_guard<std::mutex> lock(LauncherLock());
        launcher = InstalledLauncher();
    }
    const std::vector<std::string> arguments{"xdg-open", address};
    const bool started = launcher ? launcher(arguments) : SpawnDetached(arguments);
    if (!started) {
        Log("ShellOpen: xdg-open could not be started");
        return 0;
    }
    // This says that the opener was started, not that a page was shown; its exit status is
    // discarded.
    return 33;
}

void SetShellLauncher(ShellLauncher launcher) {
    std::lock_guard<std::mutex> lock(LauncherLock());
    InstalledLauncher() = std::move(launcher);
}
