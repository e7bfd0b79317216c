#include "gui/AttribStack.h"

#include <GL/glew.h>

#include <array>
#include <vector>

namespace GL {
namespace {

struct Capability {
    GLenum cap;
    // The group besides GL_ENABLE_BIT whose push keeps the capability.
    GLbitfield group;
};

constexpr std::array<Capability, 18> Capabilities{{
    {GL_BLEND, GL_COLOR_BUFFER_BIT},
    {GL_DEPTH_TEST, GL_DEPTH_BUFFER_BIT},
    {GL_STENCIL_TEST, GL_STENCIL_BUFFER_BIT},
    {GL_SCISSOR_TEST, GL_SCISSOR_BIT},
    {GL_CULL_FACE, GL_POLYGON_BIT},
    {GL_LIGHTING, GL_LIGHTING_BIT},
    {GL_LIGHT0, GL_LIGHTING_BIT},
    {GL_COLOR_MATERIAL, GL_LIGHTING_BIT},
    {GL_NORMALIZE, GL_TRANSFORM_BIT},
    {GL_DEPTH_CLAMP, GL_TRANSFORM_BIT},
    {GL_CLIP_PLANE0, GL_TRANSFORM_BIT},
    {GL_CLIP_PLANE1, GL_TRANSFORM_BIT},
    {GL_CLIP_PLANE2, GL_TRANSFORM_BIT},
    {GL_CLIP_PLANE3, GL_TRANSFORM_BIT},
    {GL_CLIP_PLANE4, GL_TRANSFORM_BIT},
    {GL_CLIP_PLANE5, GL_TRANSFORM_BIT},
    {GL_TEXTURE_2D, GL_TEXTURE_BIT},
    {GL_TEXTURE_3D, GL_TEXTURE_BIT},
}};

struct Level {
    GLint depth = 0;
    GLbitfield mask = 0;
    uint32_t enabled = 0;
    GLint activeTexture = GL_TEXTURE0;
    GLint matrixMode = GL_MODELVIEW;
    std::array<GLint, 4> viewport{};
    std::array<GLint, 4> scissorBox{};
    std::array<GLint, 2> blend{};
    std::array<GLboolean, 4> colourMask{};
    GLint depthFunction = GL_LESS;
    GLboolean depthMask = GL_TRUE;
    std::array<GLint, 7> stencil{};
    std::array<GLfloat, 4> colour{};
    GLfloat lineWidth = 1.0f;
};

// Per thread, as each thread draws in its own context; a level is matched to the GL stack by depth,
// so a push the driver refused (a full stack) or one made around these calls is left to the driver.
thread_local std::vector<Level> levels;

GLint StackDepth() {
    GLint depth = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    return depth;
}

bool Keeps(GLbitfield mask, GLbitfield group) {
    return (mask & group) != 0;
}

void SetEnabled(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

Level Save(GLbitfield mask) {
    Level level;
    level.mask = mask;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &level.activeTexture);
    for (size_t i = 0; i < Capabilities.size(); ++i)
        if (Keeps(mask, GL_ENABLE_BIT | Capabilities[i].group) && glIsEnabled(Capabilities[i].cap))
            level.enabled |= 1u << i;
    if (Keeps(mask, GL_TRANSFORM_BIT))
        glGetIntegerv(GL_MATRIX_MODE, &level.matrixMode);
    if (Keeps(mask, GL_VIEWPORT_BIT))
        glGetIntegerv(GL_VIEWPORT, level.viewport.data());
    if (Keeps(mask, GL_SCISSOR_BIT))
        glGetIntegerv(GL_SCISSOR_BOX, level.scissorBox.data());
    if (Keeps(mask, GL_COLOR_BUFFER_BIT)) {
        glGetIntegerv(GL_BLEND_SRC, &level.blend[0]);
        glGetIntegerv(GL_BLEND_DST, &level.blend[1]);
        glGetBooleanv(GL_COLOR_WRITEMASK, level.colourMask.data());
    }
    if (Keeps(mask, GL_DEPTH_BUFFER_BIT)) {
        glGetIntegerv(GL_DEPTH_FUNC, &level.depthFunction);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &level.depthMask);
    }
    if (Keeps(mask, GL_STENCIL_BUFFER_BIT)) {
        constexpr std::array<GLenum, 7> names{GL_STENCIL_FUNC,
                                              GL_STENCIL_REF,
                                              GL_STENCIL_VALUE_MASK,
                                              GL_STENCIL_FAIL,
                                              GL_STENCIL_PASS_DEPTH_FAIL,
                                              GL_STENCIL_PASS_DEPTH_PASS,
                                              GL_STENCIL_WRITEMASK};
        for (size_t i = 0; i < names.size(); ++i)
            glGetIntegerv(names[i], &level.stencil[i]);
    }
    if (Keeps(mask, GL_CURRENT_BIT))
        glGetFloatv(GL_CURRENT_COLOR, level.colour.data());
    if (Keeps(mask, GL_LINE_BIT))
        glGetFloatv(GL_LINE_WIDTH, &level.lineWidth);
    return level;
}

// Setting a value the pop already restored is a no-op in the driver.
void Restore(const Level& level) {
    const GLbitfield mask = level.mask;
    GLint activeNow = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeNow);
    // The texture enables belong to the unit that was active at the push (a context GLEW has not
    // loaded has one unit only).
    const bool switchUnit = activeNow != level.activeTexture && glActiveTexture != nullptr;
    if (switchUnit)
        glActiveTexture(GLenum(level.activeTexture));
    for (size_t i = 0; i < Capabilities.size(); ++i)
        if (Keeps(mask, GL_ENABLE_BIT | Capabilities[i].group))
            SetEnabled(Capabilities[i].cap, (level.enabled >> i & 1u) != 0);
    if (switchUnit && !Keeps(mask, GL_TEXTURE_BIT))
        glActiveTexture(GLenum(activeNow));
    if (Keeps(mask, GL_TRANSFORM_BIT))
        glMatrixMode(GLenum(level.matrixMode));
    if (Keeps(mask, GL_VIEWPORT_BIT))
        glViewport(level.viewport[0], level.viewport[1], level.viewport[2], level.viewport[3]);
    if (Keeps(mask, GL_SCISSOR_BIT))
        glScissor(level.scissorBox[0], level.scissorBox[1], level.scissorBox[2], level.scissorBox[3]);
    if (Keeps(mask, GL_COLOR_BUFFER_BIT)) {
        glBlendFunc(GLenum(level.blend[0]), GLenum(level.blend[1]));
        glColorMask(level.colourMask[0], level.colourMask[1], level.colourMask[2], level.colourMask[3]);
    }
    if (Keeps(mask, GL_DEPTH_BUFFER_BIT)) {
        glDepthFunc(GLenum(level.depthFunction));
        glDepthMask(level.depthMask);
    }
    if (Keeps(mask, GL_STENCIL_BUFFER_BIT)) {
        const auto& s = level.stencil;
        glStencilFunc(GLenum(s[0]), s[1], GLuint(s[2]));
        glStencilOp(GLenum(s[3]), GLenum(s[4]), GLenum(s[5]));
        glStencilMask(GLuint(s[6]));
    }
    if (Keeps(mask, GL_CURRENT_BIT))
        glColor4fv(level.colour.data());
    if (Keeps(mask, GL_LINE_BIT))
        glLineWidth(level.lineWidth);
}

} // namespace

void PushAttrib(uint32_t mask) {
    Level level = Save(mask);
    const GLint before = StackDepth();
    glPushAttrib(mask);
    level.depth = StackDepth();
    if (level.depth > before)
        levels.push_back(level);
}

void PopAttrib() {
    const GLint depth = StackDepth();
    while (!levels.empty() && levels.back().depth > depth)
        levels.pop_back();
    glPopAttrib();
    if (levels.empty() || levels.back().depth != depth)
        return;
    const Level level = levels.back();
    levels.pop_back();
    Restore(level);
}

} // namespace GL
