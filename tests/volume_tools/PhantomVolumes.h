// Phantom volumes for the registration tests: headless volumes holding the sampled phantom (their
// size set, as Prepare would), pairs of them in one set, and the error of a found map against
// the known one.
#pragma once

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

#include "VolumeSetTesting.h"
#include "navigation/VectorText.h"
#include "tools/phantoms/Phantom.h"

namespace phantom_volumes {

using phantoms::AffineMap;
using phantoms::PhantomGrid;
using phantoms::Point3;
using volume_set_testing::HeadlessVolume;

inline std::shared_ptr<HeadlessVolume> PhantomVolume(const PhantomGrid& grid, const AffineMap& moved = AffineMap()) {
    const glm::ivec3 dimensions(grid.dimensions[0], grid.dimensions[1], grid.dimensions[2]);
    const glm::dvec3 spacing(grid.spacing[0], grid.spacing[1], grid.spacing[2]);
    auto volume = volume_set_testing::MakeHeadlessVolume(dimensions, glm::dvec3(dimensions) * spacing);
    volume->spacing = spacing;
    volume->SetKeepVoxels(true);
    volume->voxels = phantoms::SamplePhantom(grid, moved);
    return volume;
}

struct PhantomPair {
    std::shared_ptr<VolumeTexture> set;
    std::shared_ptr<HeadlessVolume> fixed;
    std::shared_ptr<HeadlessVolume> moving;
};

// The still phantom (first) and the phantom moved by the map (second) in one set.
inline PhantomPair MakePair(const PhantomGrid& fixedGrid, const AffineMap& moved, const PhantomGrid& movingGrid) {
    PhantomPair pair{volume_set_testing::MakeSet(), PhantomVolume(fixedGrid), PhantomVolume(movingGrid, moved)};
    pair.set->AddVolume(pair.fixed);
    pair.set->AddVolume(pair.moving);
    return pair;
}
inline PhantomPair MakePair(const PhantomGrid& grid, const AffineMap& moved) {
    return MakePair(grid, moved, grid);
}

inline Point3 Apply(const Matrix4d& m, const Point3& p) {
    Point3 result{};
    for (size_t r = 0; r < 3; ++r)
        result[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
    return result;
}

inline double Distance(const Point3& a, const Point3& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The largest distance, over the body's box corners, between where the found map and the known
// map send them (mm).
inline double CornerError(const Matrix4d& found, const AffineMap& known) {
    double worst = 0.0;
    for (const Point3& corner : phantoms::BodyBoxCorners())
        worst = std::max(worst, Distance(Apply(found, corner), known.Apply(corner)));
    return worst;
}

} // namespace phantom_volumes
