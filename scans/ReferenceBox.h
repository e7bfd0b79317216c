// Puts a volume of the reference scan's frame of reference onto the reference's box. Volumes of
// one set are drawn centred on their boxes (the voxels' extent), so a dose grid whose box has
// another centre than its CT's would be drawn off by the difference; resampled onto a grid with
// the CT's box it is drawn where its patient coordinates put it.
#pragma once

#include <cstddef>

#include "scans/FloatVolume.h"

// Whether the volume's box has the reference's centre (within a micrometre) and directions.
bool SharesReferenceBox(const FloatVolume& volume, const FloatVolume& reference);

// The volume resampled (trilinear, 0 outside its voxels) onto a grid with the reference's
// directions, centred on the reference's box and about as large as it, at the volume's own
// spacing along each of the reference's axes (the spacing of the volume's axis nearest to it).
// Null when that grid would hold more than maximumVoxels.
FloatVolumePointer ResampleOntoReferenceBox(const FloatVolume& volume, const FloatVolume& reference,
                                            size_t maximumVoxels);
