// The atlas view's per-frame rules that need no GL: the smoothed frame time, the keyboard
// flight direction, the outline alpha and the dual-peeling pass limits.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>

#include <cstdint>
#include <functional>

class Camera;
struct DrawSettings;

// Seconds, the smoothed frame time of the last atlas update.
extern float FrameTime;
// The alpha of outline colours.
extern uint8_t BezierAlpha;

// A monotonic clock in microseconds; tests replace it (null restores the steady clock). Also
// forgets the history.
void SetFrameClock(std::function<int64_t()> clock);
// The average of up to 50 frame times, newest first; a frame more than 1 s away from the
// average is dropped. 0 while none is held.
double SmoothedFrameTime();

// The flight direction of the keys W/S (z), D/A (x), E/Q (y) from KeyState; a key pressed since
// the previous update first zeroes the camera's velocity along its own axis.
glm::dvec3 KeyboardDirection(Camera* camera);

// 255 with shaders, else Opacity3DBezier x 255 truncated.
uint8_t ComputeBezierAlpha(const DrawSettings& settings, bool shadersEnabled);

// The pass limit of dual depth peeling for the structures' opacity.
int32_t PeelingPassCount(float opacity3DBezier);
// Peeling stops once a blend pass touches fewer samples than this (1/200 of the window).
uint32_t PeelingSamplesThreshold(int32_t width, int32_t height);

// Whether the rectangle low..high of the plane z = 0 lands wholly outside a window rectangle
// (x, y, width, height in window pixels) when drawn with clipFromLocal (projection times
// model-view) into the viewport (x, y, width, height). True only when every corner lies in front
// of the eye (a convex shape then lands inside its corners' bounds) and those bounds, two pixels
// wider on each side, miss the window.
bool RectangleOutsideWindow(const glm::dmat4& clipFromLocal, const glm::dvec2& low, const glm::dvec2& high,
                            const std::array<int32_t, 4>& viewport, const std::array<int32_t, 4>& window);
