// The clip-plane set a caller hands to the capped and clipped drawing of scene objects.
#pragma once

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <vector>

struct ClipPlane {
    // a, b, c, d as glClipPlane takes them.
    std::array<double, 4> equation{0.0, 0.0, 0.0, 0.0};
    glm::dvec3 translation{0.0};
    // GL clip-plane number while enabled, else -1.
    int32_t number = -1;
};

using ClipPlaneSet = std::vector<ClipPlane>;

// Sets the plane (in the model-view space translated by the plane's translation) as GL clip
// plane number and enables it.
void EnableClipPlane(int32_t number, ClipPlane& plane);
// Planes 0, 1, 2, ... in list order.
void EnableClipPlanes(ClipPlaneSet& planes);
void DisableClipPlanes(ClipPlaneSet& planes);
