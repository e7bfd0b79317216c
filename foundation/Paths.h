// Paths, file contents, folder scans, the program folder and the machine's identity.
// Inside the system the separator is '/'; every helper also takes '\'.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// The program folder as getcwd gives it, no trailing '/' (except "/" itself).
extern std::string WorkingDirectory;

// Stores the current directory into WorkingDirectory and returns a copy.
std::string GetWorkingDirectory();
// Start-up: enters $OCULENT_HOME when set and not empty, else the executable's folder,
// then GetWorkingDirectory. False when the change fails.
bool EnterProgramFolder();

std::string QueryHostName(); // "+#+#+#+#+" when unknown
std::string QueryUserName(); // "_*_*_*_*_" when unknown

// A stored relative path in native form: '\' becomes '/'; when the path does not exist as
// written, each missing component is matched ignoring ASCII case in its folder; components
// after the first unmatched one stay as written.
std::string NativePath(const std::string& path);

// Files are regular files (or links to them); every path goes through NativePath.
// 0 when the file cannot be opened or is 2 GiB or larger (then one log line names it).
int32_t GetFileLength(const std::string& path);
// True when the path is not empty and names a regular file that can be opened for reading.
bool FileExists(const std::string& path);
// Empty when the file cannot be opened, is 2 GiB or larger, or cannot be read whole.
std::vector<unsigned char> ReadWholeFile(const std::string& path);

// Pairs of separators become one, "/./" becomes "/", then every '\' becomes '/'.
std::string NormalizePath(const std::string& path);
std::string GetDirectoryPart(const std::string& path);
std::string GetFileNamePart(const std::string& path);
std::string GetFileName(const std::string& path);
std::string GetExtension(const std::string& path);

struct DirectoryNode {
    std::string path;
    std::vector<DirectoryNode> children; // sorted by path
    std::vector<std::string> files;      // sorted
};

// Writes through the callback into "<path>.part", closes it and renames it over the path. On any
// failure the ".part" file is removed and the path is left as it was, so a crash mid-write never
// loses the previous file.
bool WriteFileReplacing(const std::string& path, const std::function<bool(std::ostream&)>& write);
// The bytes, written as WriteFileReplacing does.
bool SaveFileReplacing(const std::string& path, const std::string& bytes);

// Folder scans list NativePath(folder) with its entries in ascending byte order of their names.
// Hidden entries (leading '.') are skipped; links to folders are not descended into; files are
// regular files or links to them. A folder that cannot be listed yields nothing.
//
// node.path = NativePath(folder); files are path + "/" + name when the name contains the
// filter; when recursive, each sub-folder is a child scanned as path + "/" + name + "/", so
// a child's files carry "//". An empty folder scans "." .
void ScanDirectoryTree(DirectoryNode& node, const std::string& folder, const std::string& nameFilter, bool recursive);
// The node's files, then each child's flattened list, depth first.
std::vector<std::string> FlattenDirectoryTree(const DirectoryNode& node);
// The callback gets NativePath(folder) + name for every file (a '/' is put between when the
// folder does not end in a separator); when recursive, sub-folders are descended into at
// their place in the order.
void ForEachFile(const std::string& folder, bool recursive, const std::function<void(const std::string&)>& callback);

// Deletes the folder with everything in it (links are removed, never followed). Trailing
// separators are removed first; a path still longer than 519 characters is refused with 1 and
// nothing is deleted. 0 on success, also when the folder did not exist; 1 on any failure.
int DeleteDirectoryTree(const std::string& path);
