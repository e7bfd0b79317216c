// The shape functions of the sample atlas: the outlines of every structure on every slice (in
// body millimetres, with fill triangles), their object records in 512-grid units, and the
// structures' ready-made meshes (ellipsoids from a subdivided icosahedron) as legacy VTK text.
//
// Body coordinates: x from the patient's right (x = 0) to left, y from anterior (y = 0) to
// posterior, z = body depth, rising from the area's feet end (slice 1) toward the head; the
// midline is x = ScaleX / 2. Paired structures are made on the
// right and mirrored exactly about the midline.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/atlasgen/PackageWriters.h"
#include "tools/atlasgen/SampleAnatomy.h"

namespace sample_atlas {

inline constexpr int32_t PointsPerOutline = 48;
inline constexpr int32_t RightChainKey = 1;
inline constexpr int32_t LeftChainKey = 2;

struct Point2 {
    double x = 0;
    double y = 0;
};

struct SliceOutline {
    int32_t structureId = 0;
    int32_t layer = 0;
    int32_t kind = 0;
    int32_t chainKey = 0;
    int32_t linkKey = 0;
    std::vector<Point2> points;
    std::vector<std::array<Point2, 3>> triangles;
    Point2 inside; // a point inside the outline (on it, for an open line)
};

// Half axes of the skin ellipse of a slice.
Point2 SkinHalfAxes(const SampleArea& area, int32_t slice);
// The outlines of one slice in record order: ascending layer, table order within a layer.
std::vector<SliceOutline> SampleSliceOutlines(const SampleArea& area, int32_t slice);
// Every object record of an area, grouped by slice, in grid units; draw-order keys rise with
// the outline's area, so smaller structures sort first.
std::vector<OutlineRecord> SampleOutlineRecords(const SampleArea& area);
double PolygonArea(const std::vector<Point2>& points);

struct Ellipsoid {
    int32_t structureId = 0;
    std::array<double, 3> centre{};
    std::array<double, 3> halfAxes{};
};

struct TriangleMesh {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int32_t, 3>> triangles;
};

std::vector<Ellipsoid> SampleEllipsoids(int32_t area);
// A closed mesh of 320 triangles.
TriangleMesh EllipsoidMesh(const Ellipsoid& ellipsoid);
// Legacy VTK poly-data text, numbers "%.4f".
std::string PolyDataText(const TriangleMesh& mesh, const std::string& title);
std::vector<ModelEntry> SampleModelEntries(int32_t area);

} // namespace sample_atlas
