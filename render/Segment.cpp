/*
 * Turns drawn outlines into a solid mesh. AddContour clips an outline to the box, drops repeated
 * points, fills it through the tessellator and stores the result; SlabMesh then builds one mesh
 * from every stored contour. The fill gives the top and bottom faces while WindingNumber decides
 * which edges get walls, so both must follow the same non-zero rule or the slab would not close.
 * Contours are copied out under their lock and meshed after it is released.
 */
#include "render/Segment.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "foundation/StringHelpers.h"
#include "render/ObjectColor.h"
#include "render/TessPolyData.h"
#include "render/Tessellation.h"

namespace {

std::atomic<int32_t> SegmentNumber{1};

// Twice the signed area of the triangle spanned by a and b, positive when b lies counter-clockwise
// of a: (1, 0) with (0, 1) gives 1.
double Cross(const glm::dvec2& a, const glm::dvec2& b) {
    return a.x * b.y - a.y * b.x;
}

// Points nearer than the tolerance to the one before (the last also to the first) dropped.
std::vector<glm::dvec2> WithoutRepeats(const std::vector<glm::dvec2>& outline, double tolerance) {
    std::vector<glm::dvec2> kept;
    kept.reserve(outline.size());
    // Measured from the last point kept, not the last one read, so a run of tiny steps still
    // yields a point once it has moved far enough.
    for (const auto& point : outline)
        if (kept.empty() || glm::distance(kept.back(), point) > tolerance)
            kept.push_back(point);
    // The closing edge runs from the last point back to the first, so a stroke ending where it
    // began would leave an edge of almost no length. One point is left at least.
    while (kept.size() > 1 && glm::distance(kept.back(), kept.front()) <= tolerance)
        kept.pop_back();
    return kept;
}

// The tessellator's triangles, each turned counter-clockwise; slivers of no area left out.
std::vector<std::array<glm::dvec2, 3>> FillOutline(const std::vector<glm::dvec2>& outline) {
    std::vector<glm::vec2> points;
    points.reserve(outline.size());
    for (const auto& point : outline)
        points.emplace_back(float(point.x), float(point.y));
    const vtkSmartPointer<vtkPolyData> triangles = TessPrimitivesToPolyData(TessellateOutlineTriangles(points));
    std::vector<std::array<glm::dvec2, 3>> fill;
    vtkCellArray* cells = triangles->GetPolys();
    if (cells == nullptr)
        return fill;
    cells->InitTraversal();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    while (cells->GetNextCell(count, ids)) {
        if (count != 3)
            continue;
        std::array<glm::dvec2, 3> triangle;
        for (int i = 0; i < 3; ++i) {
            double p[3];
            triangles->GetPoint(ids[i], p);
            triangle[size_t(i)] = {p[0], p[1]};
        }
        // Positive for counter-clockwise corners, zero when they lie on one line. Swapping two
        // corners turns a clockwise triangle round without moving it; Area and the facing of the
        // slab's top and bottom rely on that.
        const double twiceArea = Cross(triangle[1] - triangle[0], triangle[2] - triangle[0]);
        if (twiceArea == 0.0)
            continue;
        if (twiceArea < 0.0)
            std::swap(triangle[1], triangle[2]);
        fill.push_back(triangle);
    }
    return fill;
}

// The closed outline's edges, each cut where other edges cross it, so that every piece lies
// wholly on one side of the fill's border.
std::vector<std::pair<glm::dvec2, glm::dvec2>> SplitAtCrossings(const std::vector<glm::dvec2>& outline) {
    std::vector<std::pair<glm::dvec2, glm::dvec2>> pieces;
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i) {
        const glm::dvec2 a = outline[i];
        const glm::dvec2 d = outline[(i + 1) % n] - a;
        // Fractions along the edge, 0 at a and 1 at the next point. Both ends are there from the
        // start, so an uncrossed edge comes out as one piece.
        std::vector<double> cuts{0.0, 1.0};
        for (size_t j = 0; j < n; ++j) {
            if (j == i)
                continue;
            const glm::dvec2 c = outline[j];
            const glm::dvec2 e = outline[(j + 1) % n] - c;
            const double denominator = Cross(d, e);
            // Parallel edges, also ones lying on top of each other, have no single crossing point
            // and cut nothing.
            if (denominator == 0.0)
                continue;
            // Solves a + t * d = c + u * e. With a (0, 0), d (4, 0), c (1, -1) and e (0, 2) the
            // denominator is 8, t is 2 / 8 = 0.25 and u is 4 / 8 = 0.5: a cut at (1, 0).
            const double t = Cross(c - a, e) / denominator;
            const double u = Cross(c - a, d) / denominator;
            // The ends of this edge are cuts already, so t must lie strictly between them; u may
            // touch the other edge's ends, so a corner resting on this edge cuts it too.
            if (t > 0.0 && t < 1.0 && u >= 0.0 && u <= 1.0)
                cuts.push_back(t);
        }
        std::sort(cuts.begin(), cuts.end());
        // Several edges crossing at one spot give equal cuts, and the test skips the empty piece
        // between them.
        for (size_t k = 0; k + 1 < cuts.size(); ++k)
            if (cuts[k + 1] > cuts[k])
                pieces.emplace_back(a + cuts[k] * d, a + cuts[k + 1] * d);
    }
    return pieces;
}

// Every contour's slab: its fill on top (facing +z) and below (facing -z) and a wall on each
// edge that parts the filled inside from the outside, facing out. Each face has its own points,
// so each point carries its face's normal.
vtkSmartPointer<vtkPolyData> SlabMesh(const std::vector<SegmentContour>& contours) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetNumberOfComponents(3);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // Points and normals are appended in step, so the nth normal belongs to the nth point.
    const auto triangle = [&](const std::array<glm::dvec3, 3>& corners, const glm::dvec3& normal) {
        vtkIdType ids[3];
        for (size_t i = 0; i < 3; ++i) {
            ids[i] = points->InsertNextPoint(corners[i].x, corners[i].y, corners[i].z);
            normals->InsertNextTuple3(normal.x, normal.y, normal.z);
        }
        polys->InsertNextCell(3, ids);
    };
    for (const SegmentContour& contour : contours) {
        const double bottom = contour.depth - contour.thickness / 2;
        const double top = contour.depth + contour.thickness / 2;
        for (const auto& [a, b, c] : contour.fill) {
            triangle({glm::dvec3(a, top), glm::dvec3(b, top), glm::dvec3(c, top)}, {0.0, 0.0, 1.0});
            // b and c change places so that the corners run counter-clockwise when seen from
            // below.
            triangle({glm::dvec3(a, bottom), glm::dvec3(c, bottom), glm::dvec3(b, bottom)}, {0.0, 0.0, -1.0});
        }
        const std::vector<glm::dvec2>& outline = contour.outline;
        // A piece drawn over again (a loop drawn twice round) gets one wall.
        std::set<std::array<double, 4>> walled;
        for (const auto& [a, b] : SplitAtCrossings(outline)) {
            const double length = glm::distance(a, b);
            // Orders the ends by x, then y, so a piece drawn in either direction gives the same
            // key.
            const glm::dvec2 first = a.x < b.x || (a.x == b.x && a.y < b.y) ? a : b;
            const glm::dvec2 second = first == a ? b : a;
            if (length == 0.0 || !walled.insert({first.x, first.y, second.x, second.y}).second)
                continue;
            // The unit normal to the right of the way from a to b: going along +x it is (0, -1).
            const glm::dvec2 right = glm::dvec2(b.y - a.y, a.x - b.x) / length;
            const glm::dvec2 middle = (a + b) / 2.0;
            // Looks a thousandth of the piece's length to either side of its middle. The pieces
            // were cut at the crossings, so this one place answers for the whole piece.
            const double step = length * 1e-3;
            const bool insideRight = WindingNumber(outline, middle + step * right) != 0;
            const bool insideLeft = WindingNumber(outline, middle - step * right) != 0;
            // Inside on both sides (a piece running through the fill) or on neither (a spike): no
            // wall.
            if (insideRight == insideLeft)
                continue;
            const glm::dvec3 a0(a, bottom), a1(a, top), b0(b, bottom), b1(b, top);
            // The outside lies to the right, as along a counter-clockwise outline, so the normal
            // points right and a0, b0, b1 run counter-clockwise seen from there. The other branch
            // mirrors both.
            if (!insideRight) {
                const glm::dvec3 normal(right, 0.0);
                triangle({a0, b0, b1}, normal);
                triangle({a0, b1, a1}, normal);
            } else {
                const glm::dvec3 normal(-right, 0.0);
                triangle({a0, a1, b1}, normal);
                triangle({a0, b1, b0}, normal);
            }
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    mesh->GetPointData()->SetNormals(normals);
    return mesh;
}

} // namespace

// A plain sum is enough because FillOutline turned every triangle counter-clockwise, so no term is
// negative; an empty fill gives 0.
double SegmentContour::Area() const {
    double twice = 0.0;
    for (const auto& [a, b, c] : fill)
        twice += Cross(b - a, c - a);
    return twice / 2;
}

// Each side of the box cuts the polygon that the side before it left (Sutherland-Hodgman). Where
// the outline leaves the box and returns, the result runs along the border, so it stays one closed
// outline.
std::vector<glm::dvec2> ClipOutlineToBox(const std::vector<glm::dvec2>& outline, const glm::dvec2& low,
                                         const glm::dvec2& high) {
    // One half-plane at a time: the axis, the bound, and whether the inside lies below it.
    std::vector<glm::dvec2> current = outline;
    const struct {
        int axis;
        double bound;
        bool below;
    } sides[4] = {{0, low.x, false}, {0, high.x, true}, {1, low.y, false}, {1, high.y, true}};
    for (const auto& side : sides) {
        if (current.empty())
            break;
        const auto inside = [&](const glm::dvec2& p) {
            return side.below ? p[side.axis] <= side.bound : p[side.axis] >= side.bound;
        };
        std::vector<glm::dvec2> next;
        next.reserve(current.size() + 4);
        for (size_t i = 0; i < current.size(); ++i) {
            // For the first point this is the last one, so the closing edge is cut as well.
            const glm::dvec2& a = current[(i + current.size() - 1) % current.size()];
            const glm::dvec2& b = current[i];
            const bool aIn = inside(a), bIn = inside(b);
            if (aIn != bIn) {
                // One end is inside and the other outside, so the divisor is never zero. With the
                // bound at 10, a at 8 and b at 12, t is 2 / 4 = 0.5.
                const double t = (side.bound - a[side.axis]) / (b[side.axis] - a[side.axis]);
                glm::dvec2 crossing = a + t * (b - a);
                // Rounding could leave the point just beside the bound, so it is set exactly.
                crossing[side.axis] = side.bound;
                next.push_back(crossing);
            }
            if (bIn)
                next.push_back(b);
        }
        current = std::move(next);
    }
    return current;
}

// Adds 1 for an edge going up past the point's height with the point on its left, and takes 1 off
// for one going down with the point on its right. An edge counts its lower end but not its upper
// one, so a corner at the point's height is not counted twice. A square drawn twice round
// counter-clockwise gives 2 inside and 0 outside.
int32_t WindingNumber(const std::vector<glm::dvec2>& outline, const glm::dvec2& point) {
    int32_t winding = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const glm::dvec2& a = outline[i];
        const glm::dvec2& b = outline[(i + 1) % outline.size()];
        const double side = Cross(b - a, point - a);
        if (a.y <= point.y) {
            if (b.y > point.y && side > 0.0)
                ++winding;
        } else if (b.y <= point.y && side < 0.0) {
            --winding;
        }
    }
    return winding;
}

Segment::Segment() {
    color = RandomOpaqueColor();
    // fetch_add gives each constructor its own number, even when two run at once.
    name_ = FormatString("SegmentedObject %d", SegmentNumber.fetch_add(1));
}

Segment::~Segment() = default;

void Segment::SetName(const std::string& name) {
    ScopedLock lock(nameLock_);
    name_ = name;
}

std::string Segment::GetName() {
    ScopedLock lock(nameLock_);
    return name_;
}

bool Segment::AddContour(const std::vector<glm::dvec2>& outline, double depth, double thickness, const glm::dvec2& low,
                         const glm::dvec2& high) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(thickness > 0.0) || !std::isfinite(depth) || !std::isfinite(thickness))
        return false;
    for (const auto& point : outline)
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            return false;
    // Tolerances scale with the box, so body areas of any unit behave alike.
    const double extent = std::max(glm::distance(low, high), 1e-9);
    SegmentContour contour;
    // With a box diagonal of 500, points up to 5e-7 apart count as one, and an area up to 2.5e-7
    // counts as none.
    contour.outline = WithoutRepeats(ClipOutlineToBox(outline, low, high), extent * 1e-9);
    contour.depth = depth;
    contour.thickness = thickness;
    if (contour.outline.size() < 3)
        return false;
    contour.fill = FillOutline(contour.outline);
    // Area sums the fill, so it has to come after FillOutline. A stroke that runs back over itself
    // ends here.
    if (contour.Area() <= extent * extent * 1e-12)
        return false;
    // Meshing works on this copy, so callers of GetContours need not wait for it.
    std::vector<SegmentContour> all;
    {
        ScopedLock lock(contourLock_);
        contours_.push_back(std::move(contour));
        all = contours_;
    }
    SetPolyData(SlabMesh(all), true);
    return true;
}

std::vector<SegmentContour> Segment::GetContours() {
    ScopedLock lock(contourLock_);
    return contours_;
}
