/*
 * Collects the folders and files of a directory into two lists that callers read by index. Scan
 * takes a sorted snapshot from ListFolder, drops the names ShouldInclude refuses, and appends the
 * rest, calling itself once more for each sub-folder when recursion is asked for. Nothing here
 * clears the lists, so a second Scan adds to the first. Paths are the caller's folder text joined
 * to the entry name; the native form serves only for disk access and for recognising the log.
 */
#include "foundation/FileList.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"

namespace fs = std::filesystem;

namespace {

struct FoundEntry {
    std::string name;
    bool folder = false;
    uint64_t size = 0;
};

// The folder's folders and regular files, by name in byte order; links and other kinds left out.
std::vector<FoundEntry> ListFolder(const std::string& folder) {
    std::vector<FoundEntry> found;
    std::error_code error;
    // An empty folder reads the working directory, yet Scan still reports bare names, since it
    // prefixes the caller's text and not ".".
    const std::string native = folder.empty() ? std::string(".") : NativePath(folder);
    fs::directory_iterator it(native, error);
    // An error while stepping ends the loop and keeps the entries found so far.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        // symlink_status does not follow links, so a link is neither folder nor regular file and
        // falls to the continue below.
        const fs::file_status status = it->symlink_status(ignored);
        FoundEntry entry;
        entry.name = it->path().filename().string();
        if (fs::is_directory(status)) {
            entry.folder = true;
        } else if (fs::is_regular_file(status)) {
            entry.size = it->file_size(ignored);
        } else {
            continue;
        }
        found.push_back(std::move(entry));
    }
    // Directory iteration has no defined order; byte order puts "B" before "a".
    std::sort(found.begin(), found.end(), [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
    return found;
}

// Keeps the separator in front: "logs/app.txt" gives "/app.txt", but "app.txt" stays as it is.
// IsOwnLog strips it, while Sort counts it.
std::string NamePart(const std::string& path) {
    size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at);
}

fs::path CanonicalForm(const std::string& path) {
    std::error_code ignored;
    fs::path native = NativePath(path);
    fs::path absolute = fs::absolute(native, ignored);
    fs::path canonical = fs::weakly_canonical(absolute, ignored);
    // weakly_canonical returns an empty path on an error; the form cleaned up by text alone then
    // stands in.
    return canonical.empty() ? absolute.lexically_normal() : canonical;
}

bool IsOwnLog(const std::string& name, const std::string& path) {
    const std::string own = GetThreadLogPath();
    if (own.empty())
        return false;
    // Only an entry of the log's own name can be the log; canonical forms are dearer.
    std::string ownName = NamePart(own);
    if (!ownName.empty() && (ownName.front() == '/' || ownName.front() == '\\'))
        ownName.erase(0, 1);
    if (ownName != name)
        return false;
    return CanonicalForm(own) == CanonicalForm(path);
}

} // namespace

void FileList::Scan(const std::string& folder, bool recursive, const std::string& extensionFilter) {
    const std::string phase = "FileList Checking Directory: " + folder;
    LogEnter(phase);
    for (const FoundEntry& entry : ListFolder(folder)) {
        const std::string path = folder + entry.name;
        if (!ShouldInclude(entry.name, path))
            continue;
        if (entry.folder) {
            Folders.push_back({path, 0});
            // The sub-folder's entries are added before the next entry of this folder. Passing
            // false stops the descent after one level.
            if (recursive)
                Scan(path + "/", false, "");
            continue;
        }
        const std::string extension = TrimWhitespace(GetExtension(entry.name));
        // The mask wraps sizes of 4 GiB and more: 5368709120 bytes are stored as 1073741824.
        if (extensionFilter.empty() || extension == extensionFilter)
            Files.push_back({path, static_cast<uint32_t>(entry.size & 0xFFFFFFFFu)});
    }
    LogLeave(phase);
}

bool FileList::ShouldInclude(const std::string& name, const std::string& path) const {
    if (name == "." || name == "..")
        return false;
    // Matches anywhere in the name and by exact case: "notes.db.txt" is left out, "A.ZIP" is kept.
    for (const char* excluded : {"Minnow", "Walrus", ".svn", ".zip", ".db", ".ilk", ".pdb", ".map"}) {
        if (name.find(excluded) != std::string::npos)
            return false;
    }
    return !IsOwnLog(name, path);
}

void FileList::Sort() {
    auto key = [](const FileListEntry& entry) {
        const std::string part = NamePart(entry.Path);
        // With a separator five characters are "/" and four of the name: "logs/abcdefg.txt" sorts
        // by "efg.txt". Parts of five or fewer get an empty key and come first.
        return part.size() > 5 ? part.substr(5) : std::string();
    };
    // Selection sort: of equal keys the first found is taken first, as the log pruning expects.
    for (size_t i = 0; i + 1 < Files.size(); ++i) {
        size_t smallest = i;
        std::string smallestKey = key(Files[i]);
        for (size_t j = i + 1; j < Files.size(); ++j) {
            std::string candidate = key(Files[j]);
            if (candidate < smallestKey) { // std::string compares bytes as unsigned
                smallest = j;
                smallestKey = std::move(candidate);
            }
        }
        if (smallest != i)
            std::swap(Files[i], Files[smallest]);
    }
}

// The index follows the present order of Files, so a Sort or a further Scan can change what it
// names.
std::string FileList::GetFileName(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= Files.size())
        return {};
    return Files[static_cast<size_t>(index)].Path;
}

std::string FileList::GetFolderName(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= Folders.size())
        return {};
    return Folders[static_cast<size_t>(index)].Path;
}
