/*
 * Builds tubes, hemispheres and spheres and measures their contour points against exact geometry,
 * such as distance to an axis or centre, instead of stored coordinates. Hull, spline and plane-cut
 * helpers are called directly with small inputs worked out by hand. The polyline tube is checked
 * through VTK: its text output is parsed back and the resulting mesh counted. Degenerate input is
 * expected to give empty results, not NaN points.
 */
#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSmartPointer.h>

#include <glm/geometric.hpp>

#include <cmath>

#include "render/Shapes.h"

namespace {

const Rgba Red{255, 0, 0, 128};

// Distance to the infinite line through a and b: the part of p - a along the unit direction is
// removed and the rest measured. a and b must differ, since normalising a zero vector gives NaN.
double DistanceToLine(const glm::dvec3& p, const glm::dvec3& a, const glm::dvec3& b) {
    const glm::dvec3 d = glm::normalize(b - a);
    const glm::dvec3 v = p - a;
    return glm::length(v - glm::dot(v, d) * d);
}

TEST(ShapesTest, WallsHaveTheirPointCountsAndLieOnTheSurface) {
    // The diagonal axis has length sqrt(3), so a wall that scaled its radius by an unnormalised
    // axis would fail here while passing on the three unit axes.
    for (const glm::dvec3& axis : {glm::dvec3(1, 0, 0), glm::dvec3(0, 1, 0), glm::dvec3(0, 0, 1), glm::dvec3(1, 1, 1)}) {
        SCOPED_TRACE(axis.x + 10 * axis.y + 100 * axis.z);
        const glm::dvec3 start(1, 2, 3), end = start + 5.0 * axis;
        Tube tube(Red, start, end, 0.75);
        // Fatal, because with an empty contour the loop below would pass without checking a point.
        ASSERT_EQ(tube.contour->points.size(), 74u);
        for (const auto& p : tube.contour->points) {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            EXPECT_NEAR(DistanceToLine(p, start, end), 0.75, 1e-9);
        }
        // An axis leaves the rotation around it open. Exact equality holds only if that rotation
        // is chosen the same way for the same input.
        Tube again(Red, start, end, 0.75);
        EXPECT_EQ(again.contour->points, tube.contour->points) << "the frame is deterministic";

        Hemisphere hemisphere(start, start + axis, Red, 2.0);
        ASSERT_EQ(hemisphere.contour->points.size(), 1368u);
        for (const auto& p : hemisphere.contour->points)
            EXPECT_NEAR(glm::distance(p, start), 2.0, 1e-6);
    }
    Sphere sphere({0, 0, 0}, Red, 3.0f);
    ASSERT_EQ(sphere.contour->points.size(), 1596u);
    for (const auto& p : sphere.contour->points)
        EXPECT_NEAR(glm::length(p), 3.0, 1e-6);
    EXPECT_FALSE(sphere.outline.empty());
}

TEST(ShapesTest, ZeroAxesGiveNoGeometry) {
    // Equal ends leave no direction to build a frame from. The sphere below has no axis, so its
    // degenerate case is a zero radius.
    Tube tube(Red, {1, 1, 1}, {1, 1, 1}, 1.0);
    EXPECT_TRUE(tube.contour->points.empty());
    EXPECT_TRUE(tube.outline.empty());
    Hemisphere hemisphere({1, 1, 1}, {1, 1, 1}, Red, 1.0);
    EXPECT_TRUE(hemisphere.contour->points.empty());
    Sphere sphere({0, 0, 0}, Red, 0.0f);
    EXPECT_TRUE(sphere.contour->points.empty());
    EXPECT_FALSE(tube.HasGeometry());
}

TEST(ShapesTest, ConvexHull) {
    // Hulls are compared as ordered lists: they start at the lowest x, then lowest y, and run
    // counter-clockwise. Points on an edge, such as (0.5, 0), are dropped.
    struct Case {
        const char* name;
        std::vector<glm::dvec2> points;
        std::vector<glm::dvec2> hull;
    };
    const std::vector<Case> cases = {
        {"collinear", {{2, 2}, {0, 0}, {1, 1}, {3, 3}}, {{0, 0}, {3, 3}}},
        {"square with inner points",
         {{0.5, 0.5}, {0, 0}, {1, 1}, {0.2, 0.7}, {1, 0}, {0, 1}, {0.5, 0}},
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"one point", {{4, 5}}, {{4, 5}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvexHull2D(c.points), c.hull) << c.name;
}

TEST(ShapesTest, SplinePathsKeepTheirEnds) {
    EXPECT_TRUE(ResampleSplinePath({{1, 2, 3}}).empty());
    EXPECT_TRUE(ResampleSplinePath({}).empty());
    // Length 1.5: resolution 1 asked; VTK's source makes at least two steps, still from end to end.
    const auto shortPath = ResampleSplinePath({{0, 0, 0}, {1.5, 0, 0}});
    ASSERT_EQ(shortPath.size(), 3u);
    EXPECT_EQ(shortPath.front(), glm::dvec3(0, 0, 0));
    EXPECT_NEAR(shortPath.back().x, 1.5, 1e-9);
    for (const auto& path : {std::vector<glm::dvec3>{{0, 0, 0}, {10, 0, 0}},
                             std::vector<glm::dvec3>{{0, 0, 0}, {10, 5, 0}, {20, 0, 3}, {30, 4, 1}}}) {
        const auto result = ResampleSplinePath(path);
        ASSERT_GE(result.size(), 2u);
        EXPECT_LT(glm::distance(result.front(), path.front()), 1e-6);
        EXPECT_LT(glm::distance(result.back(), path.back()), 1e-6);
    }
    // Length 10 gives 6 points, so five steps averaging 2 units.
    EXPECT_EQ(ResampleSplinePath({{0, 0, 0}, {10, 0, 0}}).size(), 6u) << "about two samples per unit";
}

TEST(ShapesTest, PlaneCutsOfAContour) {
    Contour square(6);
    square.points = {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};
    // Through the vertex (3, 1): found at t = 1 of the first pair and t = 0 of the second.
    const auto throughVertex = IntersectContourWithPlane(square, {3, 1, 0}, glm::normalize(glm::dvec3(1, -1, 0)));
    ASSERT_GE(throughVertex->points.size(), 2u);
    // The other three corners lie on one side of the plane, so it touches the square at this
    // vertex alone. Both hits are kept, duplicates included.
    EXPECT_EQ(throughVertex->points[0], glm::dvec3(3, 1, 0));
    EXPECT_EQ(throughVertex->points[1], glm::dvec3(3, 1, 0));
    EXPECT_EQ(throughVertex->primitive, square.primitive);
    // A plane beyond the box gives nothing.
    EXPECT_TRUE(IntersectContourWithPlane(square, {10, 0, 0}, {1, 0, 0})->points.empty());
    // The box always holds the origin.
    square.UpdateBounds();
    // The corners span 1 to 3, but with the origin included the box runs from 0 to 3 in x and y.
    EXPECT_EQ(square.boxCentre, glm::dvec3(1.5, 1.5, 0));
    EXPECT_EQ(square.boxSize, glm::dvec3(3, 3, 0));

    Tube tube(Red, {0, 0, -5}, {0, 0, 5}, 1.0);
    const auto ring = IntersectShapeWithPlane(tube, {0, 0, 0}, {0, 0, 1});
    ASSERT_NE(ring, nullptr);
    // A midpoint between neighbours 10 degrees apart lies at radius cos(5 degrees), about 0.9962,
    // hence the tolerance of about 0.0038 below.
    EXPECT_FALSE(ring->points.empty());
    // Wall points on the circle, and the midpoints of neighbours 10 degrees apart.
    for (const auto& p : ring->points)
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1.0 - std::cos(5.0 * M_PI / 180.0) + 1e-6);
    // A shape that cannot be cut this way gives a null pointer, unlike a missed contour, which
    // gives an empty one.
    ComplexObject plain;
    EXPECT_EQ(IntersectShapeWithPlane(plain, {0, 0, 0}, {0, 0, 1}), nullptr);
}

TEST(ShapesTest, PolyLineTubeIsASixSidedMesh) {
    PolyLineTube tube({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 1.0f, Red);
    EXPECT_TRUE(tube.HasGeometry());
    EXPECT_EQ(tube.color, Red);
    auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
    // Must be on for the reader to parse the string instead of opening a file.
    reader->ReadFromInputStringOn();
    reader->SetInputString(tube.WritePolyDataToString());
    reader->Update();
    // Six points around each of the three path points, plus the caps' own.
    EXPECT_GE(reader->GetOutput()->GetNumberOfPoints(), 18);
    // The path reaches x = 10 and the radius adds 1.
    EXPECT_NEAR(tube.BoundsMax().x, 11.0, 1e-6);
}

} // namespace
