/*
 * Sets up fixed-function OpenGL state: start-up defaults, perspective and orthographic
 * projections, and nested scissor, viewport and stencil clips. The configured size and aspect
 * ratio live in atomics that the resize and aspect functions store and the projection functions
 * load. Each push function saves attributes and sets the caller's guard byte, and a pop function
 * restores only when that guard is set. PopScissor also ends stencil clips, which it recognises by
 * the depth of the attribute stack.
 */
#include "gui/Projection.h"

#include <GL/glew.h>

#include <array>
#include <cmath>
#include <vector>

#include "foundation/Log.h"
#include "gui/AttribStack.h"
#include "gui/DisplayState.h"
#include "gui/GuiTheme.h"

// Number of EnableTexturing calls not yet released. GL_TEXTURE_2D is switched only when it leaves
// 0 or returns to it.
int32_t TextureEnableCount = 0;

namespace {

// The range reaches equally far to both sides of z = 0, where glVertex2i puts its points.
constexpr double OrthoNear = -1024.0;
constexpr double OrthoFar = 1024.0;

void MultiplyFrustum(float fieldOfView, float aspect, float nearDistance, float farDistance) {
    SetPerspectiveFrustum(fieldOfView, aspect, nearDistance, farDistance);
}

void LoadPerspective() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    SetPerspective(FieldOfView, NearDistance, FarDistance);
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

bool InitGLState() {
    GLboolean stereo = GL_FALSE;
    glGetBooleanv(GL_STEREO, &stereo);
    if (stereo) {
        StereoMode = 2;
        Log("Quad-Buffered Stereo Enabled");
    } else if (StereoMode == 2) {
        // Asked for but not granted: drawing the right eye would go to a missing buffer.
        Log("Quad-Buffered Stereo Not Available");
        StereoMode = 0;
    }
    glLineWidth(1.0f);
    glPointSize(1.0f);
    glClearDepth(1.0);
    glFrontFace(GL_CCW);
    glClearColor(GuiTheme.background.red / 255.0f, GuiTheme.background.green / 255.0f,
                 GuiTheme.background.blue / 255.0f, 0.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // The font atlas and every row-by-row upload rely on tight rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return true;
}

int32_t ResizeScene(int32_t width, int32_t height) {
    // Only when both sides are 0 is the stored size left as it was; a height of 0 alone becomes 1,
    // so that the ratio below can be divided.
    if (width == 0 && height == 0)
        return 0;
    if (height == 0)
        height = 1;
    // Rounds down to a multiple of 4, so 1023 becomes 1020 and anything below 4 becomes 0. The
    // caller gets the rounded width back.
    width = width / 4 * 4;
    ConfiguredWidth.store(width, std::memory_order_relaxed);
    ConfiguredHeight.store(height, std::memory_order_relaxed);
    AspectRatio.store(static_cast<float>(width) / static_cast<float>(height), std::memory_order_relaxed);
    return width;
}

FrustumExtent PerspectiveFrustum(float fieldOfView, float aspect, float nearDistance) {
    // 0.017453293 is pi / 180, for an angle given in degrees. With 90 degrees, a near distance of
    // 1 and an aspect of 2, top is 1 and right is 2.
    const float t = std::tan(fieldOfView * 0.5f * 0.017453293f);
    FrustumExtent extent;
    extent.top = t * nearDistance;
    extent.right = aspect * extent.top;
    return extent;
}

void SetPerspectiveFrustum(float fieldOfView, float aspect, float nearDistance, float farDistance) {
    const FrustumExtent extent = PerspectiveFrustum(fieldOfView, aspect, nearDistance);
    // glFrustum multiplies the current matrix, so the caller must have selected the projection and
    // loaded the identity first.
    glFrustum(-extent.right, extent.right, -extent.top, extent.top, nearDistance, farDistance);
}

// Takes the height before the width. The ratio comes from these arguments, and the stored
// AspectRatio is neither read nor changed.
void LoadPerspectiveProjection(int32_t height, int32_t width, float fieldOfView, float nearDistance,
                               float farDistance) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    SetPerspectiveFrustum(fieldOfView, static_cast<float>(width) / static_cast<float>(height == 0 ? 1 : height),
                          nearDistance, farDistance);
    glMatrixMode(GL_MODELVIEW);
}

void SetPerspective(float fieldOfView, float nearDistance, float farDistance) {
    MultiplyFrustum(fieldOfView, AspectRatio.load(std::memory_order_relaxed), nearDistance, farDistance);
}

void UpdatePerspective() {
    const int32_t height = ConfiguredHeight.load(std::memory_order_relaxed);
    const int32_t width = ConfiguredWidth.load(std::memory_order_relaxed);
    // Works the ratio out from the configured size again, which replaces one set by
    // SetPerspectiveAspect.
    AspectRatio.store(static_cast<float>(width) / static_cast<float>(height == 0 ? 1 : height),
                      std::memory_order_relaxed);
    LoadPerspective();
}

void SetPerspectiveAspect(int32_t a, int32_t b) {
    // The first argument is the divisor: (3, 4) gives 4 / 3. The ratio stays stored, so later
    // SetPerspective calls use it too.
    AspectRatio.store(static_cast<float>(b) / static_cast<float>(a == 0 ? 1 : a), std::memory_order_relaxed);
    LoadPerspective();
}

void SetOrthoProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The height is passed as bottom and 0 as top, so y grows downwards from the upper left
    // corner, one unit per configured pixel.
    glOrtho(0.0, ConfiguredWidth.load(std::memory_order_relaxed), ConfiguredHeight.load(std::memory_order_relaxed), 0.0,
            OrthoNear, OrthoFar);
    glMatrixMode(GL_MODELVIEW);
}

void SetOrthoViewport(int32_t x, int32_t width) {
    glViewport(x, 0, width, ConfiguredHeight.load(std::memory_order_relaxed));
    SetOrthoProjection();
    // SetOrthoProjection has switched back to the modelview matrix, so this resets that one and
    // not the new projection.
    glLoadIdentity();
}

void SetGuiOrthoProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A height of 0 would make top and bottom equal, which glOrtho rejects.
    glOrtho(0.0, GuiSize.width, GuiSize.height == 0 ? 1 : GuiSize.height, 0.0, OrthoNear, OrthoFar);
    glMatrixMode(GL_MODELVIEW);
}

namespace {

// The stencil clips in force on this thread's context, innermost last, with the matrices they
// were marked under.
struct StencilClip {
    int32_t x = 0, y = 0, width = 0, height = 0;
    std::array<GLfloat, 16> modelview{};
    std::array<GLfloat, 16> projection{};
    // The attribute stack's depth just after this clip's own push; PopScissor compares it to tell
    // a stencil level from a plain scissor.
    GLint attributeDepth = 0;
};
thread_local std::vector<StencilClip> stencilClips;

// Clears the stencil, marks the rectangle with 1 and leaves drawing passing only there.
void MarkStencilRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    glEnable(GL_STENCIL_TEST);
    glClearStencil(0);
    // An outer clip left the write mask at 0, which would keep its mask through the clear.
    glStencilMask(0xFF);
    glClear(GL_STENCIL_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    // Every fragment of the quad fails the test, and the action on failure writes the reference
    // value 1. The rectangle thus marks the stencil while colour and depth stay untouched.
    glStencilFunc(GL_NEVER, 1, 0xFF);
    glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
    glStencilMask(0xFF);
    glBegin(GL_QUADS);
    glVertex2i(x, y);
    glVertex2i(x, y + height);
    glVertex2i(x + width, y + height);
    glVertex2i(x + width, y);
    glEnd();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    // From here only pixels marked 1 pass, and the write mask of 0 keeps later drawing from
    // changing the marks.
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glStencilMask(0);
}

void RemarkStencilClip(const StencilClip& clip) {
    // Saved and restored around the marking, so only the stencil buffer's contents change. The
    // transform bit brings back the matrix mode, which is switched below.
    GL::PushAttrib(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // The rectangle is in the coordinates that were in force when the clip was pushed, so both
    // matrices of that time are needed to hit the same pixels.
    glLoadMatrixf(clip.projection.data());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(clip.modelview.data());
    MarkStencilRectangle(clip.x, clip.y, clip.width, clip.height);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    GL::PopAttrib();
}

} // namespace

void PushScissor(const ScreenRect& rect, uint8_t& guard) {
    guard = 0;
    GL::PushAttrib(GL_SCISSOR_BIT);
    glEnable(GL_SCISSOR_TEST);
    // glScissor measures from the window's lower left corner, hence rect.bottom.
    glScissor(rect.left, rect.bottom, rect.width, rect.height);
    guard = 1;
}

void PopScissor(uint8_t& guard) {
    if (!guard)
        return;
    GLint attributeDepth = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributeDepth);
    // Must be read before PopAttrib lowers the depth. With a stencil clip at depth 3 and a scissor
    // at 4, the first pop sees 4 and leaves the clip alone; the second sees 3 and removes it.
    const bool stencilLevel = !stencilClips.empty() && stencilClips.back().attributeDepth == attributeDepth;
    if (stencilLevel)
        stencilClips.pop_back();
    GL::PopAttrib();
    guard = 0;
    // A nested clip cleared the enclosing one's mark: mark it again, so what its control draws
    // after the nested one is still clipped to it, not to the nested rectangle.
    if (stencilLevel && !stencilClips.empty())
        RemarkStencilClip(stencilClips.back());
}

void PushViewport(int32_t height, int32_t width, uint8_t& guard, int32_t x, int32_t y) {
    // A set guard means the level is already pushed; pushing again would need a second pop.
    if (guard)
        return;
    GL::PushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_SCISSOR_TEST);
    // The scissor covers the same rectangle because a viewport alone does not limit glClear.
    glScissor(x, y, width, height);
    glViewport(x, y, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    MultiplyFrustum(FieldOfView, static_cast<float>(width) / static_cast<float>(height == 0 ? 1 : height), NearDistance,
                    FarDistance);
    glMatrixMode(GL_MODELVIEW);
    guard = 1;
}

void PopViewport(uint8_t& guard) {
    if (guard)
        GL::PopAttrib();
    guard = 0;
}

void PushStencilClip(uint8_t& guard, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (guard)
        return;
    GL::PushAttrib(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    MarkStencilRectangle(x, y, width, height);
    StencilClip clip;
    clip.x = x;
    clip.y = y;
    clip.width = width;
    clip.height = height;
    // The matrices are still those the rectangle was just marked under, which RemarkStencilClip
    // needs.
    glGetFloatv(GL_MODELVIEW_MATRIX, clip.modelview.data());
    glGetFloatv(GL_PROJECTION_MATRIX, clip.projection.data());
    // Read after the push, so the depth includes this clip's own level.
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &clip.attributeDepth);
    stencilClips.push_back(clip);
    guard = 1;
}

void EnableTexturing() {
    if (TextureEnableCount == 0)
        glEnable(GL_TEXTURE_2D);
    ++TextureEnableCount;
}

void ReleaseTexturing() {
    // Must pair with EnableTexturing: after two enables the first release leaves texturing on and
    // the second turns it off.
    --TextureEnableCount;
    if (TextureEnableCount == 0)
        glDisable(GL_TEXTURE_2D);
}
