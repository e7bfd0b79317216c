// Helpers of the saved navigation session: folder of a manifest path, the plain-name rule for
// names that become path components, and the regrouping of saved tracking records into frames.
#pragma once

#include <string>
#include <vector>

#include "navigation/NavigationTrackingData.h"

// The path without its last component (std::filesystem's parent path, no length limit).
std::string GetPathFolder(const std::string& path);

// One plain path component: not empty, no '/' or '\', not "." or "..", no control characters,
// at most 255 bytes.
bool IsPlainName(const std::string& name);

// Walks the records in order; a frame ends before a record whose name it already holds.
std::vector<std::vector<NavigationTrackingData>>
GroupTrackingFrames(const std::vector<NavigationTrackingData>& records);
