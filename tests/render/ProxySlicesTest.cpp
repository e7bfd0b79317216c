#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>
#include <map>

#include "render/VolumeTexture.h"

namespace {

// Eye-space z of a vertex, rounded so the vertices of one plane fall together.
double EyeZ(const glm::dmat4& modelview, const glm::vec4& vertex) {
    return (modelview * glm::dvec4(vertex)).z;
}

// Triangles grouped by their plane (eye z of the first vertex), with each plane's area.
struct Plane {
    int triangles = 0;
    double area = 0.0;
    double minZ = 1e300, maxZ = -1e300;
};

std::map<long long, Plane> Planes(const glm::dmat4& modelview, const std::vector<glm::vec4>& vertices) {
    std::map<long long, Plane> planes;
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        glm::dvec3 eye[3];
        for (int k = 0; k < 3; ++k)
            eye[k] = glm::dvec3(modelview * glm::dvec4(vertices[i + k]));
        Plane& plane = planes[std::llround(eye[0].z * 1000.0)];
        ++plane.triangles;
        plane.area += 0.5 * glm::length(glm::cross(eye[1] - eye[0], eye[2] - eye[0]));
        for (const auto& e : eye) {
            plane.minZ = std::min(plane.minZ, e.z);
            plane.maxZ = std::max(plane.maxZ, e.z);
        }
    }
    return planes;
}

TEST(ProxySlices, ViewsCutTheWidenedBoxIntoCoplanarSlices) {
    const glm::dvec3 size(10, 6, 8);
    const glm::dmat4 away = glm::translate(glm::dmat4(1.0), glm::dvec3(-5, -3, -400));
    struct Case {
        const char* what;
        glm::dmat4 modelview;
    };
    const Case cases[] = {
        {"straight on", away},
        {"turned about y", glm::rotate(away, 0.6, glm::dvec3(0, 1, 0))},
        {"turned about an oblique axis", glm::rotate(away, 1.1, glm::dvec3(1, 2, 3))},
        {"from behind", glm::rotate(away, 3.0, glm::dvec3(1, 0, 0.2))},
        {"scaled and turned", glm::scale(glm::rotate(away, 0.3, glm::dvec3(0, 0, 1)), glm::dvec3(2, 1, 0.5))},
    };
    for (const auto& c : cases) {
        const double spacing = 0.7;
        const auto vertices = BuildProxySlices(size, spacing, c.modelview);
        ASSERT_FALSE(vertices.empty()) << c.what;
        ASSERT_EQ(vertices.size() % 3, 0u) << c.what;
        for (const auto& v : vertices) {
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_GE(v[axis], -0.5 * size[axis] - 1e-5) << c.what;
                EXPECT_LE(v[axis], 1.5 * size[axis] + 1e-5) << c.what;
            }
            EXPECT_NEAR(v.w, 1.0, 1e-5) << c.what;
        }
        const auto planes = Planes(c.modelview, vertices);
        double previous = -1e300;
        for (const auto& [key, plane] : planes) {
            EXPECT_NEAR(plane.minZ, plane.maxZ, 1e-4) << c.what << ": a plane's triangles are coplanar";
            EXPECT_GT(plane.area, 0.0) << c.what;
            EXPECT_GT(plane.minZ, previous) << c.what;
            previous = plane.maxZ;
        }
        // Back to front: the first triangle is the farthest one.
        EXPECT_LT(EyeZ(c.modelview, vertices.front()), EyeZ(c.modelview, vertices.back())) << c.what;
    }
}

TEST(ProxySlices, TenSpacingsDeepGiveElevenPlanesTheLastEmpty) {
    // Straight on, the widened box is 2 x 10 deep: spacing 2 makes exactly ten steps.
    const glm::dvec3 size(4, 6, 10);
    const glm::dmat4 modelview = glm::translate(glm::dmat4(1.0), glm::dvec3(0, 0, -100));
    const auto vertices = BuildProxySlices(size, 2.0, modelview);
    const auto planes = Planes(modelview, vertices);
    ASSERT_EQ(planes.size(), 10u) << "planes 1 to 10 cut the box; plane 11 lies beyond the nearest corner";
    for (const auto& [key, plane] : planes) {
        EXPECT_EQ(plane.triangles, 2);
        // The polygon closes in order: the fan covers the whole cross-section once.
        EXPECT_NEAR(plane.area, (2 * size.x) * (2 * size.y), 1e-6);
    }
    EXPECT_NEAR(planes.rbegin()->second.maxZ, -100 + 1.5 * size.z, 1e-4) << "the tenth plane is the near face";
    EXPECT_NEAR(planes.begin()->second.minZ, -100 - 0.5 * size.z + 2.0, 1e-4) << "one step inside the far face";
}

TEST(ProxySlices, APlaneThroughCornersStillCloses) {
    // z' = x + z - 1000 (a shear): the near side is the edge of corners 5 and 6, met by plane 8
    // of spacing 4, and plane 4 passes through the corners 1, 2, 4 and 7.
    glm::dmat4 modelview(1.0);
    modelview[0][2] = 1.0;
    modelview[3][2] = -1000.0;
    const glm::dvec3 size(8, 8, 8);
    const auto vertices = BuildProxySlices(size, 4.0, modelview);
    const auto planes = Planes(modelview, vertices);
    ASSERT_EQ(planes.count(-976000), 1u) << "the plane through the near edge gives triangles";
    EXPECT_NEAR(planes.at(-976000).area, 0.0, 1e-9) << "degenerate ones only";
    ASSERT_EQ(planes.count(-992000), 1u);
    // Through the corners the cut is the rectangle 1-2-7-4, 16 x 16 as the eye sees it. Each
    // corner is found on two edges, and the walk goes round the doubled points twice: the fan
    // covers the rectangle whole, twice.
    EXPECT_NEAR(planes.at(-992000).area, 2 * 16.0 * 16.0, 1e-6);
    for (const auto& [key, plane] : planes)
        EXPECT_NEAR(plane.minZ, plane.maxZ, 1e-4);
}

TEST(ProxySlices, HostileSpacingsDrawNothing) {
    const glm::dvec3 size(100, 100, 100);
    const glm::dmat4 modelview = glm::translate(glm::dmat4(1.0), glm::dvec3(0, 0, -500));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (double spacing : {0.0, -2.0, nan, infinity, -infinity, 1e-12, 200.0 / 16384.0}) {
        EXPECT_FALSE(ProxySpacingValid(size, spacing, modelview)) << spacing;
        EXPECT_TRUE(BuildProxySlices(size, spacing, modelview).empty()) << spacing;
    }
    EXPECT_TRUE(ProxySpacingValid(size, 200.0 / 16000.0, modelview));
}

} // namespace
