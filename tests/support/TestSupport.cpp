/*
 * Gives tests surroundings they can change freely: temporary folders, files, the working
 * directory, environment variables, a compiled locale and pinned driver modules. The scoped
 * classes make their change in the constructor and undo it in the destructor. The working
 * directory and the environment belong to the whole process, so nested scopes must end in reverse
 * order to restore the first state. The file helpers flush the logs before they touch the disk.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/LogWriter.h"

namespace testing_support {

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/oculent-test-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer with its
    // own terminator. An empty TMPDIR counts as unset.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
        // The path stays empty, which tells the destructor that there is nothing to remove.
        return;
    }
    path_ = buffer.data();
}

TempFolder::~TempFolder() {
    if (path_.empty())
        return;
    std::error_code ignored;
    // Tests may leave folders without permissions behind; give them back first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so links are excluded: changing permissions through one
        // would alter a folder outside this tree. The iterator enters a folder only when it is
        // incremented, by which time the folder is readable again.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    // The loop visits only what lies below the folder, so the folder itself needs its own step.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    FlushLogs(); // a file changed behind a log's back is changed after what was logged before
    std::filesystem::path p(path);
    std::error_code ignored;
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // This also catches a failed open, which leaves the stream in a failed state.
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFileBytes(const std::string& path) {
    FlushLogs(); // whatever was logged before is in its file
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool PathExists(const std::string& path) {
    FlushLogs();
    std::error_code ignored;
    // The link itself is examined, not its target, so a dangling symbolic link exists here.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& path) {
    std::error_code ignored;
    // If the current directory cannot be read, this stays empty and the destructor leaves the
    // directory as it is.
    previous_ = std::filesystem::current_path(ignored).string();
    if (chdir(path.c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << path;
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    if (!previous_.empty() && chdir(previous_.c_str()) != 0)
        ADD_FAILURE() << "cannot return to " << previous_;
}

ScopedEnvironment::ScopedEnvironment(const std::string& name, const char* value) : name_(name) {
    // The old value is copied before the change, because setenv may invalidate the pointer that
    // getenv returned. The flag tells a variable that was set but empty from one that was missing,
    // so the first is restored as empty and the second is removed.
    if (const char* old = std::getenv(name.c_str())) {
        had_ = true;
        previous_ = old;
    }
    if (value)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    if (had_)
        setenv(name_.c_str(), previous_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

std::vector<std::string> FilesBelow(const std::string& folder) {
    FlushLogs();
    std::vector<std::string> files;
    // Without an error code argument, this throws when the folder cannot be opened.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting lets tests compare the list directly.
    std::sort(files.begin(), files.end());
    return files;
}

std::string RandomBytes(std::size_t count, std::uint32_t seed) {
    // The standard fixes this generator's output, so a seed gives the same bytes with every
    // library, and a shorter string is the beginning of a longer one from the same seed.
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::vector<std::string> KeepGLDriverModulesLoaded() {
    std::vector<std::string> loaded;
    // The callback must be a plain function pointer, so the lambda captures nothing and gets the
    // list through the data argument. Returning 0 continues the walk; any other value would end
    // it.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &loaded);
    static const char* const driverParts[] = {"_dri.so", "libgallium", "libGLX_mesa", "libglapi", "libLLVM"};
    std::vector<std::string> pinned;
    for (const std::string& path : loaded) {
        // Only the file name is matched, so a folder name cannot select a module:
        // /usr/lib/dri/swrast_dri.so is tested as swrast_dri.so. Without a slash, rfind gives
        // npos, and adding 1 wraps to 0, which keeps the whole string.
        const std::string name = path.substr(path.rfind('/') + 1);
        bool driver = false;
        for (const char* part : driverParts)
            driver = driver || name.find(part) != std::string::npos;
        // RTLD_NOLOAD only takes a further reference to the loaded module; NODELETE keeps it.
        if (driver && dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr)
            pinned.push_back(path);
    }
    return pinned;
}

int MakeGermanLocale(const std::string& folder, const std::string& charmap) {
    std::vector<std::string> arguments = {"localedef", "-i", "de_DE", "-f", charmap, folder + "/de_DE." + charmap};
    // These pointers lead into the strings of arguments, which must stay unchanged until the child
    // has been started. The list ends with a null pointer, as the spawn call requires.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "localedef", nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    int status = 0;
    // A child ended by a signal has no exit status and counts as failed.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    // localedef warns with exit 1 and still writes the locale; 127 means it never ran.
    return WEXITSTATUS(status) == 127 ? -1 : 1;
}

} // namespace testing_support
