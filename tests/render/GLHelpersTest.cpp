/*
 * Checks the quad drawing and the state guards of the GL helpers on a real context. The drawing
 * tests open a 32 x 32 window, upload a tiny texture, draw one quad and compare pixels read back
 * from the window. The stack tests record the depths OpenGL reports, push and pop through the
 * helpers, and expect the same depths again. OpenWindow must come first in each test, because the
 * GL calls after it need a current context.
 */
#include <stdexcept>

#include "RenderGLTest.h"
#include "gui/Texture.h"
#include "render/GLHelpers.h"

namespace {

class GLHelpersTest : public RenderGLTest {
  protected:
    static GLint Integer(GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
    // A 2 x 2 texture: texel (column, row) from the bottom-left row of memory.
    static GLuint Corners(const unsigned char (&texels)[4][3]) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // The default minifying filter expects mipmaps, and a texture without them counts as
        // incomplete and is not sampled. Nearest filtering also keeps each texel's colour unmixed,
        // so exact comparisons hold.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        return name;
    }
    void ExpectColour(int x, int y, int red, int green, int blue) const {
        const auto p = Pixel(x, y);
        EXPECT_EQ(p[0], red) << x << "," << y;
        EXPECT_EQ(p[1], green) << x << "," << y;
        EXPECT_EQ(p[2], blue) << x << "," << y;
    }
};

// Memory rows: blue, blue (row 0, the bottom) then red, red (row 1, the top).
const unsigned char RedTop[4][3] = {{0, 0, 255}, {0, 0, 255}, {255, 0, 0}, {255, 0, 0}};
// Row 0: red, green; row 1: blue, white.
const unsigned char FourCorners[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

TEST_F(GLHelpersTest, TheFullScreenQuadShowsAnUpsideDownTextureTheRightWayUp) {
    OpenWindow(32, 32);
    SetOrthoProjection();
    glLoadIdentity();
    const GLuint texture = Corners(RedTop);
    DrawFullScreenQuad(32, 32);
    glDisable(GL_TEXTURE_2D);
    // The quad is already in the framebuffer, so the texture can go before the pixels are read.
    glDeleteTextures(1, &texture);
    ExpectColour(16, 2, 255, 0, 0);
    ExpectColour(16, 29, 0, 0, 255);
}

TEST_F(GLHelpersTest, TheFractionalTexturedQuadMapsTheFirstTexelToTheBottomLeft) {
    OpenWindow(32, 32);
    SetOrthoProjection();
    glLoadIdentity();
    const GLuint texture = Corners(FourCorners);
    DrawTexturedQuad(0.0, 1.0, 0.0, 1.0, 0.0, 32.0, 0.0, 32.0);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
    // (s0, t0) at (x0, y1): with y growing downwards that is the bottom left.
    ExpectColour(4, 28, 255, 0, 0);
    ExpectColour(28, 28, 0, 255, 0);
    ExpectColour(4, 4, 0, 0, 255);
    ExpectColour(28, 4, 255, 255, 255);
}

TEST_F(GLHelpersTest, GuardsRestoreEveryStackWhenAScopeThrows) {
    OpenWindow(32, 32);
    glMatrixMode(GL_MODELVIEW);
    // Depths are compared with these starting values, so the test does not depend on what the
    // window set up.
    const GLint modelView = Integer(GL_MODELVIEW_STACK_DEPTH);
    const GLint projection = Integer(GL_PROJECTION_STACK_DEPTH);
    const GLint attributes = Integer(GL_ATTRIB_STACK_DEPTH);
    const GLint clientAttributes = Integer(GL_CLIENT_ATTRIB_STACK_DEPTH);
    // Blending has to be off here, or the check after the throw could not tell a restored flag
    // from an untouched one.
    glDisable(GL_BLEND);
    try {
        GL::ScopedMatrix outer;
        glMatrixMode(GL_PROJECTION);
        GL::ScopedMatrix inner;
        // Unwinding destroys the guards in reverse order: client arrays, enables, projection
        // matrix, model-view matrix. GL_ENABLE_BIT does not cover the matrix mode, so the mode is
        // still GL_PROJECTION when the outer guard ends.
        GL::ScopedAttrib enables(GL_ENABLE_BIT);
        GL::ScopedClientAttrib arrays(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnable(GL_BLEND);
        EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), modelView + 1);
        EXPECT_EQ(Integer(GL_PROJECTION_STACK_DEPTH), projection + 1);
        throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), modelView);
    EXPECT_EQ(Integer(GL_PROJECTION_STACK_DEPTH), projection);
    EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), attributes);
    EXPECT_EQ(Integer(GL_CLIENT_ATTRIB_STACK_DEPTH), clientAttributes);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // The outer guard popped the model-view stack and left the mode it found at its end.
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_PROJECTION);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(GLHelpersTest, ThePopsUndoTheirPushes) {
    OpenWindow(32, 32);
    const GLint modelView = Integer(GL_MODELVIEW_STACK_DEPTH);
    const GLint attributes = Integer(GL_ATTRIB_STACK_DEPTH);
    const GLint clientAttributes = Integer(GL_CLIENT_ATTRIB_STACK_DEPTH);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    // The mode is switched away from the pushed stack on purpose. PopMatrix must still lower the
    // model-view stack, and it runs before PopAttrib brings back the saved mode.
    glMatrixMode(GL_PROJECTION);
    GL::PopMatrix();
    GL::PopAttrib();
    GL::PopClientAttrib();
    EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), modelView);
    EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), attributes);
    EXPECT_EQ(Integer(GL_CLIENT_ATTRIB_STACK_DEPTH), clientAttributes);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
