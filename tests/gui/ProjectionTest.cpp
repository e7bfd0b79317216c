/*
 * Runs the projection, viewport, scissor and stencil clip helpers in a real 64 x 64 GL window and
 * reads back what they leave behind. The matrix tests compare the projection matrix with values
 * worked out by hand or by GLU, while the clip tests fill the window with red and check every
 * pixel. Each push is tied to its pop by a guard byte: a push sets it to 1, and a pop acts only on
 * a set guard and clears it. Nested pushes are popped innermost first, because they share GL's
 * attribute stack.
 */
#include "GLTestWindow.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {

class ProjectionTest : public GLWindowTest {
  protected:
    void SetUp() override { OpenWindow(64, 64); }

    // The set of red pixels equals [x0, x1) x [y0, y1).
    void ExpectRedExactly(int x0, int y0, int x1, int y1) const {
        // The right and bottom bounds are excluded and rows count from the top. Pixels outside are
        // checked too, so a clip that lets too much through also fails.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(IsRed(x, y), x >= x0 && x < x1 && y >= y0 && y < y1) << x << ", " << y;
    }

    // The depth returns to its earlier value only if every push had its pop, which shows up a leak
    // that pixels would not.
    static GLint AttribDepth() {
        GLint depth = 0;
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
        return depth;
    }

    static std::array<float, 16> Projection() {
        std::array<float, 16> m{};
        glGetFloatv(GL_PROJECTION_MATRIX, m.data());
        return m;
    }
};

TEST_F(ProjectionTest, PerspectiveAndOrthoReadBack) {
    const float t = std::tan(60.0f * 0.5f * 0.017453293f);
    struct Case {
        int a, b;
        float aspect;
    };
    // The aspect is the second argument divided by the first, with a first of 0 taken as 1: 0 and
    // 800 give 800, 640 and 480 give 0.75.
    for (const Case c : {Case{0, 800, 800.0f}, Case{640, 480, 0.75f}, Case{3, 4, 4.0f / 3.0f}}) {
        SetPerspectiveAspect(c.a, c.b);
        EXPECT_FLOAT_EQ(AspectRatio.load(), c.aspect);
        const auto m = Projection();
        // The tolerance scales with the value, because at an aspect of 800 this element is only
        // about 0.002.
        EXPECT_NEAR(m[0], 1.0f / (c.aspect * t), 1e-3f * m[0]) << c.a << " " << c.b;
        EXPECT_NEAR(m[5], 1.0f / t, 1e-5f);
        EXPECT_NEAR(m[10], -(4096.0f + 0.25f) / (4096.0f - 0.25f), 1e-5f);
        EXPECT_NEAR(m[14], -2.0f * 4096.0f * 0.25f / (4096.0f - 0.25f), 1e-5f);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
    }

    // These globals also feed SetOrthoViewport further down, which takes its height of 480 and its
    // 640 x 480 scale from them.
    ConfiguredWidth = 640;
    ConfiguredHeight = 480;
    UpdatePerspective();
    EXPECT_NEAR(Projection()[0], 1.0f / (640.0f / 480.0f * t), 1e-5f);

    GuiSize = PixelSize{100, 0};
    SetGuiOrthoProjection();
    auto m = Projection();
    EXPECT_FLOAT_EQ(m[0], 2.0f / 100.0f);
    EXPECT_FLOAT_EQ(m[5], -2.0f) << "a GUI height of 0 counts as 1";
    EXPECT_FLOAT_EQ(m[10], -2.0f / 2048.0f);

    // The arguments are the viewport's left edge and width. The projection still spans the
    // configured 640 x 480, not the 16 columns of the viewport.
    SetOrthoViewport(32, 16);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 32);
    EXPECT_EQ(viewport[2], 16);
    EXPECT_EQ(viewport[3], 480);
    m = Projection();
    EXPECT_FLOAT_EQ(m[0], 2.0f / 640.0f);
    EXPECT_FLOAT_EQ(m[5], -2.0f / 480.0f);
}

// GLU is an outside peer: the same perspective from its own code.
TEST_F(ProjectionTest, PerspectiveFrustumMatchesGluPerspective) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 4.0 / 3.0, 0.25, 4096.0);
    const auto peer = Projection();
    // gluPerspective multiplies onto the current matrix, so both sides start from identity.
    glLoadIdentity();
    SetPerspectiveFrustum(60.0f, 4.0f / 3.0f, 0.25f, 4096.0f);
    const auto ours = Projection();
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(ours[i], peer[i], 1e-5f * std::max(1.0f, std::abs(peer[i]))) << i;
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(ProjectionTest, LoadPerspectiveProjectionTakesAHeightOfZeroAsOne) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    SetPerspectiveFrustum(60.0f, 200.0f, 0.25f, 4096.0f);
    const auto expected = Projection();
    // Leaves the matrix dirty, so that a helper which multiplied instead of loading would give a
    // different result.
    glTranslatef(5.0f, 0.0f, 0.0f);
    LoadPerspectiveProjection(0, 200, 60.0f, 0.25f, 4096.0f);
    EXPECT_EQ(Projection(), expected) << "loaded, not multiplied onto the old matrix";
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(ProjectionTest, StencilClipPassesExactlyItsRectangle) {
    uint8_t guard = 0;
    PushStencilClip(guard, 8, 8, 16, 16);
    EXPECT_EQ(guard, 1);
    FillRed(64, 64);
    // PopScissor also ends a stencil clip; there is no separate pop for it.
    PopScissor(guard);
    EXPECT_EQ(guard, 0);
    ExpectRedExactly(8, 8, 24, 24);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(ProjectionTest, NestedStencilClipClearsTheOuterMask) {
    uint8_t outer = 0, inner = 0;
    PushStencilClip(outer, 8, 8, 16, 16);
    // The inner rectangle lies wholly outside the outer one, so an intersection would let nothing
    // through. Red at 40 to 47 shows that the inner mask replaces the outer while it is active.
    PushStencilClip(inner, 40, 40, 8, 8);
    FillRed(64, 64);
    PopScissor(inner);
    PopScissor(outer);
    ExpectRedExactly(40, 40, 48, 48);
}

// A control draws its children, then more of its own, inside its clip: a child's clip must not
// leave it clipped to the child's rectangle. The pop comes under another matrix, as a control's
// does after its translation.
TEST_F(ProjectionTest, AfterANestedStencilClipTheOuterClipHoldsAgain) {
    uint8_t outer = 0, inner = 0, scissor = 0;
    PushStencilClip(outer, 8, 8, 16, 16);
    glPushMatrix();
    glTranslatef(4.0f, 4.0f, 0.0f);
    // With the translation this covers 8 to 11 in the window, a corner of the outer clip. If its
    // mask stayed after the pop, the fill would reach only that corner instead of 8 to 23.
    PushStencilClip(inner, 4, 4, 4, 4);
    PopScissor(inner);
    // A scissor inside the clip pops as a scissor only.
    PushScissor(ScreenRect{0, 0, 64, 64}, scissor);
    PopScissor(scissor);
    glPopMatrix();
    FillRed(64, 64);
    PopScissor(outer);
    ExpectRedExactly(8, 8, 24, 24);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(ProjectionTest, ScissorBoxLimitsAClear) {
    uint8_t guard = 0;
    // Left, bottom, width and height, with the bottom counted from the window's lower edge as GL
    // does.
    PushScissor(ScreenRect{10, 20, 5, 6}, guard);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    PopScissor(guard);
    // Window rows 20..25 from the bottom are GUI rows 38..43 from the top.
    ExpectRedExactly(10, 64 - 26, 15, 64 - 20);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(ProjectionTest, GuardsMakePopsAndRepeatedPushesHarmless) {
    const GLint depth = AttribDepth();
    uint8_t guard = 0;
    // With a guard of 0 both pops must do nothing, or they would take a level that someone else
    // pushed.
    PopScissor(guard);
    PopViewport(guard);
    EXPECT_EQ(AttribDepth(), depth);

    guard = 1;
    PushViewport(10, 10, guard, 5, 5);
    PushStencilClip(guard, 0, 0, 4, 4);
    EXPECT_EQ(AttribDepth(), depth) << "a set guard pushes nothing";
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);

    guard = 0;
    // The height comes before the width here, and the viewport's corner follows the guard: 20 and
    // 30 give a viewport 30 wide and 20 high at 4, 6.
    PushViewport(20, 30, guard, 4, 6);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 4);
    EXPECT_EQ(viewport[1], 6);
    EXPECT_EQ(viewport[2], 30);
    EXPECT_EQ(viewport[3], 20);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    PopViewport(guard);
    EXPECT_EQ(AttribDepth(), depth);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    uint8_t first = 0;
    PushScissor(ScreenRect{0, 0, 4, 4}, first);
    PushScissor(ScreenRect{0, 0, 2, 2}, first);
    EXPECT_EQ(AttribDepth(), depth + 2) << "the guard is cleared first, so each push needs its own";
    // One guard can release only one level, so the other is popped by hand to bring the stack back
    // to its starting depth.
    glPopAttrib();
    PopScissor(first);
    EXPECT_EQ(AttribDepth(), depth);
}

TEST_F(ProjectionTest, TextureEnableCountNests) {
    EnableTexturing();
    EnableTexturing();
    // The first release only lowers the count from 2 to 1; texturing is switched off when it
    // reaches 0.
    ReleaseTexturing();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    ReleaseTexturing();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(TextureEnableCount, 0);
}

TEST_F(ProjectionTest, InitialStateIsAsTheGuiExpects) {
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint pack = 0, unpack = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    // An alignment of 1 means pixel rows without padding: three RGB pixels take 9 bytes, where
    // GL's default of 4 would make it 12.
    EXPECT_EQ(pack, 1);
    EXPECT_EQ(unpack, 1);
}

} // namespace
