// The arithmetic of the orientation key cuts, apart from GL and the atlas: the scale that fits
// a body area into a key control, the view transform, the mapping of a control position into
// body coordinates and the places of the alignment handles.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <optional>

#include "gui/MouseEventArgs.h"

class BodyArea;

enum class KeyCut : int32_t { Axial = 0, Sagittal = 1, Coronal = 2 };

// The values of a body area a key cut reads.
struct KeyCutValues {
    glm::dvec3 extent{0.0};
    glm::dvec3 pan{0.0};
    double zoom = 1.0;
    // x the sagittal cut, y the coronal cut, z the cursor depth.
    glm::dvec3 cursor{0.0};
};

KeyCutValues KeyCutValuesOf(const BodyArea& area);

// max(width, height) x zoom / the largest extent; 0 when any extent is not positive.
double KeyCutScale(int32_t width, int32_t height, const KeyCutValues& values);
// translate(w/2, h/2, 0) x scale(s, s, 1).
glm::dmat4 KeyViewTransform(int32_t width, int32_t height, double scale);
// The plane's two pan offsets, as the drawing translates by them.
glm::dvec2 KeyCutPan(KeyCut cut, const glm::dvec3& pan);
// Of one value per body axis (x, y, z), the one along the plane's horizontal or vertical axis:
// axial x and y, sagittal y and z, coronal x and z.
double& KeyCutAxis(KeyCut cut, bool vertical, double& x, double& y, double& z);

// A control rectangle in its parent's coordinates (the event's).
struct KeyRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The event's position in body coordinates (no movement, buttons, wheel or flags); nothing
// when the scale is 0, so a degenerate area never reaches the body area's handlers.
std::optional<MouseEventArgs> KeyCutToBodyEvent(KeyCut cut, const MouseEventArgs& event, const KeyRect& rect,
                                                const KeyCutValues& values);

// The handles in their order: rotate, left, right, top, bottom (32 x 32, control coordinates).
enum KeyHandle : int32_t { HandleRotate = 0, HandleLeft, HandleRight, HandleTop, HandleBottom, HandleCount };
std::array<KeyRect, HandleCount> KeyHandleRects(int32_t width, int32_t height);
