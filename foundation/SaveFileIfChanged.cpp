#include "foundation/SaveFileIfChanged.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "foundation/Paths.h"

namespace {

// What a save left at a path: its bytes and the file's identity right after the rename.
struct SavedFile {
    std::string bytes;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
};

std::mutex savedLock;
std::map<std::string, SavedFile> savedFiles;

bool Identify(const std::string& path, SavedFile& file) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    file.device = info.st_dev;
    file.inode = info.st_ino;
    file.size = info.st_size;
    file.modified = info.st_mtim;
    return true;
}

bool SameFile(const SavedFile& a, const SavedFile& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

} // namespace

bool SaveFileIfChanged(const std::string& path, const std::string& bytes) {
    // Held across the write: two threads saving one path must not record each other's file.
    std::lock_guard<std::mutex> lock(savedLock);
    const auto found = savedFiles.find(path);
    SavedFile now;
    if (found != savedFiles.end() && found->second.bytes == bytes && Identify(path, now) &&
        SameFile(now, found->second))
        return true;
    if (!SaveFileReplacing(path, bytes)) {
        if (found != savedFiles.end())
            savedFiles.erase(found);
        return false;
    }
    SavedFile saved;
    if (Identify(path, saved)) {
        saved.bytes = bytes;
        savedFiles[path] = std::move(saved);
    } else if (found != savedFiles.end()) {
        savedFiles.erase(found);
    }
    return true;
}
