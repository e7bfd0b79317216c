// The attribute stack's pops give back what their level kept even when a deeper level was
// pushed while it changed: Debian 12's Mesa alone leaves such changes in force.
#include "GLTestWindow.h"

#include <functional>
#include <vector>

#include "gui/AttribStack.h"

namespace {

// Every test gets its own 64 by 64 window. The readers below all return a vector of doubles, so
// enables, integers and floats can be compared with one ==, whatever their GL type.
class AttribStackTest : public GLWindowTest {
  protected:
    void SetUp() override { OpenWindow(64, 64); }

    // The count must be at least the number of values GL writes for this name, such as 4 for
    // GL_VIEWPORT: glGetIntegerv is not told the size of the buffer and would write past a shorter
    // one.
    static std::vector<double> Integers(GLenum name, int count) {
        std::vector<GLint> values(size_t(count), 0);
        glGetIntegerv(name, values.data());
        return {values.begin(), values.end()};
    }
    static std::vector<double> Floats(GLenum name, int count) {
        std::vector<GLfloat> values(size_t(count), 0.0f);
        glGetFloatv(name, values.data());
        return {values.begin(), values.end()};
    }
    // A flag becomes a vector of one element, 1.0 or 0.0, so that it fits Case::read like the
    // other states.
    static std::vector<double> Enabled(GLenum cap) { return {glIsEnabled(cap) ? 1.0 : 0.0}; }
    static void SetEnabled(GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); }
};

// Each case runs the same path: value 0, push of the outer group, push of the point group, value
// 1, then two pops. The inner pop must leave value 1 alone and the outer pop must bring value 0
// back.
TEST_F(AttribStackTest, AnOuterPopGivesBackWhatChangedWhileADeeperLevelWasPushed) {
    // A new case needs three things that agree: set must change only state that the outer group
    // covers, and read must return different vectors for set(0) and set(1).
    struct Case {
        const char* name;
        // The group pushed as the outer level. Some enables belong to more than one group:
        // blending is in both the enable and the colour buffer group, so the table also reaches
        // enables through their own groups.
        GLbitfield outer;
        // Sets the first (0) or the second (1) of two values.
        std::function<void(int)> set;
        // Reads the state back from GL, so the comparison is with what GL holds and not with what
        // set asked for.
        std::function<std::vector<double>()> read;
    };
    const std::vector<Case> cases{
        {"lighting", GL_ENABLE_BIT, [](int v) { SetEnabled(GL_LIGHTING, v == 1); },
         [] { return Enabled(GL_LIGHTING); }},
        {"colour material by the lighting group", GL_LIGHTING_BIT, [](int v) { SetEnabled(GL_COLOR_MATERIAL, v == 1); },
         [] { return Enabled(GL_COLOR_MATERIAL); }},
        {"blending by the colour group", GL_COLOR_BUFFER_BIT, [](int v) { SetEnabled(GL_BLEND, v == 1); },
         [] { return Enabled(GL_BLEND); }},
        {"depth test", GL_DEPTH_BUFFER_BIT, [](int v) { SetEnabled(GL_DEPTH_TEST, v == 1); },
         [] { return Enabled(GL_DEPTH_TEST); }},
        {"stencil test", GL_ENABLE_BIT, [](int v) { SetEnabled(GL_STENCIL_TEST, v == 1); },
         [] { return Enabled(GL_STENCIL_TEST); }},
        {"viewport", GL_VIEWPORT_BIT, [](int v) { v == 0 ? glViewport(0, 0, 64, 64) : glViewport(8, 16, 24, 32); },
         [] { return Integers(GL_VIEWPORT, 4); }},
        {"scissor box", GL_SCISSOR_BIT, [](int v) { v == 0 ? glScissor(0, 0, 64, 64) : glScissor(1, 2, 3, 4); },
         [] { return Integers(GL_SCISSOR_BOX, 4); }},
        {"blend function", GL_COLOR_BUFFER_BIT,
         [](int v) { v == 0 ? glBlendFunc(GL_ONE, GL_ZERO) : glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         [] {
             // Both factors go into one vector, so a pop that gave back only the source or only
             // the destination still fails the comparison.
             auto values = Integers(GL_BLEND_SRC, 1);
             values.push_back(Integers(GL_BLEND_DST, 1).front());
             return values;
         }},
        {"depth function and mask", GL_DEPTH_BUFFER_BIT,
         [](int v) {
             // The function and the mask change together: value 0 reads as GL_LESS and 1, value 1
             // as GL_ALWAYS and 0.
             glDepthFunc(v == 0 ? GL_LESS : GL_ALWAYS);
             glDepthMask(v == 0 ? GL_TRUE : GL_FALSE);
         },
         [] {
             auto values = Integers(GL_DEPTH_FUNC, 1);
             values.push_back(Integers(GL_DEPTH_WRITEMASK, 1).front());
             return values;
         }},
        {"stencil function", GL_STENCIL_BUFFER_BIT,
         [](int v) { v == 0 ? glStencilFunc(GL_ALWAYS, 0, 0xFF) : glStencilFunc(GL_EQUAL, 1, 0x0F); },
         [] {
             // glStencilFunc sets comparison, reference and mask in one call, so all three are
             // read.
             auto values = Integers(GL_STENCIL_FUNC, 1);
             values.push_back(Integers(GL_STENCIL_REF, 1).front());
             values.push_back(Integers(GL_STENCIL_VALUE_MASK, 1).front());
             return values;
         }},
        {"back stencil face", GL_STENCIL_BUFFER_BIT,
         [](int v) {
             // Both values differ from the front face's.
             glStencilFuncSeparate(GL_BACK, v == 0 ? GL_GEQUAL : GL_LESS, v + 2, v == 0 ? 0x7F : 0x3C);
             // Only the back face is set here. The front face keeps its own operation, which the
             // reader below relies on.
             glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, v == 0 ? GL_INCR : GL_DECR_WRAP);
             glStencilMaskSeparate(GL_BACK, v == 0 ? 0x3F : 0x0F);
         },
         [] {
             std::vector<double> values;
             // The last name is the front face's operation, which set never touches. It is read
             // too, so a pop that wrote the back face's kept operation to both faces would show as
             // a difference.
             for (GLenum name :
                  {GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK,
                   GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_STENCIL_BACK_WRITEMASK, GL_STENCIL_PASS_DEPTH_PASS})
                 values.push_back(Integers(name, 1).front());
             return values;
         }},
        {"separate blending", GL_COLOR_BUFFER_BIT,
         [](int v) {
             // Of the six values read below, four change between the two settings: both RGB
             // factors, the alpha destination (GL_ZERO to GL_ONE) and the alpha equation. The
             // alpha source stays GL_ONE and the RGB equation stays GL_FUNC_ADD.
             v == 0 ? glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO)
                    : glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
             glBlendEquationSeparate(GL_FUNC_ADD, v == 0 ? GL_FUNC_ADD : GL_MAX);
         },
         [] {
             std::vector<double> values;
             for (GLenum name : {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA,
                                 GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA})
                 values.push_back(Integers(name, 1).front());
             return values;
         }},
        {"rectangle texture", GL_ENABLE_BIT, [](int v) { SetEnabled(GL_TEXTURE_RECTANGLE, v == 1); },
         [] { return Enabled(GL_TEXTURE_RECTANGLE); }},
        {"face culled", GL_POLYGON_BIT, [](int v) { glCullFace(v == 0 ? GL_BACK : GL_FRONT); },
         [] { return Integers(GL_CULL_FACE_MODE, 1); }},
        {"shade model", GL_LIGHTING_BIT, [](int v) { glShadeModel(v == 0 ? GL_SMOOTH : GL_FLAT); },
         [] { return Integers(GL_SHADE_MODEL, 1); }},
        {"colour", GL_CURRENT_BIT, [](int v) { v == 0 ? glColor4f(1, 1, 1, 1) : glColor4f(0.25f, 0.5f, 0.75f, 0.5f); },
         [] { return Floats(GL_CURRENT_COLOR, 4); }},
        {"line width", GL_LINE_BIT, [](int v) { glLineWidth(v == 0 ? 1.0f : 3.0f); },
         [] { return Floats(GL_LINE_WIDTH, 1); }},
        {"matrix mode", GL_TRANSFORM_BIT, [](int v) { glMatrixMode(v == 0 ? GL_MODELVIEW : GL_PROJECTION); },
         [] { return Integers(GL_MATRIX_MODE, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Value 0 is set before the push, so the outer level keeps a known value and not whatever
        // the context held.
        c.set(0);
        const auto before = c.read();
        // The deeper level keeps a group the case does not touch (points have no case).
        GL::PushAttrib(c.outer);
        GL::PushAttrib(GL_POINT_BIT);
        c.set(1);
        // If the change could not be seen, the checks after the pops would prove nothing. A
        // failure here returns from the test with both levels still pushed, so the remaining cases
        // do not run.
        ASSERT_NE(c.read(), before);
        GL::PopAttrib();
        // The point group does not hold the changed state, so value 1 must survive this pop. Only
        // the next one may undo it.
        EXPECT_NE(c.read(), before) << "the deeper level did not keep it";
        GL::PopAttrib();
        EXPECT_EQ(c.read(), before);
        // After a right pop this changes nothing. After a failed one it keeps value 1 from
        // reaching the next case.
        c.set(0);
    }
    // GL holds an error until it is asked for, so this one check covers the calls of all cases,
    // including an unknown enum or an unbalanced push.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A push and pop recorded into a display list under an open level are not made while recording:
// calling the list sets none of that level's state, and the level still gives back what a deeper
// level changed afterwards.
TEST_F(AttribStackTest, AListRecordedUnderAnOpenLevelReplaysNoneOfItsState) {
    // These three settings are what the open level keeps: the whole window, no scissor test and no
    // lighting. The checks after the last pop expect them again.
    glViewport(0, 0, 64, 64);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_LIGHTING);
    GL::PushAttrib(GL_ALL_ATTRIB_BITS);
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    GL::PushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
    // Under GL_COMPILE this call and the next are stored and not carried out, so they touch no
    // state before glCallList.
    glEnable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    GL::PopAttrib();
    glEndList();
    // What the list is called under: none of it is the open level's.
    glViewport(8, 16, 24, 32);
    // Viewport and scissor test now both differ from what the open level kept. If calling the list
    // wrote that level's state, the two checks after it would read 0, 0, 64, 64 and a disabled
    // test.
    glEnable(GL_SCISSOR_TEST);
    glCallList(list);
    EXPECT_EQ(Integers(GL_VIEWPORT, 4), (std::vector<double>{8, 16, 24, 32}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // A new deeper level after the recording. Lighting is not in the line group, so only the open
    // level below can turn it off again.
    GL::PushAttrib(GL_LINE_BIT);
    glEnable(GL_LIGHTING);
    GL::PopAttrib();
    // This second pop ends the level that was pushed before the list was recorded.
    GL::PopAttrib();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "the open level lost its keeping";
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(Integers(GL_VIEWPORT, 4), (std::vector<double>{0, 0, 64, 64}));
    // Drawn after all of it: the whole window.
    glClear(GL_COLOR_BUFFER_BIT);
    FillRed(64, 64);
    // Both points lie outside the 8, 16, 24, 32 viewport, which spans x 8 to 31 and y 16 to 47, so
    // they are red only if the full viewport is back.
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{62, 62}})
        EXPECT_TRUE(IsRed(x, y)) << x << ", " << y;
    glDeleteLists(list, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(AttribStackTest, AViewportSetInsideNestedScopesDoesNotMoveWhatIsDrawnAfterThem) {
    GL::PushAttrib(GL_ALL_ATTRIB_BITS);
    GL::PushAttrib(GL_LINE_BIT);
    // Set under the line level, which does not keep the viewport, so the outer level has to give
    // it back. A viewport left at 16 by 16 would hold just one of the five points sampled below.
    glViewport(0, 0, 16, 16);
    GL::PopAttrib();
    GL::PopAttrib();
    glClear(GL_COLOR_BUFFER_BIT);
    FillRed(64, 64);
    for (const auto& [x, y] :
         {std::pair{1, 1}, std::pair{62, 1}, std::pair{1, 62}, std::pair{62, 62}, std::pair{32, 32}})
        EXPECT_TRUE(IsRed(x, y)) << x << ", " << y;
}

// The other side of the rule: neither the line nor the point group holds blending, so a stack that
// gave back more than its levels kept would fail here.
TEST_F(AttribStackTest, WhatALevelDidNotKeepOutlivesItsPop) {
    glDisable(GL_BLEND);
    GL::PushAttrib(GL_LINE_BIT);
    GL::PushAttrib(GL_POINT_BIT);
    glEnable(GL_BLEND);
    GL::PopAttrib();
    GL::PopAttrib();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glDisable(GL_BLEND);
}

TEST_F(AttribStackTest, ATextureEnableGoesBackToTheUnitThatWasActiveAtThePush) {
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    GL::PushAttrib(GL_ENABLE_BIT);
    GL::PushAttrib(GL_LINE_BIT);
    // Unit 0 was active and off at the push. It is switched on here, then unit 1 becomes active,
    // so the pop has to reach a unit that is no longer the active one.
    glEnable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    GL::PopAttrib();
    GL::PopAttrib();
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1) << "the enable group does not keep the active unit";
    // glIsEnabled reads GL_TEXTURE_2D for the active unit, so unit 0 must be selected before its
    // flag is checked.
    glActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Unit 1's flag is cleared without being checked. The test ends with both units off and unit 0
    // active.
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
}

// With a maximum of 16, the first push and 15 line pushes fill the stack and the 17th push is
// refused. Fifteen pops then leave the first level, the 16th pop ends it and the 17th finds
// nothing.
TEST_F(AttribStackTest, APushTheFullStackRefusesIsNotPoppedAsALevel) {
    GLint maximum = 0;
    glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &maximum);
    ASSERT_GT(maximum, 1);
    glDisable(GL_LIGHTING);
    GL::PushAttrib(GL_ENABLE_BIT);
    // Switched on after the first push, so the first level holds lighting as off, while the
    // refused push would have held it as on.
    glEnable(GL_LIGHTING);
    for (GLint level = 1; level < maximum; ++level)
        GL::PushAttrib(GL_LINE_BIT);
    GL::PushAttrib(GL_ENABLE_BIT);
    // Reading the error also clears it, so the later checks see only errors raised by the pops.
    EXPECT_EQ(glGetError(), GLenum(GL_STACK_OVERFLOW));
    // Popped as pushed, the refused push's pop takes the deepest real level; the pop of the
    // first push finds the stack empty.
    for (GLint level = 1; level < maximum; ++level)
        GL::PopAttrib();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << "the first level is still pushed";
    GL::PopAttrib();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    // The pop that belongs to the refused push. It must raise the underflow and leave lighting as
    // the first level gave it back.
    GL::PopAttrib();
    EXPECT_EQ(glGetError(), GLenum(GL_STACK_UNDERFLOW));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
