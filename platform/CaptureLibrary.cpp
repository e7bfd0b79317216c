/*
 * Finds the capture card library file, opens it and fills the table of function pointers through
 * which the card is called. LoadCaptureLibrary takes the path from CaptureLibraryPath, reuses the
 * module already open under that path or opens a new one, and replaces the shared table only once
 * ResolveCaptureEntryPoints has found every name. libraryMutex keeps two loads from running at
 * once. Until a load succeeds, the table's pointers are null.
 */
#include "platform/CaptureLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "foundation/Log.h"

namespace {

// Holds every name of the list, called or not, so a library lacking even an uncalled one is
// refused.
const char* const EntryPointNames[] = {
#define CAPTURE_ENTRY_POINT(name, called) #name,
#include "platform/CaptureEntryPoints.inc"
#undef CAPTURE_ENTRY_POINT
};
static_assert(sizeof(EntryPointNames) / sizeof(EntryPointNames[0]) == CaptureEntryPointCount);

std::mutex libraryMutex;
CaptureEntryTable loadedTable;
// Modules already open by path: a module is never closed once resolved, since a card thread
// of it may still be winding down.
std::map<std::string, void*>& LoadedModules() {
    static std::map<std::string, void*> modules;
    return modules;
}

std::string ExecutableFolder() {
    char path[PATH_MAX] = {};
    // readlink writes no terminating zero; the text is built from the length it returns.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    std::string text(path, static_cast<size_t>(length));
    const size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

} // namespace

std::string CaptureLibraryPath() {
    if (const char* chosen = std::getenv("OCULENT_CAPTURE_LIBRARY"); chosen && *chosen)
        return chosen;
    return ExecutableFolder() + "/librgbx.so";
}

bool ResolveCaptureEntryPoints(void* module, CaptureEntryTable& table) {
    // Filled aside and copied at the end, so a missing name leaves the caller's table as it was.
    CaptureEntryTable resolved;
    for (const char* name : EntryPointNames) {
        if (!dlsym(module, name)) {
            Log(std::string("Capture library lacks ") + name);
            return false;
        }
    }
// A name marked 1 becomes a typed assignment; one marked 0 expands to nothing, as its presence was
// already checked above.
#define CAPTURE_ASSIGN_1(name) resolved.name = reinterpret_cast<decltype(&::name)>(dlsym(module, #name));
#define CAPTURE_ASSIGN_0(name)
#define CAPTURE_ENTRY_POINT(name, called) CAPTURE_ASSIGN_##called(name)
#include "platform/CaptureEntryPoints.inc"
#undef CAPTURE_ENTRY_POINT
#undef CAPTURE_ASSIGN_0
#undef CAPTURE_ASSIGN_1
    table = resolved;
    return true;
}

uint32_t LoadCaptureLibrary() {
    const std::string path = CaptureLibraryPath();
    std::lock_guard<std::mutex> guard(libraryMutex);
    if (auto found = LoadedModules().find(path); found != LoadedModules().end())
        return ResolveCaptureEntryPoints(found->second, loadedTable) ? 0 : RGBERROR_MISSING_ENTRY_POINT;
    // For a name without a slash, dlopen would search the library path.
    if (path.empty() || path.front() != '/') {
        Log("Capture library path is not absolute: " + path);
        return RGBERROR_LIBRARY_NOT_LOADED;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* error = dlerror();
        Log(std::string("Capture library did not load: ") + (error ? error : path.c_str()));
        return RGBERROR_LIBRARY_NOT_LOADED;
    }
    CaptureEntryTable table;
    if (!ResolveCaptureEntryPoints(module, table)) {
        dlclose(module);
        return RGBERROR_MISSING_ENTRY_POINT;
    }
    LoadedModules()[path] = module;
    loadedTable = table;
    return 0;
}

const CaptureEntryTable& CaptureCardTable() {
    return loadedTable;
}
