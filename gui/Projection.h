// Small GL helpers every drawing part uses: the initial GL state, the texture-enable nesting
// count, the stored viewport size, perspective and orthographic projections, and three
// clips (scissor box, viewport-and-scissor box, stencil mask). Each clip is a push/pop pair
// with a one-byte guard owned by the caller (0 nothing pushed, 1 pushed), so a pop undoes
// exactly what its push did. Main thread, with the main context current.
#pragma once

#include <cstdint>

// A rectangle in window pixels, origin at the bottom left (GL's window coordinates).
struct ScreenRect {
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Drawing scopes that currently need 2-D texturing.
extern int32_t TextureEnableCount;

// Stereo detection, fixed state, clear colour, blending; pack and unpack alignment 1.
bool InitGLState();
// Stores the client size (width down to a multiple of 4, height 0 made 1, 0 x 0 ignored) and
// the aspect ratio; returns the stored width. Touches no GL state.
int32_t ResizeScene(int32_t width, int32_t height);

// Half-extents of the perspective frustum at the near plane.
struct FrustumExtent {
    float right = 0.0f;
    float top = 0.0f;
};
FrustumExtent PerspectiveFrustum(float fieldOfView, float aspect, float nearDistance);
// Multiplies the current matrix by the frustum of that vertical field of view (degrees) and aspect.
void SetPerspectiveFrustum(float fieldOfView, float aspect, float nearDistance, float farDistance);
// Loads that perspective with aspect width / height (height 0 counts as 1) into the projection
// matrix and leaves the model-view matrix current.
void LoadPerspectiveProjection(int32_t height, int32_t width, float fieldOfView, float nearDistance, float farDistance);

// Multiplies the current matrix by the perspective frustum of the stored aspect ratio.
void SetPerspective(float fieldOfView, float nearDistance, float farDistance);
void UpdatePerspective();
// Aspect = b / a (a = 0 counts as 1), then as UpdatePerspective.
void SetPerspectiveAspect(int32_t a, int32_t b);
void SetOrthoProjection();
void SetOrthoViewport(int32_t x, int32_t width);
// The projection of the control tree: the GUI canvas in GUI units.
void SetGuiOrthoProjection();

void PushScissor(const ScreenRect& rect, uint8_t& guard);
// Also undoes PushStencilClip.
void PopScissor(uint8_t& guard);
// Viewport and scissor box with a perspective of its own; nothing when the guard is set.
void PushViewport(int32_t height, int32_t width, uint8_t& guard, int32_t x, int32_t y);
void PopViewport(uint8_t& guard);
// Stencil mask of the rectangle in current model-view units; one stencil clip at a time
// (a nested push clears the outer mask). Nothing when the guard is set.
void PushStencilClip(uint8_t& guard, int32_t x, int32_t y, int32_t width, int32_t height);

// Switches 2-D texturing on when the count leaves 0, off when it returns to 0.
void EnableTexturing();
void ReleaseTexturing();
