// Paths, file contents, folder scans, the program folder and the machine's identity.
// Inside the system the separator is '/'; every helper also takes '\'.
#pragma once

#include <cstdint>
#include <functional>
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

// 0 when the file cannot be opened or is 2 GiB or larger.
int32_t GetFileLength(const std::string& path);
bool FileExists(const std::string& path);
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

// Entries in ascending byte order; hidden (leading '.') entries and links to folders skipped.
void ScanDirectoryTree(DirectoryNode& node, const std::string& folder, const std::string& nameFilter,
                       bool recursive);
std::vector<std::string> FlattenDirectoryTree(const DirectoryNode& node);
// Folder ends in a separator; the callback gets folder + name for every file.
void ForEachFile(const std::string& folder, bool recursive, const std::function<void(const std::string&)>& callback);
