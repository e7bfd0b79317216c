#include "scans/ReferenceBox.h"

#include <itkImage.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Vector3 = std::array<double, 3>;

struct Grid {
    Vector3 origin{};
    Vector3 spacing{};
    std::array<size_t, 3> size{};
    // Column c is the patient direction of index axis c.
    std::array<Vector3, 3> axes{};
};

Grid GridOf(const FloatVolume& image) {
    Grid grid;
    const auto size = image.GetLargestPossibleRegion().GetSize();
    for (unsigned c = 0; c < 3; ++c) {
        grid.origin[c] = image.GetOrigin()[c];
        grid.spacing[c] = image.GetSpacing()[c];
        grid.size[c] = static_cast<size_t>(size[c]);
        for (unsigned r = 0; r < 3; ++r)
            grid.axes[c][r] = image.GetDirection()[r][c];
    }
    return grid;
}

// The centre of the voxels' extent: the middle of the first and last voxel centres.
Vector3 BoxCentre(const Grid& grid) {
    Vector3 centre = grid.origin;
    for (int c = 0; c < 3; ++c) {
        const double along = grid.spacing[c] * (static_cast<double>(grid.size[c]) - 1.0) / 2.0;
        for (int r = 0; r < 3; ++r)
            centre[r] += grid.axes[c][r] * along;
    }
    return centre;
}

double Dot(const Vector3& a, const Vector3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Trilinear value at a continuous index; 0 beyond half a voxel outside the voxels, as the
// volume's own box ends there.
float Sample(const float* voxels, const std::array<size_t, 3>& size, const Vector3& index) {
    std::array<size_t, 3> low{}, high{};
    Vector3 weight{};
    for (int a = 0; a < 3; ++a) {
        const double last = static_cast<double>(size[a]) - 1.0;
        if (!(index[a] >= -0.5 && index[a] <= last + 0.5))
            return 0.0f;
        const double clamped = std::clamp(index[a], 0.0, last);
        const double base = std::floor(clamped);
        low[a] = static_cast<size_t>(base);
        high[a] = std::min(low[a] + 1, size[a] - 1);
        weight[a] = clamped - base;
    }
    const size_t row = size[0], slice = size[0] * size[1];
    double value = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const size_t x = (corner & 1) ? high[0] : low[0];
        const size_t y = (corner & 2) ? high[1] : low[1];
        const size_t z = (corner & 4) ? high[2] : low[2];
        const double w = ((corner & 1) ? weight[0] : 1.0 - weight[0]) * ((corner & 2) ? weight[1] : 1.0 - weight[1]) *
                         ((corner & 4) ? weight[2] : 1.0 - weight[2]);
        if (w != 0.0)
            value += w * voxels[z * slice + y * row + x];
    }
    return static_cast<float>(value);
}

} // namespace

bool SharesReferenceBox(const FloatVolume& volume, const FloatVolume& reference) {
    const Grid a = GridOf(volume), b = GridOf(reference);
    const Vector3 ca = BoxCentre(a), cb = BoxCentre(b);
    for (int r = 0; r < 3; ++r) {
        if (std::fabs(ca[r] - cb[r]) > 1e-3)
            return false;
        for (int c = 0; c < 3; ++c) {
            if (std::fabs(a.axes[c][r] - b.axes[c][r]) > 1e-6)
                return false;
        }
    }
    return true;
}

FloatVolumePointer ResampleOntoReferenceBox(const FloatVolume& volume, const FloatVolume& reference,
                                            size_t maximumVoxels) {
    const Grid in = GridOf(volume), ref = GridOf(reference);
    Grid out;
    out.axes = ref.axes;
    size_t count = 1;
    for (int a = 0; a < 3; ++a) {
        // The volume's axis nearest to this axis of the reference gives the spacing.
        int nearest = 0;
        for (int b = 1; b < 3; ++b) {
            if (std::fabs(Dot(in.axes[b], ref.axes[a])) > std::fabs(Dot(in.axes[nearest], ref.axes[a])))
                nearest = b;
        }
        out.spacing[a] = in.spacing[nearest];
        const double extent = ref.spacing[a] * static_cast<double>(ref.size[a]);
        out.size[a] = static_cast<size_t>(std::max(1.0, std::round(extent / out.spacing[a])));
        if (out.size[a] > maximumVoxels / count)
            return {};
        count *= out.size[a];
    }
    // Centred on the reference's box: the first voxel centre half the grid's span before it.
    out.origin = BoxCentre(ref);
    for (int a = 0; a < 3; ++a) {
        const double half = out.spacing[a] * (static_cast<double>(out.size[a]) - 1.0) / 2.0;
        for (int r = 0; r < 3; ++r)
            out.origin[r] -= out.axes[a][r] * half;
    }

    auto image = FloatVolume::New();
    FloatVolume::RegionType region;
    FloatVolume::SpacingType spacing;
    FloatVolume::PointType origin;
    FloatVolume::DirectionType direction;
    for (unsigned a = 0; a < 3; ++a) {
        region.SetIndex(a, 0);
        region.SetSize(a, out.size[a]);
        spacing[a] = out.spacing[a];
        origin[a] = out.origin[a];
        for (unsigned r = 0; r < 3; ++r)
            direction[r][a] = out.axes[a][r];
    }
    image->SetRegions(region);
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(direction);
    image->Allocate();

    // An output voxel centre p is, in the volume's continuous index, (D^-1 (p - origin)) / spacing.
    std::array<Vector3, 3> inverse{};
    for (unsigned a = 0; a < 3; ++a) {
        for (unsigned r = 0; r < 3; ++r)
            inverse[a][r] = volume.GetInverseDirection()[a][r] / in.spacing[a];
    }
    const float* voxels = volume.GetBufferPointer();
    float* target = image->GetBufferPointer();
    for (size_t z = 0; z < out.size[2]; ++z) {
        for (size_t y = 0; y < out.size[1]; ++y) {
            for (size_t x = 0; x < out.size[0]; ++x) {
                const size_t at[3] = {x, y, z};
                Vector3 p = out.origin;
                for (int a = 0; a < 3; ++a) {
                    for (int r = 0; r < 3; ++r)
                        p[r] += out.axes[a][r] * out.spacing[a] * static_cast<double>(at[a]);
                }
                const Vector3 d = {p[0] - in.origin[0], p[1] - in.origin[1], p[2] - in.origin[2]};
                const Vector3 index = {Dot(inverse[0], d), Dot(inverse[1], d), Dot(inverse[2], d)};
                *target++ = Sample(voxels, in.size, index);
            }
        }
    }
    return image;
}
