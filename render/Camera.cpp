/*
 * Keeps a camera pose as an orientation and a position and turns it into GL matrices. Apply either
 * builds the modelview from the settings and reads the pose back from GL, or loads the stored
 * matrices. Turn and Rotate change the orientation and Move the position; UpdateViewMatrix derives
 * the axes and the view matrix from both, and must run after a turn before Apply can show it in
 * stored mode. Move runs it itself when it shifts the position.
 */
#include "render/Camera.h"

#include <GL/glew.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/euler_angles.hpp>

#include <cmath>

#include "render/DrawSettings.h"

namespace {

glm::dvec3 RoundedToFloat(const glm::dvec3& v) {
    return glm::dvec3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// Moves v towards 0 by step without passing it.
double Decelerate(double v, double step) {
    if (v > 0.0) {
        v -= step;
        return v < 0.0 ? 0.0 : v;
    }
    v += step;
    return v > 0.0 ? 0.0 : v;
}

} // namespace

Camera::Camera() = default;

void Camera::Apply() {
    const glm::dvec4 origin(0.0, 0.0, 0.0, 1.0);
    if (!(useStoredMatrices && storedValid)) {
        if (!settings)
            return;
        // These multiply onto the current matrix, so GL_MODELVIEW must be current and hold the
        // caller's base transform; the readback below then returns the product.
        glTranslated(settings->TranslateX3D, settings->TranslateY3D, -settings->TranslateZ3D);
        glRotated(90.0 - settings->Rotate3DVerticalDegrees, -1.0, 0.0, 0.0);
        glRotated(settings->Rotate3DHorizontalDegrees, 0.0, 0.0, 1.0);
        glRotated(settings->Rotate3DRoll, 0.0, 1.0, 0.0);
        glGetDoublev(GL_PROJECTION_MATRIX, glm::value_ptr(projectionMatrix));
        glGetDoublev(GL_MODELVIEW_MATRIX, glm::value_ptr(viewMatrix));
        GLint box[4] = {};
        glGetIntegerv(GL_VIEWPORT, box);
        viewport = {box[0], box[1], box[2], box[3]};
        eye = glm::inverse(viewMatrix) * origin;
        position = glm::dvec3(eye);
        orientation = glm::quat_cast(glm::dmat3(viewMatrix));
        // Recomputes the translation column from the rounded axes, so the stored view agrees with
        // what later moves produce.
        UpdateViewMatrix();
    }
    if (useStoredMatrices) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(glm::value_ptr(projectionMatrix));
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(glm::value_ptr(viewMatrix));
        eye = glm::inverse(viewMatrix) * origin;
        storedValid = true;
    }
    // Leaving stored mode forgets the stored pose: entering again starts from the settings.
    storedValid = useStoredMatrices;
}

void Camera::SetPerspective(double fovDegrees, double aspect, double nearPlane, double farPlane) {
    // Not the usual perspective: the vertical scale is the horizontal one times the aspect, so a
    // view in stored mode (the only user of this matrix) looks stretched. Kept as the views expect.
    const double t = std::tan(fovDegrees * M_PI / 180.0 * 0.5);
    const double h = std::atan(t / aspect);
    projectionMatrix = glm::dmat4(0.0);
    projectionMatrix[0][0] = 1.0 / std::tan(h);
    projectionMatrix[1][1] = projectionMatrix[0][0] * aspect;
    // Maps the near plane to depth -1 and the far plane to 1: with planes at 1 and 3 the entries
    // are -2 and -3, so z = -3 gives (6 - 3) / 3 = 1.
    projectionMatrix[2][2] = (nearPlane + farPlane) / (nearPlane - farPlane);
    projectionMatrix[2][3] = -1.0;
    projectionMatrix[3][2] = 2.0 * farPlane * nearPlane / (nearPlane - farPlane);
}

void Camera::Turn(double yawDegrees, double pitchDegrees) {
    yaw += yawDegrees;
    const double oldPitch = pitch;
    double appliedPitch = pitchDegrees;
    pitch += pitchDegrees;
    if (pitch > 90.0) {
        // Just the part up to the limit is turned: from 80 degrees a pitch of 20 applies 10, which
        // keeps pitch and orientation in step.
        appliedPitch = 90.0 - oldPitch;
        pitch = 90.0;
    } else if (pitch < -90.0) {
        appliedPitch = -90.0 - oldPitch;
        pitch = -90.0;
    }
    // The yaw is multiplied on the right, about the world's z axis; the pitch on the left, about
    // the camera's own x axis. The order of the factors decides which axis is meant.
    if (yawDegrees != 0.0)
        orientation = orientation * glm::angleAxis(glm::radians(yawDegrees), glm::dvec3(0.0, 0.0, 1.0));
    if (appliedPitch != 0.0)
        orientation = glm::angleAxis(glm::radians(appliedPitch), glm::dvec3(1.0, 0.0, 0.0)) * orientation;
}

void Camera::Rotate(const glm::dvec3& angles) {
    orientation = orientation * glm::quat_cast(glm::dmat3(glm::yawPitchRoll(angles.x, angles.y, angles.z)));
}

// From rest the first call just builds up speed, and the position changes from the next one. Steps
// follow the camera's axes; back points towards the viewer, so a negative z input goes forward.
void Camera::Move(const glm::dvec3& input, double dt) {
    if (velocity != glm::dvec3(0.0)) {
        // The step uses the velocity from before this step's update, and always adds the
        // acceleration term.
        glm::dvec3 d(0.0);
        for (int i = 0; i < 3; ++i)
            if (input[i] != 0.0 || velocity[i] != 0.0)
                d[i] = velocity[i] * dt + 0.5 * acceleration[i] * dt * dt;
        position += d.x * right + d.y * up + d.z * back;
        UpdateViewMatrix();
    }
    UpdateVelocity(input, dt);
}

void Camera::UpdateVelocity(const glm::dvec3& input, double dt) {
    for (int i = 0; i < 3; ++i) {
        if (input[i] == 0.0) {
            // Without input the axis slows at its acceleration rate: 0.3 with a step of 0.5 stops
            // at 0 and does not reverse.
            velocity[i] = Decelerate(velocity[i], acceleration[i] * dt);
            continue;
        }
        velocity[i] += acceleration[i] * input[i] * dt;
        if (velocity[i] > maximumSpeed[i])
            velocity[i] = maximumSpeed[i];
        else if (velocity[i] < -maximumSpeed[i])
            velocity[i] = -maximumSpeed[i];
    }
}

void Camera::UpdateViewMatrix() {
    const glm::dmat3 r = glm::mat3_cast(orientation);
    // glm is column-major: row i of r is (r[0][i], r[1][i], r[2][i]).
    right = RoundedToFloat(glm::dvec3(r[0][0], r[1][0], r[2][0]));
    up = RoundedToFloat(glm::dvec3(r[0][1], r[1][1], r[2][1]));
    back = RoundedToFloat(glm::dvec3(r[0][2], r[1][2], r[2][2]));
    down = -up;
    viewMatrix = glm::dmat4(r);
    viewMatrix[3] = glm::dvec4(-glm::dot(right, position), -glm::dot(up, position), -glm::dot(back, position), 1.0);
}
