// Names and checks of the volume files and of the volume alignment files.
#pragma once

#include <string>

// "Series." + GetSha1Hex(uid) + ".set": the series cache file name.
std::string SeriesCacheName(const std::string& seriesInstanceUid);
// True when the file's root is "Alignment" with a "Version" attribute or a "WindowMinimum",
// "WindowMaximum" or "ScanThreshold" child: a volume's alignment file, not the atlas's older
// layout (which the atlas converts and deletes).
bool IsVolumeAlignmentFile(const std::string& path);
