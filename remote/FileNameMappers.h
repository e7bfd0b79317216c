// Destination names of sent files: the path, relative to the receiver's working folder, under
// which the remote service host stores a file. Names on the wire always use '\'.
#pragma once

#include <functional>
#include <string>

// (local file path, sub-folder text, folder text) → destination name.
using FileNameMapper =
    std::function<std::string(const std::string& path, const std::string& subFolder, const std::string& folder)>;

// Log upload: "Oculent\Logs\" + subFolder + "\" + the file's name (a sub-folder's files land
// beside the top-level ones); the folder text is ignored.
std::string MapLogFilePath(const std::string& path, const std::string& subFolder, const std::string& folder);
// Single-file sends: "Oculent\Tess\" + folder + "\" + the file's name; the sub-folder is ignored.
std::string MapTessFilePath(const std::string& path, const std::string& subFolder, const std::string& folder);

// The name in wire form: '/' turned into '\', doubled separators and "\.\" made single.
std::string ToWireName(const std::string& name);
