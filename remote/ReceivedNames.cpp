/*
 * Checks a destination name sent by a host as text first and as a path second. ResolveReceivedName
 * splits the name at both separators and refuses bad bytes and components before the file system
 * is asked. It then joins the rest to the base folder, resolves links and compares the result with
 * the confining folder. localPath is written only on success, so a caller must not use it after
 * false.
 */
#include "remote/ReceivedNames.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path FolderOrCurrent(const std::string& folder) {
    std::error_code ignored;
    fs::path path = folder.empty() ? fs::current_path(ignored) : fs::path(folder);
    return fs::absolute(path, ignored);
}

// Compares whole components rather than characters, so "/a/bc" does not count as inside "/a/b".
// Both paths must already be absolute and resolved, since ".." and links are not interpreted here.
bool IsInside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end())
            break; // a trailing separator of the folder
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

// A link that points nowhere cannot be resolved, so where a write through it would land is
// unknown: refused.
bool HasDanglingLink(const fs::path& base, const std::vector<std::string>& components) {
    fs::path walk = base;
    for (const std::string& component : components) {
        walk /= component;
        std::error_code error;
        fs::file_status status = fs::symlink_status(walk, error);
        if (error || !fs::exists(status))
            return false; // the rest does not exist yet
        if (fs::is_symlink(status) && !fs::exists(fs::status(walk, error)))
            return true;
    }
    return false;
}

} // namespace

bool ResolveReceivedName(const std::string& name, const ReceiveFolders& folders, std::string& localPath) {
    if (name.empty() || name.front() == '\\' || name.front() == '/')
        return false;
    for (unsigned char byte : name) {
        if (byte < 0x20 || byte == ':')
            return false;
    }
    std::vector<std::string> components;
    size_t start = 0;
    // The bound includes name.size(), so a name ending in a separator yields one last empty
    // component, which is dropped. "a\b/" gives "a", "b" and "".
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = name.size();
        std::string component = name.substr(start, end - start);
        if (component == "..")
            return false;
        if (!component.empty() && component != ".")
            components.push_back(std::move(component));
        start = end + 1;
    }
    if (components.empty())
        return false;

    const fs::path base = FolderOrCurrent(folders.relativeTo);
    const std::string& confine = folders.confinedTo.empty() ? folders.relativeTo : folders.confinedTo;
    fs::path joined = base;
    for (const std::string& component : components)
        joined /= component;
    // Must come before weakly_canonical, which would treat a dangling link as a part that does not
    // exist yet and leave its target out of the comparison below.
    if (HasDanglingLink(base, components))
        return false;

    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(joined, error);
    if (error)
        return false;
    const fs::path confining = fs::weakly_canonical(FolderOrCurrent(confine), error);
    // A name that resolves to the confining folder itself is refused too, since it names no entry
    // within it.
    if (error || resolved == confining || !IsInside(resolved, confining))
        return false;
    localPath = resolved.string();
    return true;
}

std::string RefusedNameText(const std::string& name) {
    std::string shown = name;
    for (char& byte : shown) {
        if (static_cast<unsigned char>(byte) < 0x20)
            byte = '?';
    }
    return "REFUSED NAME: '" + shown + "'";
}
