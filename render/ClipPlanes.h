// The clip-plane set a caller hands to the capped and clipped drawing of scene objects, and the
// six program-wide clip planes of the clip-plane tool with their capped cut.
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

// The six program-wide clip planes the clip-plane form edits and the ray caster reads. Record i
// belongs to axis i / 2 and side i mod 2. Main thread only.
struct ClipPlaneRecord {
    bool enabled = false;
    // GL_CLIP_PLANE0 + index once its form row is made, 0 before.
    int32_t glPlane = 0;
    // The cap quad in unit-box coordinates; each corner is also its own RGB colour.
    std::array<glm::vec3, 4> corners{};
    // Keeps a*x + b*y + c*z + d >= 0; (0, 0, 0, 1) keeps everything.
    std::array<double, 4> plane{0.0, 0.0, 0.0, 1.0};
};

constexpr int32_t ClipPlaneCount = 6;
extern std::array<ClipPlaneRecord, ClipPlaneCount> ClipPlanes;

int32_t CountEnabledClipPlanes();
// The plane through the three points (normal (C - B) x (B - A), normalised); (0, 0, 0, 1)
// when they are (nearly) in one line.
std::array<double, 4> PlaneFromPoints(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);
// The cap corners of a row at fraction f (side 0 keeps >= f, side 1 keeps <= f); all 0 for an
// axis outside 0..2.
std::array<glm::vec3, 4> ClipPlaneCorners(int32_t axis, int32_t side, float fraction);
// Stores the corners and the plane through corners 2, 1, 0; the stencil clear value becomes 127.
void SetupClipPlaneCap(const std::array<glm::vec3, 4>& corners, ClipPlaneRecord& record);
// One fan through corners 0, 3, 2, 1, coloured by position.
void DrawClipPlaneCapQuad(const ClipPlaneRecord& record);
// Draws a closed object's display list cut by the record's plane, the cut face filled with the
// cap quad where the stencil count (cleared to 127 by the caller) shows the inside. The caller's
// cull-face mode is kept. Nothing for a disabled plane.
void DrawClippedWithCap(const ClipPlaneRecord& record, uint32_t displayList);
