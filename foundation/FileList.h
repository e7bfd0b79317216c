// The sub-folders and files of a folder, one level of sub-folders deep, leaving out the calling
// thread's own log, version-control folders, archives, database and linker files and the names
// of the remote service hosts; optionally only files of one extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileListEntry {
    std::string Path;  // the scanned folder as the caller gave it, followed by the entry's name
    uint32_t Size = 0; // low 32 bits of a file's size; 0 for a folder
};

class FileList {
  public:
    FileList() = default;
    virtual ~FileList() = default;

    // Adds the entries of the folder (which should end in a separator; '\' or '/'), each folder's
    // entries in byte order of their names. Symbolic links are neither listed nor entered. With
    // recursion, each listed sub-folder is scanned as folder + name + "/" without recursion and
    // filter, so its own sub-folders are listed but not entered. A non-empty extension filter
    // keeps files whose extension, blanks stripped, equals it exactly. A missing folder adds
    // nothing.
    void Scan(const std::string& folder, bool recursive, const std::string& extensionFilter);

    // False for names never listed: the calling thread's own log file (compared in canonical
    // absolute form, so any spelling of its path matches), "." and "..", names holding "Minnow"
    // or "Walrus", and names holding ".svn", ".zip", ".db", ".ilk", ".pdb" or ".map".
    bool ShouldInclude(const std::string& name, const std::string& path) const;

    // Orders Files by their name part from its sixth character on (for the system's logs: the
    // time stamp), as byte strings; equal keys keep the first-found entry first.
    void Sort();

    // Empty when the index is outside the list.
    std::string GetFileName(int32_t index) const;
    std::string GetFolderName(int32_t index) const;

    std::vector<FileListEntry> Folders;
    std::vector<FileListEntry> Files;
};
