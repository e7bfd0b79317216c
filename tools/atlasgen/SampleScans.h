// The sample scans "Oculent/Scans/S<area>.tiny": one voxel layer per slice, about 128 voxels
// across, with tissue values filled from the same shapes as the outlines and models, written
// with the program's volume-file writer.
#pragma once

#include <memory>
#include <string>

#include "tools/atlasgen/SampleAnatomy.h"

class BasicVolumeTexture;

namespace sample_atlas {

inline constexpr int32_t SampleScanWidth = 128;

// The tissue value of a structure: air 0, lung 0.05, soft tissue 0.35-0.4, brain 0.45, bone 0.9.
float TissueValue(int32_t structureId);
std::shared_ptr<BasicVolumeTexture> MakeSampleScan(const SampleArea& area);
// Every area's scan below the program folder; false with a message when one cannot be written.
bool WriteSampleScans(const std::string& programFolder, std::string& message);

} // namespace sample_atlas
