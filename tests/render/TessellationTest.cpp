/*
 * Tessellates small outlines and contours of known area and compares the summed triangle areas, so
 * the tests do not depend on how a region is split. Simple quadrilaterals are expected as one
 * primitive of two triangles, while self-crossing outlines go through GLU. Further tests cover
 * primitive counting, invalid vertices, logged GLU errors and two threads tessellating at once.
 * Summed areas count overlaps twice, which is how doubly covered regions are noticed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <limits>
#include <thread>

#include "PolygonChecks.h"
#include "TestLog.h"
#include "render/Tessellation.h"

namespace {

using polygon_checks::PrimitivesArea;

// An empty list counts as a failure, so a tessellation that returned nothing cannot pass as all
// triangles.
bool AllTriangles(const std::vector<TessPrimitive>& primitives) {
    for (const auto& p : primitives)
        if (p.kind != TessTriangles || p.vertices.size() % 3 != 0)
            return false;
    return !primitives.empty();
}

TEST(TessellationTest, OutlinesTakeTheTrapezoidPathOrGlu) {
    struct Case {
        const char* name;
        std::vector<glm::vec2> outline;
        // Zero means that no primitives at all are expected, not triangles without area.
        double area;
        bool trapezoidPath; // one primitive of independent triangles
    };
    const std::vector<Case> cases = {
        {"square", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 4.0, true},
        // The repeat of the first point is removed, leaving four.
        {"repeated last point", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, 4.0, true},
        {"three points", {{0, 0}, {2, 0}, {2, 2}}, 0.0, false},
        // Two lobes crossing at (1, 1) in inner edges: GLU's non-zero rule fills both.
        {"figure eight", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 2.0, false},
        // The same through the closing edge (2, 2) -> (0, 0).
        {"crossing closing edge", {{0, 0}, {2, 0}, {0, 2}, {2, 2}}, 2.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto primitives = TessellateOutline(c.outline, false);
        if (c.area == 0.0) {
            EXPECT_TRUE(primitives.empty());
            continue;
        }
        // The figure eight has two lobes, each a triangle with base 2 and height 1, so the total
        // is 2.
        EXPECT_NEAR(PrimitivesArea(primitives), c.area, 1e-6);
        if (c.trapezoidPath) {
            ASSERT_EQ(primitives.size(), 1u);
            EXPECT_EQ(primitives[0].kind, TessTriangles);
            // Two independent triangles, with the shared corners repeated.
            EXPECT_EQ(primitives[0].vertices.size(), 6u);
        }
    }
}

TEST(TessellationTest, SelfCrossingIsFoundOnEveryEdgeIncludingTheClosingOne) {
    // Neighbouring edges share a corner, and that must not count as a crossing.
    EXPECT_FALSE(OutlineCrossesItself({{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    EXPECT_TRUE(OutlineCrossesItself({{0, 0}, {2, 2}, {2, 0}, {0, 2}}));
    // Only the closing edge (2, 2) -> (0, 0) crosses another.
    EXPECT_TRUE(OutlineCrossesItself({{0, 0}, {2, 0}, {0, 2}, {2, 2}}));
}

TEST(TessellationTest, CombinedVerticesStayValidThroughAManyPointedStar) {
    // A {40/13} star polygon: every edge crosses many others, so GLU combines hundreds of vertices.
    std::vector<glm::vec2> star;
    // 13 and 40 have no common factor, so stepping by 13 visits all 40 points in one closed line.
    for (int32_t k = 0; k < 40; ++k) {
        const double angle = 2.0 * M_PI * ((k * 13) % 40) / 40.0;
        star.emplace_back(static_cast<float>(10.0 * std::cos(angle)), static_cast<float>(10.0 * std::sin(angle)));
    }
    const double first = PrimitivesArea(TessellateWithGlu(star, false));
    EXPECT_GT(first, 0.0);
    // The star lies inside a circle of radius 10. Vertices that were damaged, or regions filled
    // more than once, could push the sum past the circle's area.
    EXPECT_LT(first, M_PI * 100.0);
    // The star crosses itself, so the general entry point has to arrive at the same GLU result.
    EXPECT_DOUBLE_EQ(PrimitivesArea(TessellateOutline(star, false)), first);
}

TEST(TessellationTest, ContoursGiveIndependentTrianglesOnly) {
    // A 4 by 4 square with a notch down to (2, 2): 16 minus a triangle of base 4 and height 2
    // leaves 12. The last point repeats the first.
    const std::vector<glm::dvec3> contour = {{0, 0, 5}, {4, 0, 5}, {4, 4, 5}, {2, 2, 5}, {0, 4, 5}, {0, 0, 5}};
    const auto primitives = TessellateContours(contour, false);
    ASSERT_FALSE(primitives.empty());
    double area = 0.0;
    for (const auto& p : primitives) {
        EXPECT_EQ(p.kind, TessTriangles);
        ASSERT_EQ(p.vertices.size() % 3, 0u);
        for (size_t k = 0; k < p.vertices.size(); k += 3) {
            const glm::dvec3 &a = p.vertices[k], &b = p.vertices[k + 1], &c = p.vertices[k + 2];
            area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0;
            // The height of the contour must survive tessellation, although the area is measured
            // in x and y alone.
            EXPECT_EQ(a.z, 5.0);
        }
    }
    EXPECT_NEAR(area, 12.0, 1e-9);
    // Exact duplicates are removed first; three distinct points give nothing.
    EXPECT_TRUE(TessellateContours({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}}, false).empty());
}

TEST(TessellationTest, OutlineTrianglesFillEachWoundRegionOnceEvenALoopDrawnTwiceRound) {
    const std::vector<glm::vec2> square{{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    std::vector<glm::vec2> twice = square;
    twice.insert(twice.end(), square.begin(), square.end());
    // GLU's shortcut for outlines turning one way would fan the loop out twice.
    EXPECT_NEAR(PrimitivesArea(TessellateWithGlu(twice, false)), 200.0, 1e-3);
    const struct {
        const char* what;
        std::vector<glm::vec2> outline;
        double area;
    } cases[] = {
        {"a triangle", {{0, 0}, {4, 0}, {0, 3}}, 6.0}, {"a square", square, 100.0},
        {"the square twice round", twice, 100.0},      {"a bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 2.0},
        {"two points", {{0, 0}, {1, 1}}, 0.0},
    };
    for (const auto& test : cases) {
        // Unlike TessellateOutline, this also fills an outline of three points. The square drawn
        // twice must give 100 here, where plain GLU gave 200.
        const auto triangles = TessellateOutlineTriangles(test.outline);
        EXPECT_NEAR(PrimitivesArea(triangles), test.area, 1e-3) << test.what;
        if (test.area > 0.0)
            EXPECT_TRUE(AllTriangles(triangles)) << test.what;
        else
            EXPECT_TRUE(triangles.empty()) << test.what;
    }
}

TEST(TessellationTest, GluErrorsAreLoggedWithTheirText) {
    // Created before the call, so that it is in place when the error is reported.
    testing_support::TestLog log;
    // 1e200 is beyond GLU's coordinate limit of 1e150. Four distinct points are needed, since
    // three return nothing before GLU would see them.
    TessellateContours({{0, 0, 0}, {1e200, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false);
    EXPECT_NE(log.Text().find("* 458|tessError 100155 a coordinate is too large"), std::string::npos) << log.Text();
}

TEST(TessellationTest, PrimitiveCountsAndInvalidVertices) {
    struct Case {
        int32_t kind;
        size_t vertices;
        int32_t triangles;
    };
    for (const Case& c : std::vector<Case>{{TessTriangles, 7, 2},
                                           {TessTriangles, 2, 0},
                                           {TessTriangleStrip, 5, 3},
                                           {TessTriangleFan, 5, 3},
                                           {TessPolygon, 2, 0},
                                           {0x0001 /* lines */, 6, 0}}) {
        TessPrimitive p;
        p.kind = c.kind;
        // All vertices coincide, so the count has to follow from the kind and the number of
        // vertices, not from area. Leftover vertices are ignored and two polygon vertices give 0,
        // not a negative count.
        p.vertices.assign(c.vertices, glm::vec2(1, 1));
        EXPECT_EQ(p.TriangleCount(), c.triangles) << c.kind << " " << c.vertices;
    }
    const float inf = std::numeric_limits<float>::infinity();
    // The exact origin counts as invalid, as does an infinite coordinate. A single zero coordinate
    // or a large finite one is accepted.
    for (const auto& [point, invalid] : std::vector<std::pair<glm::vec2, bool>>{
             {{0, 0}, true}, {{inf, 1}, true}, {{1, -inf}, true}, {{0, 1}, false}, {{1e30f, 1}, false}}) {
        TessPrimitive p = MakeTrianglePrimitive({{glm::vec2(1, 2), glm::vec2(3, 4), point}});
        EXPECT_EQ(p.vertices.size(), 3u);
        EXPECT_EQ(p.HasInvalidVertex(), invalid) << point.x << "," << point.y;
    }
}

TEST(TessellationTest, ParallelRunsGiveTheSingleThreadResults) {
    const std::vector<glm::vec2> outline = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    const std::vector<glm::dvec3> contour = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 2, 0}, {0, 4, 0}};
    // The reference values are taken before the threads start, so they come from undisturbed runs.
    const double outlineArea = PrimitivesArea(TessellateWithGlu(outline, false));
    const size_t contourVertices = TessellateContours(contour, false).front().vertices.size();
    std::atomic<int32_t> mismatches{0};
    auto work = [&] {
        for (int32_t i = 0; i < 200; ++i) {
            // Compared exactly: the same input must give the same sum whichever thread computes
            // it, so a difference points to shared state.
            if (PrimitivesArea(TessellateWithGlu(outline, false)) != outlineArea)
                ++mismatches;
            if (TessellateContours(contour, false).front().vertices.size() != contourVertices)
                ++mismatches;
            if (!AllTriangles(TessellateOutline({{0, 0}, {3, 0}, {3, 3}, {0, 3}}, false)))
                ++mismatches;
        }
    };
    std::thread a(work), b(work);
    // The lambda holds the locals by reference, so both threads must end before the function
    // returns. Joining also makes the final count complete.
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
