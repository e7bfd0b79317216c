/*
 * Checks the trapezoid triangulator by counting its triangles and comparing their summed area with
 * figures known beforehand. Triangulated loads points, an outer contour and holes, runs the
 * triangulator and hands it back, and CoveredArea sums what came out. Count and area are checked
 * together, since a lost triangle and an overlapping one could otherwise hide each other. The last
 * two tests damage a search node on purpose, first on one object and then through a static setting
 * that reaches TessellateOutline.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "PolygonChecks.h"
#include "render/Tessellation.h"
#include "render/TrapezoidTriangulator.h"

namespace {

using polygon_checks::TriangleArea;

// A negative outerCount puts every point on the outer contour in the order given. With holes,
// outerCount marks where the outer ring ends, and the points after it are reached only through the
// hole index lists.
TrapezoidTriangulator Triangulated(const std::vector<glm::vec2>& points, std::vector<std::vector<int32_t>> holes = {},
                          int32_t outerCount = -1) {
    TrapezoidTriangulator triangulator;
    for (const auto& p : points)
        triangulator.points.push_back({p.x, p.y});
    const int32_t outer = outerCount < 0 ? static_cast<int32_t>(points.size()) : outerCount;
    for (int32_t i = 0; i < outer; ++i)
        triangulator.outerContour.push_back(i);
    triangulator.holes = std::move(holes);
    triangulator.Triangulate();
    return triangulator;
}

double CoveredArea(const TrapezoidTriangulator& t) {
    double sum = 0.0;
    for (const auto& tri : t.triangles)
        sum += TriangleArea({t.points[tri[0]].x, t.points[tri[0]].y}, {t.points[tri[1]].x, t.points[tri[1]].y},
                            {t.points[tri[2]].x, t.points[tri[2]].y});
    return sum;
}

TEST(TrapezoidTriangulatorTest, SmallPolygonsGiveWholeTrianglesOfInputIndices) {
    struct Case {
        const char* name;
        std::vector<glm::vec2> points;
        size_t triangles;
        double area;
    };
    // A simple polygon of n corners splits into n - 2 triangles: the concave case has 5 corners
    // and gives 3. Its shoelace sum is 16 - 4 + 8 = 20, so the area is 10. The two cases with a
    // vertex in the middle of a straight side also have 5 corners but give 2.
    const std::vector<Case> cases = {
        {"square counter-clockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2, 1.0},
        {"square clockwise", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, 2, 1.0},
        // The middle vertex of three collinear ones adds no zero-area triangle.
        {"collinear middle vertex", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}}, 2, 2.0},
        // Equal heights (within 1e-7) are ordered by x.
        {"equal heights", {{0, 0}, {2, 0}, {2, 1}, {1, 1.00000005f}, {0, 1}}, 2, 2.0},
        {"concave", {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}, 3, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrapezoidTriangulator t = Triangulated(c.points);
        EXPECT_EQ(t.triangles.size(), c.triangles);
        EXPECT_NEAR(CoveredArea(t), c.area, 1e-6);
        for (const auto& tri : t.triangles) {
            for (int32_t index : tri) {
                EXPECT_GE(index, 0);
                EXPECT_LT(index, static_cast<int32_t>(c.points.size()));
            }
            // Looks the corners up in the input rather than in the triangulator's own points. A
            // zero-area triangle would leave the sum above unchanged, hence the check on each one.
            EXPECT_GT(TriangleArea(c.points[tri[0]], c.points[tri[1]], c.points[tri[2]]), 0.0);
        }
    }
}

TEST(TrapezoidTriangulatorTest, StarShapedPolygonsAreCoveredExactly) {
    std::mt19937 random(20261214);
    for (int32_t round = 0; round < 2000; ++round) {
        // The remainder is 0 to 196, so n runs from 4 to 200.
        const int32_t n = 4 + static_cast<int32_t>(random() % 197);
        const auto polygon = polygon_checks::StarPolygon(random, n, round % 2 == 1);
        const TrapezoidTriangulator t = Triangulated(polygon);
        ASSERT_EQ(t.triangles.size(), static_cast<size_t>(n - 2)) << "round " << round;
        const double area = std::fabs(polygon_checks::SignedArea(polygon));
        EXPECT_NEAR(CoveredArea(t), area, 1e-9 * area + 1e-12) << "round " << round;
        for (const auto& tri : t.triangles) {
            const glm::vec2 &a = polygon[tri[0]], &b = polygon[tri[1]], &c = polygon[tri[2]];
            // The centroid must lie inside, which catches a triangle laid across a notch even when
            // the count is right.
            EXPECT_TRUE(polygon_checks::Inside(polygon, (a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0))
                << "round " << round;
        }
    }
}

TEST(TrapezoidTriangulatorTest, HolesAreLeftOut) {
    const std::vector<glm::vec2> points = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 3}, {3, 1}};
    const TrapezoidTriangulator t = Triangulated(points, {{4, 5, 6, 7}}, 4);
    // 8 points and one hole give 8 + 2 * 1 - 2 = 8 triangles, as a cut joining the hole to the
    // outer ring repeats two corners.
    EXPECT_EQ(t.triangles.size(), 8u);
    EXPECT_NEAR(CoveredArea(t), 16.0 - 4.0, 1e-9);
}

TEST(TrapezoidTriangulatorTest, BadInputGivesNoTrianglesAtAll) {
    // Indices outside the points, too few points.
    TrapezoidTriangulator outside;
    outside.points = {{0, 0}, {1, 0}, {1, 1}};
    // Three points allow indices 0 to 2, so the single 7 must void the whole run although the
    // other two are good.
    outside.outerContour = {0, 1, 7};
    outside.Triangulate();
    EXPECT_TRUE(outside.triangles.empty());
    EXPECT_TRUE(Triangulated({{0, 0}, {1, 0}}).triangles.empty());
}

TEST(TrapezoidTriangulatorTest, CorruptQueryNodeEndsInNoTrianglesAndTheOutlineFallsBackToGlu) {
    const std::vector<glm::vec2> square = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    for (int32_t node = 1; node <= 12; ++node) {
        SCOPED_TRACE(node);
        TrapezoidTriangulator t;
        for (const auto& p : square)
            t.points.push_back({p.x, p.y});
        t.outerContour = {0, 1, 2, 3};
        t.corruptNodeForTest = node;
        testing::internal::CaptureStderr();
        t.Triangulate();
        const std::string stderrText = testing::internal::GetCapturedStderr();
        // A corrupt node that a search meets ends the run; one no search meets changes nothing.
        if (stderrText.find("Haggu !!!!!\n") != std::string::npos)
            EXPECT_TRUE(t.triangles.empty());
        else
            EXPECT_EQ(t.triangles.size(), 2u);
    }
}

} // namespace

namespace {

TEST(TrapezoidTriangulatorTest, OutlineOfACorruptRunIsTessellatedByGlu) {
    // TessellateOutline is not handed a triangulator, so the node is set through the static
    // accessor instead of on an object.
    TrapezoidTriangulator::CorruptNodeForTests().store(1);
    testing::internal::CaptureStderr();
    const auto primitives = TessellateOutline({{0, 0}, {3, 0}, {3, 3}, {1, 2}, {0, 3}}, false);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    // Reset before the checks, since the setting is shared by the process and would reach later
    // tests.
    TrapezoidTriangulator::CorruptNodeForTests().store(0);
    EXPECT_NE(stderrText.find("Haggu !!!!!\n"), std::string::npos);
    // The notch (3,3), (1,2), (0,3) has base 3 and height 1, so 1.5 is missing from the 3 by 3
    // square.
    EXPECT_NEAR(polygon_checks::PrimitivesArea(primitives), 9.0 - 1.5, 1e-5);
}

} // namespace
