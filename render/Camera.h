// The 3-D camera of the atlas view and the multi-volume views. In settings mode it builds the
// GL modelview from its view settings and reads the pose back from GL; in stored mode it loads
// its own matrices, which turning, rotating and moving change.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>

struct DrawSettings;

class Camera {
  public:
    Camera();

    // Applies the camera to the current GL matrices (GL_MODELVIEW current on return in
    // stored mode). Without settings, outside a valid stored mode, nothing changes.
    void Apply();
    void SetPerspective(double fovDegrees, double aspect, double nearPlane, double farPlane);
    // Orientation only; the caller runs UpdateViewMatrix afterwards.
    void Turn(double yawDegrees, double pitchDegrees);
    // Yaw, pitch and roll in radians; orientation only.
    void Rotate(const glm::dvec3& angles);
    void Move(const glm::dvec3& input, double dt);
    void UpdateVelocity(const glm::dvec3& input, double dt);
    void UpdateViewMatrix();

    bool storedValid = false;
    bool useStoredMatrices = false;
    std::shared_ptr<DrawSettings> settings;
    glm::dvec4 eye{0.0, 0.0, 0.0, 1.0};
    // Read by the atlas view's 3-D drag in stored mode: 0 turns the camera, 1 rotates it.
    int32_t dragMode = 0;
    double pitch = 0.0;
    double yaw = 0.0;
    double unused = 0.0;
    glm::dvec3 position{0.0};
    // Rows of the view rotation, each component rounded to single precision.
    glm::dvec3 right{1.0, 0.0, 0.0};
    glm::dvec3 up{0.0, 1.0, 0.0};
    glm::dvec3 back{0.0, 0.0, 1.0};
    glm::dvec3 down{0.0, -1.0, 0.0};
    glm::dvec3 acceleration{0.0};
    glm::dvec3 velocity{0.0};
    glm::dvec3 maximumSpeed{0.0};
    glm::dquat orientation{1.0, 0.0, 0.0, 0.0};
    glm::dmat4 viewMatrix{1.0};
    glm::dmat4 projectionMatrix{1.0};
    std::array<int32_t, 4> viewport{0, 0, 0, 0};
};
