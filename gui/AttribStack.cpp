/*
 * Wraps glPushAttrib and glPopAttrib with a second copy of the state, kept on the calling thread.
 * PushAttrib reads the groups named in the mask through Save and remembers them with the stack
 * depth; PopAttrib lets the driver pop, then sets the same values again through Restore. The two
 * must be paired like the GL calls they wrap. While a display list is recorded, both go straight
 * to the driver and no level is added or taken.
 */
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

// An entry's index is its bit in Level::enabled, so GL_CULL_FACE at index 4 is stored as 16. Save
// and Restore walk the same table, so entries may be reordered freely, but more than 32 would not
// fit the uint32_t.
constexpr std::array<Capability, 19> Capabilities{{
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
    {GL_TEXTURE_RECTANGLE, GL_TEXTURE_BIT},
}};

// Restore reads these by position: 0 to 2 go to the stencil function, 3 to 5 to the stencil
// operation, 6 to the write mask. StencilBack must keep the same order, as one index serves both.
constexpr std::array<GLenum, 7> StencilFront{GL_STENCIL_FUNC,
                                             GL_STENCIL_REF,
                                             GL_STENCIL_VALUE_MASK,
                                             GL_STENCIL_FAIL,
                                             GL_STENCIL_PASS_DEPTH_FAIL,
                                             GL_STENCIL_PASS_DEPTH_PASS,
                                             GL_STENCIL_WRITEMASK};
constexpr std::array<GLenum, 7> StencilBack{GL_STENCIL_BACK_FUNC,
                                            GL_STENCIL_BACK_REF,
                                            GL_STENCIL_BACK_VALUE_MASK,
                                            GL_STENCIL_BACK_FAIL,
                                            GL_STENCIL_BACK_PASS_DEPTH_FAIL,
                                            GL_STENCIL_BACK_PASS_DEPTH_PASS,
                                            GL_STENCIL_BACK_WRITEMASK};
// Read by position too: 0 to 3 are the blend factors, 4 and 5 the equations.
constexpr std::array<GLenum, 6> Blending{GL_BLEND_SRC_RGB,   GL_BLEND_DST_RGB,      GL_BLEND_SRC_ALPHA,
                                         GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};

// Only the fields whose group is in the mask are filled by Save. The others keep these defaults,
// so Restore has to test the same groups before it applies a field.
struct Level {
    // Depth of the GL stack just after this level's push, which is also the depth seen just before
    // its pop.
    GLint depth = 0;
    GLbitfield mask = 0;
    uint32_t enabled = 0;
    GLint activeTexture = GL_TEXTURE0;
    GLint matrixMode = GL_MODELVIEW;
    std::array<GLint, 4> viewport{};
    std::array<GLint, 4> scissorBox{};
    std::array<GLint, 6> blend{};
    std::array<GLboolean, 4> colourMask{};
    GLint depthFunction = GL_LESS;
    GLboolean depthMask = GL_TRUE;
    std::array<std::array<GLint, 7>, 2> stencil{};
    GLint cullFace = GL_BACK;
    GLint shadeModel = GL_SMOOTH;
    std::array<GLfloat, 4> colour{};
    GLfloat lineWidth = 1.0f;
};

// Per thread, as each thread draws in its own context; a level is matched to the GL stack by depth,
// so a push the driver refused (a full stack) or one made around these calls is left to the driver.
thread_local std::vector<Level> levels;
// The zero start matters: a query that GL rejects writes nothing, and the caller then gets 0.
GLint Integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// GL_LIST_INDEX is nonzero between glNewList and glEndList. Queries are executed at once even
// then, so asking adds nothing to the list.
bool Recording() {
    return Integer(GL_LIST_INDEX) != 0;
}

// Asked once per thread. A result of 0 counts as not yet known and is asked again next time; until
// then PushAttrib treats the stack as full and keeps no level.
GLint MaximumDepth() {
    thread_local GLint maximum = 0;
    if (maximum == 0)
        maximum = Integer(GL_MAX_ATTRIB_STACK_DEPTH);
    return maximum;
}

// One shared bit is enough, so callers can pass several groups joined with | to mean any of them.
bool Keeps(GLbitfield mask, GLbitfield group) {
    return (mask & group) != 0;
}

void SetEnabled(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// Only queries, no state changes. The groups tested here must match those in Restore.
Level Save(GLbitfield mask) {
    Level level;
    level.mask = mask;
    if (Keeps(mask, GL_ENABLE_BIT | GL_TEXTURE_BIT))
        glGetIntegerv(GL_ACTIVE_TEXTURE, &level.activeTexture);
    // With GL_DEPTH_BUFFER_BIT alone, only GL_DEPTH_TEST at index 1 is asked, and enabled becomes
    // 2 when it is on.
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
        for (size_t i = 0; i < Blending.size(); ++i)
            glGetIntegerv(Blending[i], &level.blend[i]);
        glGetBooleanv(GL_COLOR_WRITEMASK, level.colourMask.data());
    }
    if (Keeps(mask, GL_DEPTH_BUFFER_BIT)) {
        glGetIntegerv(GL_DEPTH_FUNC, &level.depthFunction);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &level.depthMask);
    }
    if (Keeps(mask, GL_STENCIL_BUFFER_BIT)) {
        // Row 0 holds the front face and row 1 the back face, the order of the faces array in
        // Restore.
        for (size_t i = 0; i < StencilFront.size(); ++i) {
            glGetIntegerv(StencilFront[i], &level.stencil[0][i]);
            glGetIntegerv(StencilBack[i], &level.stencil[1][i]);
        }
    }
    if (Keeps(mask, GL_POLYGON_BIT))
        glGetIntegerv(GL_CULL_FACE_MODE, &level.cullFace);
    if (Keeps(mask, GL_LIGHTING_BIT))
        glGetIntegerv(GL_SHADE_MODEL, &level.shadeModel);
    if (Keeps(mask, GL_CURRENT_BIT))
        glGetFloatv(GL_CURRENT_COLOR, level.colour.data());
    if (Keeps(mask, GL_LINE_BIT))
        glGetFloatv(GL_LINE_WIDTH, &level.lineWidth);
    return level;
}

// Setting a value the pop already restored is a no-op in the driver.
void Restore(const Level& level) {
    const GLbitfield mask = level.mask;
    // The texture enables belong to the unit that was active at the push (a context GLEW has not
    // loaded has one unit only); only the enable and texture groups keep them.
    const GLint activeNow =
        Keeps(mask, GL_ENABLE_BIT | GL_TEXTURE_BIT) ? Integer(GL_ACTIVE_TEXTURE) : level.activeTexture;
    // The function pointer is null when GLEW has not loaded it; the enables then go to the unit
    // that is current.
    const bool switchUnit = activeNow != level.activeTexture && glActiveTexture != nullptr;
    if (switchUnit)
        glActiveTexture(GLenum(level.activeTexture));
    // Capabilities that were off are switched off as well, so both directions of a change are
    // undone. Those outside the mask are not touched.
    for (size_t i = 0; i < Capabilities.size(); ++i)
        if (Keeps(mask, GL_ENABLE_BIT | Capabilities[i].group))
            SetEnabled(Capabilities[i].cap, (level.enabled >> i & 1u) != 0);
    // The enable group does not cover the active unit. Pushed with GL_ENABLE_BIT on unit 0 and
    // popped on unit 1, the enables are set on unit 0 and unit 1 is selected again; with
    // GL_TEXTURE_BIT unit 0 stays selected.
    if (switchUnit && !Keeps(mask, GL_TEXTURE_BIT))
        glActiveTexture(GLenum(activeNow));
    if (Keeps(mask, GL_TRANSFORM_BIT))
        glMatrixMode(GLenum(level.matrixMode));
    if (Keeps(mask, GL_VIEWPORT_BIT))
        glViewport(level.viewport[0], level.viewport[1], level.viewport[2], level.viewport[3]);
    if (Keeps(mask, GL_SCISSOR_BIT))
        glScissor(level.scissorBox[0], level.scissorBox[1], level.scissorBox[2], level.scissorBox[3]);
    if (Keeps(mask, GL_COLOR_BUFFER_BIT)) {
        const auto& b = level.blend;
        if (glBlendFuncSeparate != nullptr && glBlendEquationSeparate != nullptr) {
            glBlendFuncSeparate(GLenum(b[0]), GLenum(b[1]), GLenum(b[2]), GLenum(b[3]));
            glBlendEquationSeparate(GLenum(b[4]), GLenum(b[5]));
        } else {
            // Without the separate calls the RGB factors serve for alpha too, and the equations
            // are left to the driver's pop.
            glBlendFunc(GLenum(b[0]), GLenum(b[1]));
        }
        glColorMask(level.colourMask[0], level.colourMask[1], level.colourMask[2], level.colourMask[3]);
    }
    if (Keeps(mask, GL_DEPTH_BUFFER_BIT)) {
        glDepthFunc(GLenum(level.depthFunction));
        glDepthMask(level.depthMask);
    }
    if (Keeps(mask, GL_STENCIL_BUFFER_BIT)) {
        const bool separate =
            glStencilFuncSeparate != nullptr && glStencilOpSeparate != nullptr && glStencilMaskSeparate != nullptr;
        const std::array<GLenum, 2> faces{GL_FRONT, GL_BACK};
        // The fallback runs once, with the front values, because the plain stencil calls set both
        // faces together.
        for (size_t f = 0; f < (separate ? faces.size() : 1); ++f) {
            const auto& s = level.stencil[f];
            if (separate) {
                glStencilFuncSeparate(faces[f], GLenum(s[0]), s[1], GLuint(s[2]));
                glStencilOpSeparate(faces[f], GLenum(s[3]), GLenum(s[4]), GLenum(s[5]));
                glStencilMaskSeparate(faces[f], GLuint(s[6]));
            } else {
                glStencilFunc(GLenum(s[0]), s[1], GLuint(s[2]));
                glStencilOp(GLenum(s[3]), GLenum(s[4]), GLenum(s[5]));
                glStencilMask(GLuint(s[6]));
            }
        }
    }
    if (Keeps(mask, GL_POLYGON_BIT))
        glCullFace(GLenum(level.cullFace));
    if (Keeps(mask, GL_LIGHTING_BIT))
        glShadeModel(GLenum(level.shadeModel));
    if (Keeps(mask, GL_CURRENT_BIT))
        glColor4fv(level.colour.data());
    if (Keeps(mask, GL_LINE_BIT))
        glLineWidth(level.lineWidth);
}

} // namespace

void PushAttrib(uint32_t mask) {
    // A recorded push is not made now: there is no level to keep.
    if (Recording()) {
        glPushAttrib(mask);
        return;
    }
    // Read before the push, so the new level belongs to before + 1: a push at depth 2 is kept as
    // level 3, and its pop finds depth 3.
    const GLint before = Integer(GL_ATTRIB_STACK_DEPTH);
    // A full stack refuses the push.
    if (before >= MaximumDepth()) {
        glPushAttrib(mask);
        return;
    }
    Level level = Save(mask);
    glPushAttrib(mask);
    level.depth = before + 1;
    levels.push_back(level);
}

void PopAttrib() {
    // A recorded pop must not put back (nor record) what the level around the recording kept.
    if (Recording()) {
        glPopAttrib();
        return;
    }
    // Must be read before glPopAttrib lowers it.
    const GLint depth = Integer(GL_ATTRIB_STACK_DEPTH);
    // Deeper levels are left over from pops made directly on GL. With levels 1, 2 and 3 kept and
    // the stack at depth 1, levels 3 and 2 are dropped and level 1 is used.
    while (!levels.empty() && levels.back().depth > depth)
        levels.pop_back();
    glPopAttrib();
    // The push at this depth was not kept here, so the driver's pop is all there is; a shallower
    // level stays for its own pop.
    if (levels.empty() || levels.back().depth != depth)
        return;
    // Copied, because pop_back destroys the element.
    const Level level = levels.back();
    levels.pop_back();
    // Also without a deeper level: the driver's pop alone did not always give back the current
    // colour.
    Restore(level);
}

} // namespace GL
