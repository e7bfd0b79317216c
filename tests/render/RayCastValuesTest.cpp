// The ray caster's numbers without GL: step, epsilons, eye and light from the camera, the guards
// against a zero extent or an eye at the origin, and the clip planes' equations.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "VolumeSetTesting.h"
#include "render/ClipPlanes.h"
#include "render/DrawSettings.h"
#include "render/VolumeRenderer.h"

namespace {

using volume_set_testing::MakeHeadlessVolume;

// Compares per component with an absolute tolerance of 1e-6, so it suits values near 1; the trace
// names the failing axis (0 is x).
void ExpectVector(const glm::vec3& actual, const glm::vec3& expected) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "component " << i;
}

TEST(RayCastValues, StepEpsilonsEyeAndLightFollowVolumeAndCamera) {
    // The three extents differ, so a swapped axis changes an expected epsilon, and only x has the
    // large voxel count.
    auto volume = MakeHeadlessVolume({512, 4, 4}, {2.0, 0.5, 0.25});
    Camera camera;
    camera.eye = {1.0, 2.0, 2.0, 1.0};
    camera.settings = std::make_shared<DrawSettings>();
    camera.settings->ElementLightA = 0.1f;
    camera.settings->ElementLightB = 0.2f;
    camera.settings->ElementLightC = 0.3f;
    camera.settings->ElementShininess = 12.0f;
    const auto values = ComputeRayCastValues(*volume, camera);
    ASSERT_TRUE(values);
    // 0.4 / 512 = 0.00078125: the texture step divided by the largest voxel count.
    EXPECT_FLOAT_EQ(values->stepsize, 0.00078125f);
    EXPECT_FLOAT_EQ(values->texStep, 0.4f);
    // Each epsilon lies on its own axis and is one over the extent there: 1 / 2.0 = 0.5, 1 / 0.5 =
    // 2, 1 / 0.25 = 4. The voxel counts play no part in it.
    ExpectVector(values->epsilon[0], {0.5f, 0, 0});
    ExpectVector(values->epsilon[1], {0, 2.0f, 0});
    ExpectVector(values->epsilon[2], {0, 0, 4.0f});
    // -(p / |p| + 0.5), |p| = 3.
    ExpectVector(values->eye, {-(1.0f / 3 + 0.5f), -(2.0f / 3 + 0.5f), -(2.0f / 3 + 0.5f)});
    ExpectVector(values->eyePosition, {1, 2, 2});
    // The expected light is the eye turned in double precision and narrowed to float only for the
    // comparison. For this eye y' is about 2.732 and z' about 0.732.
    const glm::dvec4 light =
        glm::rotate(glm::dmat4(1.0), glm::radians(30.0), glm::dvec3(-1, 0, 0)) * glm::dvec4(1, 2, 2, 1);
    ExpectVector(values->lightPosition, glm::vec3(light));
    // About -x by 30 degrees: y' = y cos + z sin, z' = z cos - y sin.
    EXPECT_NEAR(values->lightPosition.y, 2 * std::cos(M_PI / 6) + 2 * std::sin(M_PI / 6), 1e-5);
    // The order of the four floats matters: light A, B, C, then shininess.
    EXPECT_EQ(values->lighting, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 12.0f}));
}

TEST(RayCastValues, LargestDimensionIsTakenWhicheverAxisItIs) {
    Camera camera;
    // 512 is the maximum on x and y together, on y alone and on z alone, so each case must give
    // the same 0.4 / 512.
    for (const glm::ivec3 dimensions : {glm::ivec3(512, 512, 100), glm::ivec3(4, 512, 4), glm::ivec3(3, 4, 512)}) {
        const auto values = ComputeRayCastValues(*MakeHeadlessVolume(dimensions), camera);
        ASSERT_TRUE(values);
        EXPECT_FLOAT_EQ(values->stepsize, 0.00078125f);
    }
}

TEST(RayCastValues, ZeroExtentsAndAnEyeAtTheOriginAreGuarded) {
    Camera camera;
    // The eye has length 0, so dividing by it would give NaN. The direction counts as 0 instead,
    // which leaves -(0 + 0.5) on each axis.
    camera.eye = {0.0, 0.0, 0.0, 1.0};
    ExpectVector(EyeVectorOf(camera), {-0.5f, -0.5f, -0.5f});
    // A zero or negative voxel count or extent gives no values at all. NaN needs its own case
    // because every ordered comparison with it is false, so a plain "<= 0" test would let it pass.
    const struct {
        glm::ivec3 dimensions;
        glm::dvec3 size;
    } refused[] = {
        {{0, 4, 4}, {1, 1, 1}},  {{4, -1, 4}, {1, 1, 1}},  {{4, 4, 4}, {0, 1, 1}},
        {{4, 4, 4}, {1, 1, -2}}, {{4, 4, 4}, {1, NAN, 1}},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(ComputeRayCastValues(*MakeHeadlessVolume(c.dimensions, c.size), camera));
    const auto values = ComputeRayCastValues(*MakeHeadlessVolume({4, 4, 4}), camera);
    ASSERT_TRUE(values);
    ExpectVector(values->eye, {-0.5f, -0.5f, -0.5f});
    // No draw settings were assigned to this camera, and the four lighting values come out as 0.
    EXPECT_EQ(values->lighting, (std::array<float, 4>{}));
}

TEST(ClipPlaneRecords, StartDisabledKeepingEverything) {
    for (const ClipPlaneRecord& record : ClipPlanes) {
        EXPECT_FALSE(record.enabled);
        EXPECT_EQ(record.glPlane, 0);
        // With plane (0, 0, 0, 1) the equation gives 0x + 0y + 0z + 1 = 1 for any point, which is
        // positive, so nothing is cut. The records are shared state: a test that enables one must
        // put it back.
        EXPECT_EQ(record.plane, (std::array<double, 4>{0, 0, 0, 1}));
        for (const glm::vec3& corner : record.corners)
            EXPECT_EQ(corner, glm::vec3(0.0f));
    }
    EXPECT_EQ(CountEnabledClipPlanes(), 0);
}

// Side 0 keeps the part at or above the fraction on every axis (rows y and z once gave the
// opposite half), side 1 the part at or below it.
TEST(ClipPlaneRecords, RowCornersKeepTheirSideOnEveryAxisOnceYAndZRowsAreMended) {
    for (float f : {0.0f, 0.3f, 1.0f}) {
        for (int axis = 0; axis < 3; ++axis) {
            for (int side = 0; side < 2; ++side) {
                SCOPED_TRACE(testing::Message() << "f " << f << " axis " << axis << " side " << side);
                // A point is kept where ax + by + cz + d >= 0. For axis 1 and f 0.3, side 0 gives
                // (0, 1, 0, -0.3), keeping y >= 0.3, and side 1 gives (0, -1, 0, 0.3), keeping y
                // <= 0.3.
                std::array<double, 4> expected{0, 0, 0, 0};
                expected[static_cast<size_t>(axis)] = side == 0 ? 1.0 : -1.0;
                expected[3] = side == 0 ? -f : f;
                const auto corners = ClipPlaneCorners(axis, side, f);
                // The corners go in as 2, 1, 0. Swapping two of them would flip the normal and
                // keep the opposite half.
                const auto plane = PlaneFromPoints(corners[2], corners[1], corners[0]);
                for (size_t i = 0; i < 4; ++i)
                    EXPECT_NEAR(plane[i], expected[i], 1e-6);
            }
        }
    }
    const float f = 0.3f;
    // An axis outside 0..2 leaves the corners at 0, which cuts nothing.
    const auto none = ClipPlaneCorners(3, 0, f);
    EXPECT_EQ(PlaneFromPoints(none[2], none[1], none[0]), (std::array<double, 4>{0, 0, 0, 1}));
}

TEST(ClipPlaneRecords, CollinearPointsGiveThePlaneThatKeepsEverything) {
    // Both edges run along the same line, so their cross product is 0 and there is no normal to
    // use. In the second call two points coincide, which makes one edge 0 with the same result.
    EXPECT_EQ(PlaneFromPoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), (std::array<double, 4>{0, 0, 0, 1}));
    EXPECT_EQ(PlaneFromPoints({1, 2, 3}, {1, 2, 3}, {0, 5, 0}), (std::array<double, 4>{0, 0, 0, 1}));
}

} // namespace
