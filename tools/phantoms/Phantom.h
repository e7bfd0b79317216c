// Analytic test phantoms for registration: a body that no rotation maps onto itself, sampled onto
// voxel grids under a known rigid or affine map, so a registration's answer can be checked
// against the map. Points are in millimetres in a grid's centred frame (the grid's centre at 0).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace phantoms {

using Point3 = std::array<double, 3>;

// x -> linear * x + offset; linear row by row.
struct AffineMap {
    std::array<double, 9> linear{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    Point3 offset{0.0, 0.0, 0.0};

    Point3 Apply(const Point3& point) const;
    AffineMap Inverse() const;
    // This map after the other one: x -> this(other(x)).
    AffineMap After(const AffineMap& other) const;
};

// x -> R (x - centre) + centre + translation, R turning by degrees about the axis (normalised here).
AffineMap RotationMap(const Point3& axis, double degrees, const Point3& centre, const Point3& translation);
// x -> diag(scale) x.
AffineMap ScaleMap(const Point3& scale);

struct PhantomGrid {
    std::array<int32_t, 3> dimensions{64, 64, 48};
    Point3 spacing{2.0, 2.0, 2.0};
};

// The phantom in its own frame, 0..1: an ellipsoid body (0.3) holding two off-centre ellipsoids
// (0.6, 0.9), a bright sphere (1.0) off every axis and a tilted cylinder (0.5); 0 outside.
float PhantomValue(const Point3& point);

// The voxels (x fastest, then y, then z) of the phantom moved by the map: the phantom's point p
// lies at moved(p) in the grid's centred frame. Each voxel averages 2 x 2 x 2 samples.
std::vector<float> SamplePhantom(const PhantomGrid& grid, const AffineMap& moved = AffineMap());

// The eight corners of the body's bounding box, in the phantom's frame.
std::array<Point3, 8> BodyBoxCorners();
// Points that mark the phantom's features (centres of its parts, ends of the cylinder, the
// body's poles), in the phantom's frame.
std::vector<Point3> FeaturePoints();

} // namespace phantoms
