/*
 * Resolves stored paths to real directory entries, and reads, scans, replaces and deletes files
 * with POSIX calls and std::filesystem. The reading and scanning functions pass their path through
 * NativePath first; writing and deleting do not, so those act on the spelling the caller gives.
 * Reads share one opening step that accepts regular files only, then measure the open descriptor
 * rather than the path. Both folder scans draw on the same sorted, classified listing and differ
 * in how they join and order paths. The one shared variable here is WorkingDirectory, set by
 * GetWorkingDirectory without a lock.
 */
#include "foundation/Paths.h"

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

std::string WorkingDirectory;

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

size_t LastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

// Folds only A to Z, independent of the locale: 'A' (65) becomes 97 and equals 'a'. Bytes above
// 127, such as UTF-8 letters, must match exactly.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        const auto lowerX = (x >= 'A' && x <= 'Z') ? x + ('a' - 'A') : x;
        const auto lowerY = (y >= 'A' && y <= 'Z') ? y + ('a' - 'A') : y;
        if (lowerX != lowerY)
            return false;
    }
    return true;
}

// Follows links, unlike KindOf, so a link to a folder can stand for a folder component in
// NativePath.
bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Looks at the entry itself, so a link whose target is gone still counts as existing.
bool EntryExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The names in a folder except "." and "..", ascending in byte order; false when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
    DIR* stream = opendir(folder.empty() ? "." : folder.c_str());
    if (stream == nullptr)
        return false;
    while (const dirent* entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(stream);
    // readdir gives no fixed order; sorting makes scans repeatable and settles which name
    // NativePath picks when several differ only in case.
    std::sort(names.begin(), names.end());
    return true;
}

enum class EntryKind { Other, File, Folder };

// Folders are real folders only: a link to a folder is never followed, so a scan cannot loop.
// Files are regular files or links to them; sockets, pipes and devices are left out, since
// opening a pipe would block the scan's caller.
EntryKind KindOf(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return EntryKind::Other;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    // For a link, stat overwrites info with the target's data, so the last line judges the target:
    // a link to a file is File, a link to a folder is Other, and a broken link ends here.
    if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) != 0)
        return EntryKind::Other;
    return S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::Other;
}

// The visible entries of a folder in byte order with their kinds; empty when it cannot be listed.
std::vector<std::pair<std::string, EntryKind>> VisibleEntries(const std::string& nativeFolder,
                                                              const std::string& prefix) {
    // The prefix must be empty or end in a separator, since names are joined to it directly. Names
    // and kinds are all gathered before the caller sees any, so changes it then makes in the
    // folder do not disturb its loop.
    std::vector<std::pair<std::string, EntryKind>> entries;
    std::vector<std::string> names;
    if (!ListFolder(nativeFolder, names))
        return entries;
    for (const std::string& name : names) {
        if (name[0] == '.')
            continue;
        entries.emplace_back(name, KindOf(prefix + name));
    }
    return entries;
}

// A regular file opened for reading (through NativePath); -1 when there is none.
int OpenRegularFile(const std::string& path) {
    if (path.empty())
        return -1;
    // Non-blocking, so a named pipe given as a file is refused instead of waiting for a writer;
    // the flag changes nothing for regular files.
    const int descriptor = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return -1;
    struct stat info;
    // The type is checked on the open descriptor, so the file tested is the very one that will be
    // read, even if the path is replaced meanwhile.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// The length of an open file. Lengths are signed 32-bit values everywhere in the system, so a
// file of 2 GiB or more counts as unreadable: 0 and one log line naming it.
int32_t MeasureOpenFile(int descriptor, const std::string& path, const char* operation) {
    struct stat info;
    if (fstat(descriptor, &info) != 0)
        return 0;
    // INT32_MAX is 2147483647, so a file of exactly that size still passes and one byte more is
    // refused before the cast could overflow.
    if (info.st_size > INT32_MAX) {
        Log(FormatString("* %d|%s %s is 2 GiB or larger and is not read", __LINE__, operation,
                         NativePath(path).c_str()));
        return 0;
    }
    return static_cast<int32_t>(info.st_size);
}

} // namespace

std::string GetWorkingDirectory() {
    // With a null buffer getcwd allocates one of the right size, which must be freed here. On
    // failure WorkingDirectory keeps its earlier value and that is returned.
    char* current = getcwd(nullptr, 0);
    if (current == nullptr) {
        Log(FormatString("* %d|GetWorkingDirectory %s", __LINE__, std::strerror(errno)));
        return WorkingDirectory;
    }
    WorkingDirectory = current;
    std::free(current);
    return WorkingDirectory;
}

bool EnterProgramFolder() {
    std::string folder;
    const char* home = std::getenv("OCULENT_HOME");
    if (home != nullptr && *home != '\0') {
        folder = home;
    } else {
        std::vector<char> buffer(4096);
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        // readlink adds no terminator and cuts silently, so a result that fills all 4096 bytes may
        // be incomplete and is refused.
        if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
            Log(FormatString("* %d|EnterProgramFolder cannot find the executable", __LINE__));
            return false;
        }
        const std::string executable(buffer.data(), static_cast<size_t>(length));
        const size_t slash = executable.rfind('/');
        // An executable directly under the root, such as "/oculent", has its slash at 0; cutting
        // there would leave an empty folder name.
        folder = slash == 0 ? "/" : executable.substr(0, slash);
    }
    if (chdir(folder.c_str()) != 0) {
        Log(FormatString("* %d|EnterProgramFolder %s: %s", __LINE__, folder.c_str(), std::strerror(errno)));
        return false;
    }
    // Asking the system again stores an absolute path even when OCULENT_HOME was relative.
    GetWorkingDirectory();
    return true;
}

std::string QueryHostName() {
    char buffer[1024] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return "+#+#+#+#+";
    // The string takes in the whole 1024-byte buffer, so the zero padding after the name has to be
    // trimmed off.
    return TrimChar(std::string(buffer, sizeof buffer), '\0');
}

std::string QueryUserName() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no suggestion; 16384 bytes is then the starting size.
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. The buffer doubles until it reaches 1 MiB: from
        // 16384 that is six doublings, after which the placeholder is returned.
        if (error == ERANGE && buffer.size() < (size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_name == nullptr || *found->pw_name == '\0')
            return "_*_*_*_*_";
        // pw_name points into the local buffer; the conversion to std::string copies it before the
        // buffer goes away.
        return found->pw_name;
    }
}

std::string NativePath(const std::string& path) {
    std::string written = path;
    std::replace(written.begin(), written.end(), '\\', '/');
    // An exact match wins and avoids the walk, so folders are listed only for paths that do not
    // exist as written.
    if (written.empty() || EntryExists(written))
        return written;

    // Walk from the start; keep every separator as written so "a//b" and a trailing '/' survive.
    std::vector<std::string> components;
    // "/Data/x" splits into "", "Data" and "x". The empty first component later puts the leading
    // '/' back.
    size_t from = 0;
    for (size_t at = written.find('/'); at != std::string::npos; at = written.find('/', from)) {
        components.push_back(written.substr(from, at - from));
        from = at + 1;
    }
    components.push_back(written.substr(from));

    std::string resolved; // the folders found so far, ending in '/' unless empty
    size_t index = 0;
    for (; index < components.size(); ++index) {
        const std::string& component = components[index];
        const bool last = index + 1 == components.size();
        const std::string separator = last ? "" : "/";
        // Empty, "." and ".." components are taken as they are, since ListFolder leaves the dot
        // names out and an empty one only stands for a separator.
        if (component.empty() || component == "." || component == ".." || EntryExists(resolved + component)) {
            resolved += component + separator;
            continue;
        }
        std::vector<std::string> names;
        // At the start resolved is empty and ListFolder reads the current folder. If the listing
        // fails, names stays empty and the walk ends as unmatched.
        ListFolder(resolved, names);
        // A folder component only matches a folder: the program folder holds the executable
        // "oculent" beside the data folder "Oculent", which may not exist yet.
        const auto match = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            return EqualIgnoringAsciiCase(name, component) && (last || IsFolder(resolved + name));
        });
        // With "Data/New/f.txt" where only "data" exists, the walk stops at "New" and the result
        // is "data/New/f.txt", which suits a file about to be created.
        if (match == names.end())
            break;
        resolved += *match + separator;
    }
    // Components after the first unmatched one stay as written.
    for (; index < components.size(); ++index)
        resolved += components[index] + (index + 1 == components.size() ? "" : "/");
    return resolved;
}

int32_t GetFileLength(const std::string& path) {
    const int descriptor = OpenRegularFile(path);
    if (descriptor < 0)
        return 0;
    const int32_t length = MeasureOpenFile(descriptor, path, "GetFileLength");
    close(descriptor);
    return length;
}

// Opens the file rather than only looking it up, so a file without read permission counts as
// absent.
bool FileExists(const std::string& path) {
    const int descriptor = OpenRegularFile(path);
    if (descriptor < 0)
        return false;
    close(descriptor);
    return true;
}

std::vector<unsigned char> ReadWholeFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    const int descriptor = OpenRegularFile(path);
    if (descriptor < 0)
        return bytes;
    const int32_t length = MeasureOpenFile(descriptor, path, "ReadWholeFile");
    // The size is fixed here: bytes appended to the file afterwards are not read. An empty file
    // and an unreadable one both give an empty result.
    bytes.resize(static_cast<size_t>(length));
    size_t done = 0;
    // read may return less than asked for, so it repeats until the measured length is reached; an
    // interrupted call is retried, and end of file or an error leaves the loop.
    while (done < bytes.size()) {
        const ssize_t got = read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    close(descriptor);
    if (done != bytes.size()) {
        // The file shrank or failed while being read: no partial contents as if they were whole.
        Log(FormatString("* %d|ReadWholeFile %s: read %zu of %zu bytes", __LINE__, NativePath(path).c_str(), done,
                         bytes.size()));
        bytes.clear();
    }
    return bytes;
}

// ReplaceAll takes the replacement first, then the text to find. Backslashes are turned last, so
// the two earlier steps work on '/' alone.
std::string NormalizePath(const std::string& path) {
    std::string result = ReplaceAll("/", "//", path);
    result = ReplaceAll("/", "/./", result);
    return ReplaceAll("/", "\\", result);
}

// "a/b/c.txt" gives "a/b"; a path without a separator comes back whole, normalised.
std::string GetDirectoryPart(const std::string& path) {
    const size_t at = LastSeparator(path);
    return NormalizePath(at == std::string::npos ? path : path.substr(0, at));
}

// Keeps the separator in front: "a/b.txt" gives "/b.txt", while plain "b.txt" stays "b.txt".
// GetFileName is the one that drops it.
std::string GetFileNamePart(const std::string& path) {
    const size_t at = LastSeparator(path);
    if (at == std::string::npos)
        return path;
    return NormalizePath(path.substr(at));
}

std::string GetFileName(const std::string& path) {
    const size_t at = LastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

// The dot is part of the result, and only the last one counts: "b.tar.gz" gives ".gz".
std::string GetExtension(const std::string& path) {
    const size_t at = path.rfind('.');
    if (at == std::string::npos)
        return {};
    return NormalizePath(path.substr(at));
}

void ScanDirectoryTree(DirectoryNode& node, const std::string& folder, const std::string& nameFilter, bool recursive) {
    // An empty folder means the current one; "." keeps the joined paths relative.
    const std::string base = folder.empty() ? "." : NativePath(folder);
    node.path = base;
    node.children.clear();
    node.files.clear();
    const std::string prefix = base.empty() || IsSeparator(base.back()) ? base : base + "/";
    for (const auto& [name, kind] : VisibleEntries(base, prefix)) {
        // The filter is a case-sensitive substring of the name, not a pattern; an empty filter
        // accepts every file.
        if (kind == EntryKind::File && name.find(nameFilter) != std::string::npos) {
            node.files.push_back(base + "/" + name);
        } else if (kind == EntryKind::Folder && recursive) {
            DirectoryNode child;
            // The trailing '/' stays in the child's path: scanning "Data" with a sub-folder "x"
            // holding "f" gives the child "Data/x/" and the file "Data/x//f". Code comparing these
            // paths with others must expect the double separator.
            ScanDirectoryTree(child, base + "/" + name + "/", nameFilter, recursive);
            node.children.push_back(std::move(child));
        }
    }
    std::sort(node.files.begin(), node.files.end());
    // Not the listing order: child paths end in '/', which sorts after '-', so "a-b/" comes before
    // "a/" although the name "a" comes before "a-b".
    std::sort(node.children.begin(), node.children.end(),
              [](const DirectoryNode& a, const DirectoryNode& b) { return a.path < b.path; });
}

std::vector<std::string> FlattenDirectoryTree(const DirectoryNode& node) {
    std::vector<std::string> files = node.files;
    for (const DirectoryNode& child : node.children) {
        std::vector<std::string> below = FlattenDirectoryTree(child);
        files.insert(files.end(), below.begin(), below.end());
    }
    return files;
}

// Files and sub-folders are visited in one pass by name, so a folder's files may come between
// those of its parent, whereas FlattenDirectoryTree puts the parent's files first. An empty folder
// lists the current one and passes bare names.
void ForEachFile(const std::string& folder, bool recursive, const std::function<void(const std::string&)>& callback) {
    const std::string base = NativePath(folder);
    const std::string prefix = base.empty() || IsSeparator(base.back()) ? base : base + "/";
    for (const auto& [name, kind] : VisibleEntries(base, prefix)) {
        if (kind == EntryKind::File)
            callback(prefix + name);
        else if (kind == EntryKind::Folder && recursive)
            ForEachFile(prefix + name + "/", recursive, callback);
    }
}

int DeleteDirectoryTree(const std::string& path) {
    std::string folder = path;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // Without its trailing '/', a link to a folder is removed as a link and its target stays. A
    // path of separators alone, such as "/", becomes empty and is refused below.
    while (!folder.empty() && IsSeparator(folder.back()))
        folder.pop_back();
    // The limit of the shell call this replaces (MAX_PATH less its double terminator).
    if (folder.empty() || folder.size() > 519)
        return 1;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    // remove_all reports no error for a folder that does not exist, so that counts as success.
    return error ? 1 : 0;
}

// Two writers must not use the same path at once, as both would write the same ".part" file. The
// callback reports its own failure by returning false.
bool WriteFileReplacing(const std::string& path, const std::function<bool(std::ostream&)>& write) {
    if (path.empty())
        return false;
    const std::string partPath = path + ".part";
    bool written = false;
    {
        std::ofstream stream(partPath, std::ios::binary | std::ios::trunc);
        if (!stream)
            return false;
        written = write(stream) && static_cast<bool>(stream);
        // Buffered bytes may reach the file only at close, so a full disk can show up here first;
        // the stream is checked again before the rename.
        stream.close();
        written = written && !stream.fail();
    }
    std::error_code error;
    if (written) {
        // The ".part" file lies in the same folder as the target, so the rename replaces the old
        // file in one step, and readers see either the old contents or the new.
        std::filesystem::rename(partPath, path, error);
        if (!error)
            return true;
    }
    std::filesystem::remove(partPath, error);
    return false;
}

bool SaveFileReplacing(const std::string& path, const std::string& bytes) {
    return WriteFileReplacing(path, [&bytes](std::ostream& stream) {
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(stream);
    });
}
