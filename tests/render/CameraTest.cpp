/*
 * Checks the camera's turning, speed limits, movement and matrices against values worked out by
 * hand or rebuilt with glm. Each test drives its own Camera through the public fields and reads
 * those fields back. Move refreshes viewMatrix itself, whereas after Turn or a direct write to
 * position the tests call UpdateViewMatrix before they read right, up, down or the matrix.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "render/Camera.h"

namespace {

void ExpectNear(const glm::dvec3& actual, const glm::dvec3& expected, double tolerance = 1e-6) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

TEST(CameraTest, TurnClampsThePitchTotal) {
    struct Step {
        double pitch;
        double total;
        double applied;
    };
    // The three steps share this camera, so each clamp starts from the total that the step before
    // left behind.
    Camera camera;
    camera.pitch = 80.0;
    // 80 + 30 applies only 10; a further 5 applies nothing; -200 stops at -90.
    for (const Step& step : {Step{30.0, 90.0, 10.0}, Step{5.0, 90.0, 0.0}, Step{-200.0, -90.0, -180.0}}) {
        const glm::dquat before = camera.orientation;
        camera.Turn(0.0, step.pitch);
        EXPECT_DOUBLE_EQ(camera.pitch, step.total);
        const glm::dquat expected =
            glm::angleAxis(glm::radians(step.applied), glm::dvec3(1.0, 0.0, 0.0)) * before;
        // A quaternion and its negative are the same rotation, so the absolute dot product must be
        // 1 whichever sign the camera holds.
        EXPECT_NEAR(glm::abs(glm::dot(camera.orientation, expected)), 1.0, 1e-12) << step.pitch;
    }
}

TEST(CameraTest, YawComposesOnTheRightAndPitchOnTheLeft) {
    Camera camera;
    camera.Turn(90.0, 0.0);
    camera.UpdateViewMatrix();
    ExpectNear(camera.right, {0.0, -1.0, 0.0});
    ExpectNear(camera.up, {1.0, 0.0, 0.0});
    ExpectNear(camera.down, {-1.0, 0.0, 0.0});

    Camera both;
    both.Turn(30.0, 20.0);
    const glm::dmat4 yaw = glm::rotate(glm::dmat4(1.0), glm::radians(30.0), glm::dvec3(0, 0, 1));
    const glm::dmat4 pitch = glm::rotate(glm::dmat4(1.0), glm::radians(20.0), glm::dvec3(1, 0, 0));
    const glm::dmat4 expected = pitch * yaw;
    const glm::dmat3 actual = glm::mat3_cast(both.orientation);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(actual[c][r], expected[c][r], 1e-12);
}

TEST(CameraTest, VelocityIsClampedAndStopsAtZero) {
    Camera camera;
    camera.acceleration = glm::dvec3(2.0);
    camera.maximumSpeed = glm::dvec3(1.0);
    // Acceleration 2 over 1 second would give 2 and -2, which the maximum speed of 1 cuts to 1 and
    // -1.
    camera.UpdateVelocity({1.0, -1.0, 0.0}, 1.0);
    ExpectNear(camera.velocity, {1.0, -1.0, 0.0});
    camera.velocity = {1.5, -1.5, 0.0};
    // Without input the velocity falls towards zero. A full step of 2 would carry 1.5 past it to
    // -0.5, so both signs must stop at zero.
    camera.UpdateVelocity({0.0, 0.0, 0.0}, 1.0);
    ExpectNear(camera.velocity, {0.0, 0.0, 0.0});
}

TEST(CameraTest, MoveUsesTheVelocityFromBeforeTheStep) {
    Camera camera;
    camera.acceleration = glm::dvec3(2.0);
    camera.maximumSpeed = glm::dvec3(10.0);
    // No velocity yet: nothing moves, though the input raises it for the next step.
    camera.Move({1.0, 0.0, 0.0}, 0.5);
    ExpectNear(camera.position, {0.0, 0.0, 0.0});
    ExpectNear(camera.velocity, {1.0, 0.0, 0.0});
    // 1 * 0.5 + 0.5 * 2 * 0.25 along right; an idle axis with no velocity stays.
    camera.Move({1.0, 0.0, 0.0}, 0.5);
    ExpectNear(camera.position, {0.75, 0.0, 0.0});
    EXPECT_NEAR(camera.viewMatrix[3][0], -0.75, 1e-12);
}

TEST(CameraTest, PerspectiveAndTranslationColumn) {
    Camera camera;
    camera.SetPerspective(60.0, 2.0, 0.25, 4096.0);
    const glm::dmat4& p = camera.projectionMatrix;
    EXPECT_NEAR(p[0][0], 3.4641016, 1e-6);
    EXPECT_NEAR(p[1][1], 6.9282032, 1e-6);
    // Near 0.25 and far 4096 give (far + near) / (near - far) here and 2 * far * near / (near -
    // far) below, where 2 * 4096 * 0.25 = 2048.
    EXPECT_DOUBLE_EQ(p[2][2], 4096.25 / -4095.75);
    EXPECT_DOUBLE_EQ(p[3][2], 2048.0 / -4095.75);
    EXPECT_EQ(p[2][3], -1.0);
    EXPECT_EQ(p[3][3], 0.0);

    camera.position = {1.0, 2.0, 3.0};
    camera.UpdateViewMatrix();
    EXPECT_EQ(camera.viewMatrix[3], glm::dvec4(-1.0, -2.0, -3.0, 1.0));
}

} // namespace
