/*
 * Builds marker and guide geometry on the CPU and draws it through OpenGL. The tube, hemisphere
 * and sphere constructors derive a frame across an axis, fill a triangle-strip contour for 3-D and
 * project the same points onto x and y, where ConvexHull2D turns them into the flat outline.
 * Geometry is computed only there, so changing a centre or radius later does not move the shape. A
 * degenerate axis leaves both point lists empty. PolyLineTube gets its mesh from VTK instead, and
 * the plane cuts work on the stored contours.
 */
#include "render/Shapes.h"

#include <GL/glew.h>

#include <vtkCardinalSpline.h>
#include <vtkCellArray.h>
#include <vtkKochanekSpline.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyLine.h>
#include <vtkSmartPointer.h>
#include <vtkTubeFilter.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr float DegreesToRadians = 0.017453292f;
constexpr float SinglePi = static_cast<float>(M_PI);

// A deterministic frame around axis a: u and v across it, w along it. False for a zero axis,
// which has no shape.
bool PerpendicularFrame(const glm::dvec3& a, glm::dvec3& u, glm::dvec3& v, glm::dvec3& w) {
    // The squared length is tested, so NaN, infinity and an axis long enough to overflow it are
    // rejected too. The outputs are not written in that case, so callers must return without using
    // them.
    if (glm::dot(a, a) == 0.0 || !std::isfinite(glm::dot(a, a)))
        return false;
    // Crossing with the coordinate axis on which a is smallest keeps the product well away from
    // zero; ties keep the earlier axis. For a = (0, 0, 2) this picks x and gives u = (0, -1, 0), v
    // = (1, 0, 0), w = (0, 0, 1).
    int least = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(a[i]) < std::fabs(a[least]))
            least = i;
    glm::dvec3 e(0.0);
    e[least] = 1.0;
    u = glm::normalize(glm::cross(e, a));
    v = glm::normalize(glm::cross(a, u));
    w = glm::normalize(glm::cross(u, v));
    return true;
}

// Latitude bands of a sphere around the frame; the hemisphere takes 18 bands and 38
// longitudes over 36 steps, the sphere 38 bands and 21 longitudes over 20.
void SphereBands(Contour& contour, std::vector<glm::dvec2>& flat, const glm::dvec3& centre, double radius,
                 const glm::dvec3& u, const glm::dvec3& v, const glm::dvec3& w, int bands, int longitudes,
                 int steps) {
    for (int i = 0; i < bands; ++i) {
        // Each band is 5 degrees high. Band 0 starts at -90 degrees, and since w is subtracted
        // times the sine, that is the pole on the +w side. After 18 bands phi2 reaches 0, the
        // equator, so a hemisphere bulges towards its axis point.
        const double phi1 = (i / 36.0 - 0.5) * SinglePi;
        const double phi2 = ((i + 1) / 36.0 - 0.5) * SinglePi;
        for (int j = 0; j < longitudes; ++j) {
            // Starts one step before zero. The sphere's 21 longitudes run from -18 to 342 degrees,
            // exactly one turn; the hemisphere's 38 run from -10 to 360, one step more than a
            // turn. Either way the band closes.
            const double theta = (j - 1) * 2.0 * SinglePi / steps;
            // Alternating between the two latitudes gives the zigzag order a triangle strip needs.
            // The next band begins on the latitude where this one ended, so all bands share one
            // strip.
            for (double phi : {phi1, phi2}) {
                const glm::dvec3 p = centre + radius * (u * std::cos(theta) * std::cos(phi) +
                                                        v * std::sin(theta) * std::cos(phi) - w * std::sin(phi));
                contour.points.push_back(p);
                flat.emplace_back(p.x, p.y);
            }
        }
    }
}

} // namespace

ListedShape::ListedShape(const Rgba& rgba)
    : contour(std::make_shared<Contour>(GL_TRIANGLE_STRIP)), shapeColor(rgba) {}

void ListedShape::Draw2D() {
    if (outline.empty())
        return;
    // Set outside the recorded list, so a changed shapeColor shows at the next draw without
    // recording the geometry again.
    glColor4ubv(shapeColor.data());
    if (flatList.NeedsRebuild() && flatList.BeginRecording()) {
        // A fan from the first point fills the outline completely because the hull is convex.
        glBegin(GL_TRIANGLE_FAN);
        for (const auto& p : outline)
            glVertex2d(p.x, p.y);
        glEnd();
        flatList.EndRecording();
    }
    flatList.Call();
}

void ListedShape::Draw3D() {
    if (contour->points.empty())
        return;
    glColor4ub(shapeColor[0], shapeColor[1], shapeColor[2], 255);
    if (surfaceList.NeedsRebuild() && surfaceList.BeginRecording()) {
        contour->Draw3D();
        surfaceList.EndRecording();
    }
    surfaceList.Call();
}

Tube::Tube(const Rgba& rgba, const glm::dvec3& from, const glm::dvec3& to, double tubeRadius)
    : ListedShape(rgba), start(from), centre((from + to) / 2.0), end(to), radius(tubeRadius) {
    glm::dvec3 u, v, w;
    if (!PerpendicularFrame(start - end, u, v, w))
        return;
    std::vector<glm::dvec2> flat;
    // 37 angles, with 360 repeating 0 to close the wall. Each angle adds a start and an end point,
    // 74 in all, which form the strip; the ends stay open.
    for (int k = 0; k <= 360; k += 10) {
        const double angle = static_cast<float>(k) * DegreesToRadians;
        const glm::dvec3 offset = radius * (u * std::cos(angle) + v * std::sin(angle));
        contour->points.push_back(start + offset);
        contour->points.push_back(end + offset);
        flat.emplace_back(start.x + offset.x, start.y + offset.y);
        flat.emplace_back(end.x + offset.x, end.y + offset.y);
    }
    outline = ConvexHull2D(std::move(flat));
}

Hemisphere::Hemisphere(const glm::dvec3& middle, const glm::dvec3& towards, const Rgba& rgba, double r)
    : ListedShape(rgba), centre(middle), axisPoint(towards), radius(r) {
    glm::dvec3 u, v, w;
    if (!PerpendicularFrame(axisPoint - centre, u, v, w))
        return;
    std::vector<glm::dvec2> flat;
    SphereBands(*contour, flat, centre, radius, u, v, w, 18, 38, 36);
    outline = ConvexHull2D(std::move(flat));
}

Sphere::Sphere(const glm::dvec3& middle, const Rgba& rgba, float r)
    : contour(std::make_shared<Contour>(GL_TRIANGLE_STRIP)), shapeColor(rgba), centre(middle), radius(r) {
    glm::dvec3 u, v, w;
    // The axis is z scaled by the radius, so the poles lie on z and a zero radius is rejected like
    // any other zero axis.
    if (!PerpendicularFrame(glm::dvec3(0.0, 0.0, radius), u, v, w))
        return;
    std::vector<glm::dvec2> flat;
    SphereBands(*contour, flat, centre, radius, u, v, w, 38, 21, 20);
    outline = ConvexHull2D(std::move(flat));
}

void Sphere::Draw2D() {
    if (outline.empty())
        return;
    glColor4ubv(shapeColor.data());
    glBegin(GL_TRIANGLE_FAN);
    for (const auto& p : outline)
        glVertex2d(p.x, p.y);
    glEnd();
}

void Sphere::Draw3D() {
    // Keeps the colour's own alpha, unlike ListedShape::Draw3D, which forces 255.
    glColor4ubv(shapeColor.data());
    contour->Draw3D();
}

PolyLineTube::PolyLineTube(const std::vector<glm::dvec3>& path, float tubeRadius, const Rgba& rgba) {
    // Set before the early return, so a path too short for a mesh still leaves the object with its
    // colour.
    color = rgba;
    if (path.size() < 2)
        return;
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : path)
        points->InsertNextPoint(p.x, p.y, p.z);
    auto line = vtkSmartPointer<vtkPolyLine>::New();
    line->GetPointIds()->SetNumberOfIds(static_cast<vtkIdType>(path.size()));
    for (vtkIdType i = 0; i < static_cast<vtkIdType>(path.size()); ++i)
        line->GetPointIds()->SetId(i, i);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(line);
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputData(polyData);
    tube->SetNumberOfSides(6);
    tube->CappingOn();
    tube->SetRadius(tubeRadius);
    tube->SidesShareVerticesOn();
    tube->SetVaryRadiusToVaryRadiusOff();
    tube->SetGenerateTCoordsToOff();
    tube->Update();
    // The output belongs to the filter, which is released when the constructor returns, so
    // SetPolyData has to copy or reference it during this call.
    SetPolyData(tube->GetOutput(), false);
}

std::vector<glm::dvec3> ResampleSplinePath(const std::vector<glm::dvec3>& path) {
    if (path.size() < 2)
        return {};
    // Length of the straight segments, not of the curve. It sets the sampling below: length 10
    // gives 5 steps and so 6 points, while length 1 truncates to 0 and is raised to 1 step.
    float length = 0.0f;
    for (size_t i = 1; i < path.size(); ++i)
        length += static_cast<float>(glm::distance(path[i - 1], path[i]));
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : path)
        points->InsertNextPoint(p.x, p.y, p.z);
    auto spline = vtkSmartPointer<vtkParametricSpline>::New();
    // The coordinates are interpolated separately, so each needs a spline object of its own.
    if (path.size() >= 3) {
        spline->SetXSpline(vtkSmartPointer<vtkKochanekSpline>::New());
        spline->SetYSpline(vtkSmartPointer<vtkKochanekSpline>::New());
        spline->SetZSpline(vtkSmartPointer<vtkKochanekSpline>::New());
    } else {
        spline->SetXSpline(vtkSmartPointer<vtkCardinalSpline>::New());
        spline->SetYSpline(vtkSmartPointer<vtkCardinalSpline>::New());
        spline->SetZSpline(vtkSmartPointer<vtkCardinalSpline>::New());
    }
    spline->SetPoints(points);
    spline->ClosedOff();
    auto source = vtkSmartPointer<vtkParametricFunctionSource>::New();
    source->SetParametricFunction(spline);
    // At least one step, so a short path still gives both of its ends.
    source->SetUResolution(std::max(1, static_cast<int>(length * 0.5f)));
    source->Update();
    vtkPolyData* output = source->GetOutput();
    std::vector<glm::dvec3> result;
    vtkCellArray* cells = output->GetLines();
    cells->InitTraversal();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    while (cells->GetNextCell(count, ids))
        for (vtkIdType i = 0; i < count; ++i) {
            double p[3];
            output->GetPoint(ids[i], p);
            result.emplace_back(p[0], p[1], p[2]);
        }
    return result;
}

std::shared_ptr<Contour> IntersectContourWithPlane(Contour& contour, const glm::dvec3& planePoint,
                                                   const glm::dvec3& n) {
    auto cut = std::make_shared<Contour>(contour.primitive);
    if (contour.points.empty())
        return cut;
    // Refreshes the contour's stored box, which is why the contour is not const; the rejection
    // test below would otherwise use old bounds.
    contour.UpdateBounds();
    // The box corners nearest and farthest along the normal.
    const glm::dvec3 low = contour.boxCentre - contour.boxSize / 2.0;
    const glm::dvec3 high = contour.boxCentre + contour.boxSize / 2.0;
    glm::dvec3 nearCorner, farCorner;
    for (int i = 0; i < 3; ++i) {
        nearCorner[i] = n[i] >= 0.0 ? low[i] : high[i];
        farCorner[i] = n[i] >= 0.0 ? high[i] : low[i];
    }
    // If the farthest corner is still behind the plane, or the nearest already in front, the whole
    // box lies on one side.
    if (glm::dot(n, farCorner - planePoint) < 0.0 || glm::dot(n, nearCorner - planePoint) > 0.0)
        return cut;
    const size_t count = contour.points.size();
    for (size_t i = 0; i < count; ++i) {
        const glm::dvec3& p = contour.points[i];
        const glm::dvec3& q = contour.points[(i + 1) % count];
        const double d = glm::dot(n, q - p);
        // The pair runs parallel to the plane or is a repeated point. It adds nothing even when it
        // lies in the plane, and skipping it avoids a division by zero.
        if (d == 0.0)
            continue;
        // From z = -1 to z = 3 against the plane z = 0, d is 4 and t is 1/4. The normal's length
        // cancels, so it need not be a unit vector.
        const double t = -glm::dot(n, p - planePoint) / d;
        // Both ends count, so a contour point lying exactly on the plane can be added twice, once
        // for each pair it belongs to.
        if (t >= 0.0 && t <= 1.0)
            cut->points.push_back(p + t * (q - p));
    }
    cut->UpdateBounds();
    return cut;
}

std::shared_ptr<Contour> IntersectShapeWithPlane(RenderObject& shape, const glm::dvec3& planePoint,
                                                 const glm::dvec3& planeNormal) {
    if (auto* listed = dynamic_cast<ListedShape*>(&shape))
        return IntersectContourWithPlane(*listed->contour, planePoint, planeNormal);
    if (auto* sphere = dynamic_cast<Sphere*>(&shape))
        return IntersectContourWithPlane(*sphere->contour, planePoint, planeNormal);
    // Null means the type has no wall to cut, whereas a plane that misses the wall gives an empty
    // contour.
    return nullptr;
}

std::vector<glm::dvec2> ConvexHull2D(std::vector<glm::dvec2> points) {
    std::stable_sort(points.begin(), points.end(), [](const glm::dvec2& a, const glm::dvec2& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    if (points.size() < 3)
        return points;
    auto turnsLeft = [](const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& p) {
        // The strict comparison treats collinear and duplicate points as no turn, so they are
        // dropped from the chains.
        return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0.0;
    };
    std::vector<glm::dvec2> hull;
    hull.reserve(points.size() * 2);
    for (const auto& p : points) {
        while (hull.size() >= 2 && !turnsLeft(hull[hull.size() - 2], hull.back(), p))
            hull.pop_back();
        hull.push_back(p);
    }
    const size_t lowerSize = hull.size();
    // Walks back for the upper chain, skipping the last point because it already ends the lower
    // one. The lowerSize limit keeps the lower chain from being popped. The unit square comes out
    // as (0,0), (1,0), (1,1), (0,1).
    for (auto it = points.rbegin() + 1; it != points.rend(); ++it) {
        while (hull.size() > lowerSize && !turnsLeft(hull[hull.size() - 2], hull.back(), *it))
            hull.pop_back();
        hull.push_back(*it);
    }
    // Each chain ends where the other starts.
    hull.pop_back();
    return hull;
}
