// One round of dual depth peeling with the four Peel_Dual programs over two overlapping quads:
// the result is the near quad over the far one.
#include "PixelReference.h"
#include "RenderGLTest.h"

namespace {

using namespace pixel_reference;

// The peeling textures, the viewport and the final target all share this size, so one texel stands
// for one pixel in each pass.
constexpr int Size = 32;
constexpr float Tolerance = 2.0f / 255.0f;
// All three opacity uniforms get this value, so the expected colours need no distinction between
// the sides.
constexpr float QuadOpacity = 0.6f;

// A rectangle texture of float texels.
GLuint RectangleTexture(GLenum format) {
    const GLuint name = NewTexture(GL_TEXTURE_RECTANGLE, GL_NEAREST);
    // A null pointer only reserves storage and leaves the texels undefined, so each texture must
    // be cleared or drawn to before it is sampled.
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, format, Size, Size, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return name;
}

struct Quad {
    float left, bottom, right, top, z;
    Vec3 colour;
    // The comparisons are strict, yet no pixel centre meets an edge: centres are odd multiples of
    // 1/32, while the edges lie at 12.8/32 and 25.6/32.
    bool Covers(float x, float y) const { return x > left && x < right && y > bottom && y < top; }
};

const Quad Near = {-0.8f, -0.8f, 0.4f, 0.4f, -0.2f, {1.0f, 0.2f, 0.1f}};
const Quad Far = {-0.4f, -0.4f, 0.8f, 0.8f, 0.3f, {0.1f, 0.3f, 1.0f}};

// Both the depth pass and the peel pass draw through here, so they rasterise identical depths.
// Different geometry in the two passes would leave the peel comparing against depths that no
// fragment has.
void DrawScene() {
    IdentityMatrices();
    glNormal3f(0, 0, 0);
    glBegin(GL_QUADS);
    // The far quad first: peeling does not depend on the order.
    for (const Quad* quad : {&Far, &Near}) {
        glColor3f(quad->colour[0], quad->colour[1], quad->colour[2]);
        glVertex3f(quad->left, quad->bottom, quad->z);
        glVertex3f(quad->right, quad->bottom, quad->z);
        glVertex3f(quad->right, quad->top, quad->z);
        glVertex3f(quad->left, quad->top, quad->z);
    }
    glEnd();
}

// Covers the whole viewport, so the fragment program runs once for each pixel; the blend and final
// passes use it to process images instead of the scene.
void FullScreenQuad() {
    IdentityMatrices();
    glRectf(-1, -1, 1, 1);
}

// The program must already be in use, because glUniform writes to the current program and not to
// the one whose locations are looked up.
void SetSceneUniforms(const Shader& shader) {
    glUniform3f(shader.GetUniformLocation("DisplacementPosition"), 0, 0, 0);
    glUniform3f(shader.GetUniformLocation("VolumeSize"), 1, 1, 1);
    glUniform1f(shader.GetUniformLocation("Mass"), 0);
    glUniform1f(shader.GetUniformLocation("Infil"), 0);
    glUniform1i(shader.GetUniformLocation("Highlight"), 1);
    glUniform1i(shader.GetUniformLocation("ShowLeftSide"), 1);
    glUniform1i(shader.GetUniformLocation("ShowRightSide"), 1);
    // Everything lies right of the midline.
    glUniform1f(shader.GetUniformLocation("Midline"), -10.0f);
    glUniform1f(shader.GetUniformLocation("DepthScale"), GlobalDepthScale);
    for (const char* opacity : {"Opacity", "LeftOpacity", "RightOpacity"})
        glUniform1f(shader.GetUniformLocation(opacity), QuadOpacity);
}

class PeelPixelTest : public RenderGLTest {
  protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        ASSERT_TRUE(OpenWithShaders()) << LogText();
    }
};

// The passes form a chain: init fills depth[0], work reads round 0 and writes round 1, blend moves
// back[1] into backBlender, and final combines depth[1], front[1] and backBlender. The CPU loop
// then computes the same composite from the two quads.
TEST_F(PeelPixelTest, OneRoundPutsTheNearQuadOverTheFarOne) {
    const auto init = Program("Peel_Dual_Init");
    const auto work = Program("Peel_Dual_Work");
    const auto blend = Program("Peel_Dual_Blend");
    const auto final = Program("Peel_Dual_Final");
    ASSERT_TRUE(init && work && blend && final);

    // Textures come in pairs so that the peel can read round 0 while it writes round 1; sampling
    // the texture being drawn to gives undefined results.
    const GLuint depth[2] = {RectangleTexture(GL_RG32F), RectangleTexture(GL_RG32F)};
    const GLuint front[2] = {RectangleTexture(GL_RGBA32F), RectangleTexture(GL_RGBA32F)};
    const GLuint back[2] = {RectangleTexture(GL_RGBA32F), RectangleTexture(GL_RGBA32F)};
    const GLuint backBlender = RectangleTexture(GL_RGBA32F);
    GLuint peeling = 0;
    glGenFramebuffers(1, &peeling);
    glBindFramebuffer(GL_FRAMEBUFFER, peeling);
    const GLenum buffers[3] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
    // Attaches one round's three textures and clears them. It leaves only attachment 0 selected
    // for drawing, which suits the init pass; the peel pass has to select all three again.
    auto attach = [&](int round) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, depth[round], 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_RECTANGLE, front[round], 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_RECTANGLE, back[round], 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // One glClear uses a single clear colour for every selected buffer, so the colour textures
        // and the depth pair are cleared in two steps.
        glDrawBuffers(2, &buffers[1]);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawBuffer(buffers[0]);
        // Under GL_MAX any larger value replaces -1, so a pixel that no fragment touches keeps -1
        // in both depth channels.
        glClearColor(-1, -1, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    glViewport(0, 0, Size, Size);
    // Culling, the alpha test or the scissor left on by other code could drop fragments, and both
    // quads have to reach the blending stage.
    for (GLenum state : {GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_ALPHA_TEST, GL_SCISSOR_TEST})
        glDisable(state);
    glEnable(GL_BLEND);
    // GL_MAX ignores the blend factors and gives the same result in any drawing order, so no
    // glBlendFunc is needed until the back layer is blended.
    glBlendEquation(GL_MAX);

    // The first depth pair.
    attach(0);
    init->Use();
    SetSceneUniforms(*init);
    DrawScene();

    // One peel: the nearest layer into the front colour, the farthest into the back one.
    attach(1);
    glDrawBuffers(3, buffers);
    work->Use();
    SetSceneUniforms(*work);
    BindSampler(work->GetUniformLocation("DepthBlenderTex"), 0, GL_TEXTURE_RECTANGLE, depth[0]);
    BindSampler(work->GetUniformLocation("FrontBlenderTex"), 1, GL_TEXTURE_RECTANGLE, front[0]);
    DrawScene();

    // The back layer under what lies behind it (nothing: transparent black).
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, backBlender, 0);
    glDrawBuffer(buffers[0]);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The equation has to leave GL_MAX here, or the factors set next would have no effect.
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    blend->Use();
    BindSampler(blend->GetUniformLocation("TempTex"), 0, GL_TEXTURE_RECTANGLE, back[1]);
    FullScreenQuad();
    // With blending off the final program's output is stored as it is, not mixed with the target's
    // contents.
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    FloatTarget target(Size, Size);
    final->Use();
    BindSampler(final->GetUniformLocation("DepthBlenderTex"), 0, GL_TEXTURE_RECTANGLE, depth[1]);
    BindSampler(final->GetUniformLocation("FrontBlenderTex"), 1, GL_TEXTURE_RECTANGLE, front[1]);
    BindSampler(final->GetUniformLocation("BackBlenderTex"), 2, GL_TEXTURE_RECTANGLE, backBlender);
    FullScreenQuad();
    final->UseNone();

    int overlapping = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const float nx = PixelNdc(x, Size), ny = PixelNdc(y, Size);
            const bool near = Near.Covers(nx, ny), far = Far.Covers(nx, ny);
            // Premultiplied "over": the near colour, then the far one through what the near one leaves.
            Vec4 expected{};
            if (near)
                expected = {Near.colour[0] * QuadOpacity, Near.colour[1] * QuadOpacity, Near.colour[2] * QuadOpacity,
                            QuadOpacity};
            else if (far)
                expected = {Far.colour[0] * QuadOpacity, Far.colour[1] * QuadOpacity, Far.colour[2] * QuadOpacity,
                            QuadOpacity};
            // In the overlap the far quad shows through the remaining 0.4: red is 0.6 * 1.0 + 0.4
            // * 0.1 * 0.6 = 0.624. Only the colour channels take this share; the expected alpha
            // stays 0.6.
            if (near && far) {
                ++overlapping;
                for (size_t c = 0; c < 3; ++c)
                    expected[c] += (1 - QuadOpacity) * Far.colour[c] * QuadOpacity;
            }
            const auto pixel = target.Color(x, y);
            for (size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(pixel[c], expected[c], Tolerance) << x << "," << y << " c" << c;
        }
    // The overlap spans 12 by 12 pixel centres, 144 in all. The check keeps the test from passing
    // without having compared any blended pixel.
    EXPECT_GT(overlapping, 50);

    glDeleteFramebuffers(1, &peeling);
    for (GLuint texture : {depth[0], depth[1], front[0], front[1], back[0], back[1], backBlender})
        glDeleteTextures(1, &texture);
}

} // namespace
