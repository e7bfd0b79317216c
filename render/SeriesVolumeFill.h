// Filling a series volume from an ITK image: for the .cpp files that include ITK's headers.
#pragma once

#include <itkImage.h>

#include <cstdint>

#include "render/SeriesVolume.h"

namespace series_volume_fill {

template <typename Image>
void ReadGeometry(const Image& image, double spacing[3], double origin[3], double direction[3][3], uint64_t size[3]) {
    const auto region = image.GetBufferedRegion().GetSize();
    for (unsigned i = 0; i < 3; ++i) {
        spacing[i] = image.GetSpacing()[i];
        origin[i] = image.GetOrigin()[i];
        size[i] = region[i];
        for (unsigned j = 0; j < 3; ++j)
            direction[i][j] = image.GetDirection()(i, j);
    }
}

} // namespace series_volume_fill

// Geometry, then the voxels converted, `components` floats per pixel.
template <typename Image, typename Convert>
void FillSeriesVolume(SeriesVolume& volume, Image& image, int32_t components, Convert convert) {
    double spacing[3], origin[3], direction[3][3];
    uint64_t size[3];
    series_volume_fill::ReadGeometry(image, spacing, origin, direction, size);
    volume.SetGeometry(spacing, origin, direction, size);
    const size_t count = static_cast<size_t>(size[0] * size[1] * size[2]);
    volume.voxels.resize(count * static_cast<size_t>(components));
    const auto* pixels = image.GetBufferPointer();
    for (size_t i = 0; i < count; ++i)
        convert(pixels[i], &volume.voxels[i * static_cast<size_t>(components)]);
}
