#include "platform/GLDriverPreload.h"

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::once_flag started;
std::mutex mutex;
std::condition_variable finished;
bool running = false;
std::vector<void*> handles;

// Where Mesa looks for its DRI driver: LIBGL_DRIVERS_PATH's first folder, else "dri" beside its
// GLX library. Every Mesa driver there is the one shared file, so the software one stands for all.
std::string DriverPath(void* vendor) {
    if (const char* folders = std::getenv("LIBGL_DRIVERS_PATH"); folders && *folders) {
        const std::string list(folders);
        return list.substr(0, list.find(':')) + "/swrast_dri.so";
    }
    char origin[PATH_MAX] = {};
    if (dlinfo(vendor, RTLD_DI_ORIGIN, origin) != 0)
        return {};
    return std::string(origin) + "/dri/swrast_dri.so";
}

// The flags are those of the loads that follow (SDL's, GLVND's, Mesa's), so those find the
// libraries ready, plus RTLD_NODELETE: the libraries stay mapped to the process's end even when
// the video's own references go, so the leak check at exit can still name the process-lifetime
// blocks they keep (an unloaded library's blocks show up as an unknown module's leak).
std::vector<void*> LoadAhead() {
    std::vector<void*> loaded;
    if (void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
        loaded.push_back(gl);
    void* vendor = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!vendor)
        return loaded;
    loaded.push_back(vendor);
    const std::string driver = DriverPath(vendor);
    if (!driver.empty()) {
        if (void* dri = dlopen(driver.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE))
            loaded.push_back(dri);
    }
    return loaded;
}

// exit() runs the exiting thread's thread_local destructors before any atexit handler: waiting
// here keeps the driver's static destructors from running while the loads still construct them.
struct LoadsAwaitedAtExit {
    ~LoadsAwaitedAtExit() {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [] { return !running; });
    }
};

} // namespace

void StartGLDriverPreload() {
    std::call_once(started, [] {
        thread_local LoadsAwaitedAtExit awaited;
        static_cast<void>(awaited);
        // The loads take tens of milliseconds: most of it binding LLVM's symbols through the
        // program's many libraries.
        {
            const std::lock_guard<std::mutex> lock(mutex);
            running = true;
        }
        // Detached: an exit waits for it through the thread_local above, not by joining it.
        std::thread([] {
            std::vector<void*> loaded = LoadAhead();
            const std::lock_guard<std::mutex> lock(mutex);
            handles = std::move(loaded);
            running = false;
            finished.notify_all();
        }).detach();
    });
}

void KeepDBusLibraryLoaded() {
    static std::once_flag once;
    std::call_once(once, [] {
        // SDL loads D-Bus at its first subsystem's start and unloads it again when no session bus
        // answers (or at its end); D-Bus keeps blocks of its own for the process's lifetime.
        if (void* dbus = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
            dlclose(dbus);
    });
}

void FinishGLDriverPreload() {
    std::vector<void*> loaded;
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [] { return !running; });
        loaded.swap(handles);
    }
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        dlclose(*it);
}
