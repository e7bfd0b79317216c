/*
 * Builds the sample atlas's geometry from fixed tables and a fixed seed, so the same area and
 * slice give the same shapes again. Flat shapes start in SampleSliceOutlines, which walks the
 * structure table, has AddStructureOutlines draw what lies on the slice and sorts the result by
 * layer; SampleOutlineRecords repeats this over an area's slices and converts millimetres to grid
 * units. Solid models take a second path: SampleEllipsoids sets centres and half axes,
 * EllipsoidMesh makes triangles of them and PolyDataText makes text, joined in SampleModelEntries.
 * Many positions in a slice are offsets from the skin ellipse of SkinHalfAxes, so those structures
 * follow the body's contour.
 */
#include "tools/atlasgen/SampleShapes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace sample_atlas {

namespace {

// Base of the seeds made in Jitter; a new value moves the points of the jittered outlines, while
// the arch and the midline line stay as they are.
constexpr uint32_t ShapeSeed = 20261214u;
// Radial jitter of an outline, as a fraction of its radius.
constexpr double JitterAmplitude = 0.012;

// Outline jitter from mt19937 words mapped to numbers here: the standard distributions differ
// between library implementations, the engine does not.
class Jitter {
  public:
    // The seed depends on area, slice and structure alone, so an outline does not change when
    // other structures are added or drawn in another order. The sum is unsigned and may wrap
    // without harm. Area 1, slice 1, structure 100 gives 20261214 + 1000003 + 7919 + 10472900 =
    // 31742036.
    Jitter(int32_t area, int32_t slice, int32_t structureId)
        : engine_(ShapeSeed + static_cast<uint32_t>(area) * 1000003u + static_cast<uint32_t>(slice) * 7919u +
                  static_cast<uint32_t>(structureId) * 104729u) {}
    // A number in [-1, 1).
    double Next() { return static_cast<double>(engine_() >> 8) / 8388608.0 - 1.0; }

  private:
    // Advances with each Next call, so the order in which outlines draw their numbers is part of
    // their shape. Next keeps the top 24 bits of a word, 0 to 16777215, and dividing by 8388608
    // and subtracting 1 maps them evenly from -1 to just below 1.
    std::mt19937 engine_;
};

// Half axes of the skin at one slice, in millimetres: a runs across the body (x), b from front to
// back (y).
struct SkinKey {
    int32_t slice;
    double a;
    double b;
};

// Area 2 gets the chest table and any other number the head table. SkinHalfAxes needs a table that
// is not empty and whose slices strictly ascend, since it reads both ends and divides by the gap
// between neighbours.
const std::vector<SkinKey>& SkinKeys(int32_t area) {
    // From the area's feet end (slice 1) up: the neck widening into the skull, the crown last.
    static const std::vector<SkinKey> head = {{1, 50, 58},  {11, 48, 56}, {15, 52, 64}, {20, 56, 72}, {23, 64, 84},
                                              {27, 70, 92}, {33, 70, 92}, {37, 60, 78}, {40, 38, 48}};
    static const std::vector<SkinKey> chest = {{1, 150, 100}, {6, 155, 104}, {26, 150, 100}, {30, 120, 85}};
    return area == 2 ? chest : head;
}

// One factor scales both radii, so a point moves along its own ray from the centre and the outline
// stays star-shaped, as Fan requires. A call takes PointsPerOutline numbers from the jitter, and a
// second ellipse of the same structure continues where the first stopped.
std::vector<Point2> EllipsePoints(Point2 centre, double rx, double ry, Jitter& jitter) {
    std::vector<Point2> points;
    for (int32_t i = 0; i < PointsPerOutline; ++i) {
        const double angle = 2 * std::numbers::pi * i / PointsPerOutline;
        const double scale = 1 + JitterAmplitude * jitter.Next();
        points.push_back({centre.x + rx * scale * std::cos(angle), centre.y + ry * scale * std::sin(angle)});
    }
    return points;
}

// A fan from the centre covers an outline that is star-shaped about it exactly.
std::vector<std::array<Point2, 3>> Fan(Point2 centre, const std::vector<Point2>& points) {
    std::vector<std::array<Point2, 3>> triangles;
    // The modulo closes the ring: with 48 points the last triangle joins point 47 to point 0.
    for (size_t i = 0; i < points.size(); ++i)
        triangles.push_back({centre, points[i], points[(i + 1) % points.size()]});
    return triangles;
}

SliceOutline MakeOutline(const SampleStructure& structure, std::vector<Point2> points, Point2 inside) {
    SliceOutline outline;
    outline.structureId = structure.id;
    outline.layer = structure.layer;
    outline.kind = OutlineKind(structure.form);
    // Kind 0 is the kind that gets fill triangles here. They are built before the points are moved
    // into the outline, because the vector is empty to rely on afterwards.
    if (outline.kind == 0)
        outline.triangles = Fan(inside, points);
    outline.points = std::move(points);
    outline.inside = inside;
    return outline;
}

SliceOutline Ellipse(const SampleStructure& structure, Point2 centre, double rx, double ry, Jitter& jitter) {
    return MakeOutline(structure, EllipsePoints(centre, rx, ry, jitter), centre);
}

// Works on its own copy, so the caller keeps the original. Points, triangles and inside point must
// flip together to stay consistent, while ids, layer and chain keys are carried over. With the
// midline at 100, x = 74 becomes 126. The winding direction reverses, which PolygonArea ignores.
SliceOutline Mirror(SliceOutline outline, double midline) {
    auto flip = [midline](Point2& point) { point.x = 2 * midline - point.x; };
    for (Point2& point : outline.points)
        flip(point);
    for (auto& triangle : outline.triangles) {
        for (Point2& point : triangle)
            flip(point);
    }
    flip(outline.inside);
    return outline;
}

// A U-shaped arch open posteriorly: a band 6 mm wide along a half circle in front and two
// straight arms running back. Its outline is the outer edge and then the inner edge backwards;
// the band's quads, split in two, cover it.
SliceOutline Arch(const SampleStructure& structure, Point2 arcCentre, double radius, double armLength) {
    // Half of the points go to the outer edge and half to the inner one, so the arch has as many
    // points as an ellipse. The radius must exceed HalfWidth or the inner edge would fold over.
    constexpr int32_t Samples = PointsPerOutline / 2;
    constexpr double HalfWidth = 3;
    const double arcLength = std::numbers::pi * radius;
    const double total = 2 * armLength + arcLength;
    std::vector<Point2> outer, inner;
    for (int32_t i = 0; i < Samples; ++i) {
        // Walks the band's centre line in equal steps from the back end of the right arm to the
        // back end of the left. Dividing by Samples - 1 puts a sample on both ends: radius 50 and
        // arms of 20 give a total of about 197.08 and 23 steps of about 8.57.
        const double s = total * i / (Samples - 1);
        Point2 centre, normal; // normal points outwards
        if (s <= armLength) {
            centre = {arcCentre.x - radius, arcCentre.y + armLength - s};
            normal = {-1, 0};
        } else if (s <= armLength + arcLength) {
            // The angle runs from pi to 2 pi, so the normal starts at (-1, 0) and ends at (1, 0),
            // matching the two arms without a kink.
            const double angle = std::numbers::pi + (s - armLength) / radius; // through the front (y below centre)
            normal = {std::cos(angle), std::sin(angle)};
            centre = {arcCentre.x + radius * normal.x, arcCentre.y + radius * normal.y};
        } else {
            centre = {arcCentre.x + radius, arcCentre.y + (s - armLength - arcLength)};
            normal = {1, 0};
        }
        outer.push_back({centre.x + HalfWidth * normal.x, centre.y + HalfWidth * normal.y});
        inner.push_back({centre.x - HalfWidth * normal.x, centre.y - HalfWidth * normal.y});
    }
    SliceOutline outline;
    outline.structureId = structure.id;
    outline.layer = structure.layer;
    outline.kind = OutlineKind(structure.form);
    outline.points = outer;
    // The inner edge is appended backwards so that the ring runs round the band once; in forward
    // order the closing edges would cross it.
    outline.points.insert(outline.points.end(), inner.rbegin(), inner.rend());
    for (int32_t i = 0; i + 1 < Samples; ++i) {
        // 24 samples give 23 quads and so 46 triangles. The two ends of the band stay open because
        // no quad joins the last sample to the first.
        outline.triangles.push_back({outer[i], outer[i + 1], inner[i]});
        outline.triangles.push_back({inner[i], outer[i + 1], inner[i + 1]});
    }
    // The arc's centre lies in the open gap, so the point chosen is the foremost one of the band's
    // centre line.
    outline.inside = {arcCentre.x, arcCentre.y - radius};
    return outline;
}

// Appends the outlines of one structure on one slice.
void AddStructureOutlines(const SampleArea& area, int32_t slice, const SampleStructure& structure,
                          std::vector<SliceOutline>& out) {
    const Point2 axes = SkinHalfAxes(area, slice);
    const double a = axes.x;
    const double b = axes.y;
    const double cx = area.MidlineX();
    const double cy = area.scaleY / 2;
    // Shared by the helpers below; structures that draw several ellipses therefore get a different
    // wobble on each, in call order.
    Jitter jitter(area.number, slice, structure.id);
    auto ellipse = [&](double x, double y, double rx, double ry) {
        out.push_back(Ellipse(structure, {x, y}, rx, ry, jitter));
    };
    // Made on the right (x below the midline), then mirrored.
    auto pair = [&](double dx, double y, double rx, double ry) {
        SliceOutline right = Ellipse(structure, {cx - dx, y}, rx, ry, jitter);
        // Mirroring the finished right outline, instead of drawing a second ellipse, keeps the
        // sides exact images, since a new ellipse would take fresh jitter. It must happen before
        // right is moved out.
        SliceOutline left = Mirror(right, cx);
        out.push_back(std::move(right));
        out.push_back(std::move(left));
    };
    const bool head = area.number == 1;
    // The skin's front is at cy - b and its back at cy + b, so offsets from these keep a fixed
    // depth below the skin as the slice changes. Structure 101 in the head on slice 1, where b is
    // 58, is centred at cy + 42 with radius 5, and its back edge lies about 11 mm inside the skin.
    // An id without a case adds nothing.
    switch (structure.id) {
    case 100:
        ellipse(cx, cy, a, b);
        return;
    case ReferenceOutlineId: {
        // 2 mm outside the skin along each radius.
        Jitter skinJitter(area.number, slice, 100);
        // Uses the seed of structure 100 in place of its own, so these points equal the skin's
        // before they are pushed out. Both cases must keep the same centre, axes and first use of
        // the jitter for the gap to stay even.
        std::vector<Point2> points = EllipsePoints({cx, cy}, a, b, skinJitter);
        for (Point2& point : points) {
            const double dx = point.x - cx;
            const double dy = point.y - cy;
            const double length = std::hypot(dx, dy);
            // Lengthens the offset by 2 without turning it: (30, 40) has length 50 and becomes
            // (31.2, 41.6), of length 52. The skin's half axes are far above zero, so the division
            // is defined.
            point = {point.x + 2 * dx / length, point.y + 2 * dy / length};
        }
        out.push_back(MakeOutline(structure, std::move(points), {cx, cy}));
        return;
    }
    case 101:
        return head ? ellipse(cx, cy + b - 16, 5, 5) : ellipse(cx, cy + b - 18, 6, 6);
    case 102:
        return head ? ellipse(cx, cy + b - 33, 11, 11) : ellipse(cx, cy + b - 38, 13, 13);
    case 103:
        return head ? ellipse(cx, cy + b - 50, 5, 5) : ellipse(cx + 8, cy + b - 60, 6, 6);
    case 104:
        return head ? ellipse(cx, cy + b - 66, 8, 8) : ellipse(cx, cy + b - 80, 9, 9);
    case 1003: {
        SliceOutline right = Ellipse(structure, {cx - 26, cy + 8}, 1.5, 1.5, jitter);
        // The chain key tells the two sides apart and the link key carries the slice number. Both
        // are set before mirroring so that the left outline inherits the link key and needs just
        // its own chain key.
        right.chainKey = RightChainKey;
        right.linkKey = slice;
        SliceOutline left = Mirror(right, cx);
        left.chainKey = LeftChainKey;
        out.push_back(std::move(right));
        out.push_back(std::move(left));
        return;
    }
    case 1004: {
        const double radius = a - 14;
        out.push_back(Arch(structure, {cx, cy - b + radius + 8}, radius, 20));
        return;
    }
    case 1005:
        return pair(a - 16, cy + 5, 8, 12);
    case 1006:
        return pair(a - 20, cy - b + 42, 7, 9);
    case 1008:
        return ellipse(cx, cy - b + 24, 11, 11);
    case 1009:
        return pair(22, cy + 2, 4, 4);
    case 1010:
        return ellipse(cx, cy + 12, 10, 10);
    case 1011: {
        std::vector<Point2> points;
        // A straight line on the midline from 0.6 b in front of the centre to 0.6 b behind it,
        // both ends included. Having one x throughout, it encloses no area, so its draw order
        // rounds to 0.
        for (int32_t i = 0; i < PointsPerOutline; ++i)
            points.push_back({cx, cy - 0.6 * b + 1.2 * b * i / (PointsPerOutline - 1)});
        out.push_back(MakeOutline(structure, std::move(points), {cx, cy}));
        return;
    }
    case 1012:
        return ellipse(cx, cy - b + 30, 18, 12);
    case 1013:
        return ellipse(cx, cy, a - 5, b - 5);
    case 2003:
        return ellipse(cx + 26, cy + b - 74, 11, 11);
    case 2004:
        return ellipse(cx, cy - b + 14, 18, 7);
    case 2005: {
        std::vector<SliceOutline> right;
        // These angles have a negative cosine and so lie on the right side; those below 180 are
        // behind the centre and the others in front. With a = 150, 110 degrees gives x = cx -
        // 44.1, and its mirror image cx + 44.1.
        for (double degrees : {110.0, 150.0, 210.0, 250.0}) {
            const double angle = degrees * std::numbers::pi / 180;
            right.push_back(
                Ellipse(structure, {cx + 0.86 * a * std::cos(angle), cy + 0.86 * b * std::sin(angle)}, 5, 5, jitter));
        }
        // The four right outlines go out before the four left ones, and the later stable sort
        // keeps that order.
        for (const SliceOutline& outline : right)
            out.push_back(outline);
        for (const SliceOutline& outline : right)
            out.push_back(Mirror(outline, cx));
        return;
    }
    case 2008:
        return ellipse(cx - 22, cy - 18, 8, 8);
    default:
        return;
    }
}

// Returns the centre depth and the half axis along z; the third number is unused filler. The first
// range of the area decides, and without one the result is zeros, which would give a flat
// ellipsoid at depth 0.
std::array<double, 3> DepthSpan(const SampleArea& area, const SampleStructure& structure) {
    for (const SliceRange& range : structure.ranges) {
        if (range.area == area.number) {
            const double low = (range.first - area.sliceStart) * area.sliceThickness;
            // The last slice counts with its full thickness, hence the + 1. Slices 3 to 12 of 5
            // mm, with the area starting at 1, span 10 to 60: the centre is 35 and the half axis
            // 22.5, so 5 percent stays free at either end.
            const double high = (range.last - area.sliceStart + 1) * area.sliceThickness;
            return {(low + high) / 2, 0.45 * (high - low), 0};
        }
    }
    return {0, 0, 0};
}

std::string FormatMeshNumber(double value) {
    return FormatReal(value, 4);
}

} // namespace

// Interpolates linearly between the two keys around the slice and holds the end values outside the
// table. Head slice 25 lies halfway between keys 23 (64, 84) and 27 (70, 92), which gives (67,
// 88).
Point2 SkinHalfAxes(const SampleArea& area, int32_t slice) {
    const std::vector<SkinKey>& keys = SkinKeys(area.number);
    if (slice <= keys.front().slice)
        return {keys.front().a, keys.front().b};
    for (size_t i = 1; i < keys.size(); ++i) {
        if (slice <= keys[i].slice) {
            // The cast is needed because integer division would give 0 for the slices between two
            // keys and turn the slope into steps.
            const double t = static_cast<double>(slice - keys[i - 1].slice) / (keys[i].slice - keys[i - 1].slice);
            return {keys[i - 1].a + t * (keys[i].a - keys[i - 1].a), keys[i - 1].b + t * (keys[i].b - keys[i - 1].b)};
        }
    }
    return {keys.back().a, keys.back().b};
}

std::vector<SliceOutline> SampleSliceOutlines(const SampleArea& area, int32_t slice) {
    std::vector<SliceOutline> outlines;
    for (const SampleStructure& structure : SampleStructures()) {
        // Structures of the Model form have no outlines here; SampleEllipsoids lists the solid
        // shapes by id.
        if (structure.form != StructureForm::Model && structure.OnSlice(area.number, slice))
            AddStructureOutlines(area, slice, structure, outlines);
    }
    // An unstable sort could swap outlines of equal layer, changing the table order and the order
    // of right and left sides.
    std::stable_sort(outlines.begin(), outlines.end(),
                     [](const SliceOutline& x, const SliceOutline& y) { return x.layer < y.layer; });
    return outlines;
}

// Shoelace sum over the closed ring; the absolute value makes the winding irrelevant. Corners
// (0,0), (4,0), (4,3), (0,3) sum to 24 and give 12. An empty list gives 0.
double PolygonArea(const std::vector<Point2>& points) {
    double twice = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point2& p = points[i];
        const Point2& q = points[(i + 1) % points.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return std::abs(twice) / 2;
}

std::vector<OutlineRecord> SampleOutlineRecords(const SampleArea& area) {
    // The grid has 512 units across the area in both directions, whatever its size, so x and y
    // need their own factors: a width of 256 mm gives 2 units per millimetre.
    const double toGridX = 512.0 / area.scaleX;
    const double toGridY = 512.0 / area.scaleY;
    auto grid = [&](const Point2& point) {
        return GridPoint{static_cast<float>(point.x * toGridX), static_cast<float>(point.y * toGridY)};
    };
    std::vector<OutlineRecord> records;
    for (int32_t slice = area.sliceStart; slice <= area.sliceEnd; ++slice) {
        for (const SliceOutline& outline : SampleSliceOutlines(area, slice)) {
            OutlineRecord record;
            record.area = area.number;
            record.slice = slice;
            record.layer = outline.layer;
            record.structureId = outline.structureId;
            record.chainKey = outline.chainKey;
            record.linkKey = outline.linkKey;
            // The result is used unchecked, which holds because the outline's id was taken from
            // the structure table.
            record.name = FindSampleStructure(outline.structureId)->name;
            record.kind = outline.kind;
            // Measured on the millimetre points, before the grid scaling, and rounded to whole
            // square millimetres; a circle of radius 5 gives roughly 78.
            record.drawOrder = static_cast<int32_t>(std::lround(PolygonArea(outline.points)));
            for (const Point2& point : outline.points)
                record.points.push_back(grid(point));
            for (const auto& triangle : outline.triangles)
                record.triangles.push_back({grid(triangle[0]), grid(triangle[1]), grid(triangle[2])});
            records.push_back(std::move(record));
        }
    }
    return records;
}

// An area number that is not found, or one other than 1 and 2, yields an empty list. The ids named
// below must exist in the structure table because span dereferences the lookup.
std::vector<Ellipsoid> SampleEllipsoids(int32_t areaNumber) {
    const SampleArea* area = FindSampleArea(areaNumber);
    if (area == nullptr)
        return {};
    const double cx = area->MidlineX();
    const double cy = area->scaleY / 2;
    auto span = [&](int32_t id) { return DepthSpan(*area, *FindSampleStructure(id)); };
    std::vector<Ellipsoid> shapes;
    // One ellipsoid on the right and its mirror image on the left.
    auto pair = [&](int32_t id, double dx, double y, double rx, double ry) {
        const auto z = span(id);
        shapes.push_back({id, {cx - dx, y, z[0]}, {rx, ry, z[1]}});
        shapes.push_back({id, {cx + dx, y, z[0]}, {rx, ry, z[1]}});
    };
    if (areaNumber == 1) {
        const auto brain = span(1001);
        shapes.push_back({1001, {cx, cy, brain[0]}, {58, 76, brain[1]}});
        pair(1002, 32, cy - 70, 11, 11);
        pair(1007, 12, cy - 9, 6, 9);
    } else if (areaNumber == 2) {
        pair(2001, 72, cy, 52, 68);
        const auto heart = span(2002);
        shapes.push_back({2002, {cx + 24, cy - 22, heart[0]}, {48, 40, heart[1]}});
    }
    return shapes;
}

// Refines an icosahedron on the unit sphere and stretches it to the half axes at the end;
// stretching earlier would make normalise pull the new points back to a sphere.
TriangleMesh EllipsoidMesh(const Ellipsoid& ellipsoid) {
    // The golden ratio, which makes the 30 edges of the 12 corners below equally long.
    const double t = (1 + std::sqrt(5.0)) / 2;
    std::vector<std::array<double, 3>> points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                                 {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                                 {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int32_t, 3>> triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                                     {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                                     {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                                     {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    auto normalise = [](std::array<double, 3> p) {
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        return std::array<double, 3>{p[0] / length, p[1] / length, p[2] / length};
    };
    for (auto& point : points)
        point = normalise(point);
    // Two subdivisions (20 -> 80 -> 320 triangles); shared edge midpoints keep the mesh closed.
    for (int round = 0; round < 2; ++round) {
        // Maps an edge to the index of its midpoint. The 30 edges of the first round take the
        // points from 12 to 42, and the 120 of the second to 162.
        std::map<std::pair<int32_t, int32_t>, int32_t> midpoints;
        auto midpoint = [&](int32_t i, int32_t j) {
            // Two neighbouring triangles name their shared edge in opposite directions; sorting
            // the ends makes (7, 3) and (3, 7) one key, so the midpoint is created once and leaves
            // no seam.
            const auto key = std::minmax(i, j);
            auto found = midpoints.find(key);
            if (found != midpoints.end())
                return found->second;
            const auto& p = points[i];
            const auto& q = points[j];
            // The new point is computed in full before push_back runs. That call may move the
            // storage, so p and q must not be used after it.
            points.push_back(normalise({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2}));
            const auto index = static_cast<int32_t>(points.size() - 1);
            midpoints.emplace(key, index);
            return index;
        };
        std::vector<std::array<int32_t, 3>> finer;
        for (const auto& tri : triangles) {
            const int32_t ab = midpoint(tri[0], tri[1]);
            const int32_t bc = midpoint(tri[1], tri[2]);
            const int32_t ca = midpoint(tri[2], tri[0]);
            // Three corner triangles and the middle one, each listed in the parent's turning
            // direction so that the surface keeps facing the same way.
            finer.push_back({tri[0], ab, ca});
            finer.push_back({tri[1], bc, ab});
            finer.push_back({tri[2], ca, bc});
            finer.push_back({ab, bc, ca});
        }
        triangles = std::move(finer);
    }
    TriangleMesh mesh;
    for (const auto& point : points) {
        mesh.points.push_back({ellipsoid.centre[0] + ellipsoid.halfAxes[0] * point[0],
                               ellipsoid.centre[1] + ellipsoid.halfAxes[1] * point[1],
                               ellipsoid.centre[2] + ellipsoid.halfAxes[2] * point[2]});
    }
    mesh.triangles = std::move(triangles);
    return mesh;
}

// The title fills the second line of the legacy VTK header, so it must not contain a line feed.
std::string PolyDataText(const TriangleMesh& mesh, const std::string& title) {
    std::string text = "# vtk DataFile Version 3.0\n" + title + "\nASCII\nDATASET POLYDATA\n";
    text += "POINTS " + std::to_string(mesh.points.size()) + " float\n";
    for (const auto& point : mesh.points)
        text += FormatMeshNumber(point[0]) + " " + FormatMeshNumber(point[1]) + " " + FormatMeshNumber(point[2]) + "\n";
    // The second number counts the integers that follow, four per triangle: the leading 3 and
    // three indices. A mesh of 320 triangles gives "POLYGONS 320 1280".
    text +=
        "POLYGONS " + std::to_string(mesh.triangles.size()) + " " + std::to_string(mesh.triangles.size() * 4) + "\n";
    for (const auto& triangle : mesh.triangles) {
        text += "3 " + std::to_string(triangle[0]) + " " + std::to_string(triangle[1]) + " " +
                std::to_string(triangle[2]) + "\n";
    }
    return text;
}

// A paired structure yields two entries with the same id, one per side, so ids are not unique in
// the result. Area 1 gives five entries and area 2 three.
std::vector<ModelEntry> SampleModelEntries(int32_t area) {
    std::vector<ModelEntry> models;
    for (const Ellipsoid& ellipsoid : SampleEllipsoids(area)) {
        models.push_back({ellipsoid.structureId,
                          PolyDataText(EllipsoidMesh(ellipsoid), FindSampleStructure(ellipsoid.structureId)->name)});
    }
    return models;
}

} // namespace sample_atlas
