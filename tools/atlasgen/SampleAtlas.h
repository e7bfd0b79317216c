// WriteSampleAtlas: writes the whole synthetic sample atlas into a program folder with the
// folder's data keys, and DescribeSampleAtlas: the sample as JSON for end-to-end tests.
//
// Installed atlas data is never overwritten: a "Oculent/Tess/" holding a body-area package
// ("B*.zip", "B*.zip.tiny") and no stamp "SampleAtlas.stamp" is refused. A stamp of the same
// format version means the sample is current (nothing written unless forced).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/atlasgen/ByteWriter.h"

namespace sample_atlas {

inline constexpr int32_t SampleAtlasFormatVersion = 4;
inline constexpr char StampPath[] = "Oculent/Tess/SampleAtlas.stamp";

enum class SampleAtlasResult {
    Written,
    Current,
    Refused,
    Failed,
};

struct SampleAtlasOutcome {
    SampleAtlasResult result = SampleAtlasResult::Failed;
    std::string message; // names the path for Refused and Failed
};

struct AtlasFile {
    std::string path; // relative to the program folder
    Bytes bytes;
};

// Every file of the sample under the data keys in force, the stamp last. False when one cannot
// be made (the message says which).
bool MakeSampleAtlasFiles(std::vector<AtlasFile>& files, std::string& message);

// Loads "<programFolder>/Oculent/Keys.xml" when it exists (else the built-in keys), then writes
// every file through a temporary name and a rename.
SampleAtlasOutcome WriteSampleAtlas(const std::string& programFolder, bool force);

// Areas with scales and slice ranges; per structure its id, name, layer, kind and form, and
// per slice the parts drawn there, each with a centre inside it and its bounds (body mm).
std::string DescribeSampleAtlas();

} // namespace sample_atlas
