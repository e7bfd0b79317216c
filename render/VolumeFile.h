// Names and checks of the volume files and of the volume alignment files.
#pragma once

#include <cstdint>
#include <string>

class TiXmlDocument;
class TiXmlElement;

// "Series." + GetSha1Hex(uid) + ".set": the series cache file name.
std::string SeriesCacheName(const std::string& seriesInstanceUid);
// True when the file's root is "Alignment" with a "Version" attribute or a "WindowMinimum",
// "WindowMaximum" or "ScanThreshold" child: a volume's alignment file, not the atlas's older
// layout (which the atlas converts and deletes).
bool IsVolumeAlignmentFile(const std::string& path);

// Deepest element nesting the settings and alignment readers accept (TinyXML parses recursively).
inline constexpr int32_t MaxSettingsXmlNesting = 64;
// The whole file parsed as XML; false when it cannot be read, nests deeper than
// MaxSettingsXmlNesting or does not parse.
bool LoadXmlDocument(const std::string& path, TiXmlDocument& document);

enum class XmlValueReading { Missing, NotANumber, Number };
// The "Value" of the parent's child element name: a value only for a finite number; "nan" and
// "inf" count as missing.
XmlValueReading ReadXmlValue(const TiXmlElement* parent, const char* name, double& value);
