// The volume-slice programs and the box-tree depth program against CPU functions written from
// what the documents compute.
#include <functional>
#include <memory>

#include "PixelReference.h"
#include "RenderGLTest.h"

namespace {

using namespace pixel_reference;

constexpr int Size = 16;
constexpr float SliceDepth = 0.5f; // the quad's clip-space z
// About 0.0039, to allow for small differences between the GPU's interpolation and filtering and
// the CPU reference.
constexpr float Tolerance = 1.0f / 256.0f;

// Rises along x and y; 0 in the first column.
Volume GreyGradient() {
    Volume volume;
    // Texels are stored with x running fastest, then y, then z, the order GL expects for a 3D
    // texture. Values go from 0 at x = y = 0 to (7 * 2 + 7) / 21 = 1 at the opposite corner, the
    // same in every z layer.
    volume.texels.resize(8 * 8 * 8);
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                volume.texels[static_cast<size_t>((z * 8 + y) * 8 + x)] = (x * 2 + y) / 21.0f;
    return volume;
}

// Colour from the position, alpha the grey gradient.
Volume ColourGradient() {
    Volume volume;
    volume.channels = 4;
    // The loops below append in the same x, y, z order that the grey volume is indexed by, so each
    // alpha belongs to its own texel.
    const Volume grey = GreyGradient();
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                volume.texels.insert(volume.texels.end(), {x / 7.0f, y / 7.0f, z / 7.0f,
                                                           grey.texels[static_cast<size_t>((z * 8 + y) * 8 + x)]});
    return volume;
}

Table Ramp() {
    Table table;
    // Red and alpha rise while green falls, which makes a wrong lookup visible in several
    // channels. Entry 51 has u = 51 / 255 = 0.2 and holds {0.2, 0.8, 0.25, 0.2}.
    for (int i = 0; i < 256; ++i) {
        const float u = i / 255.0f;
        table.texels.push_back({u, 1.0f - u, 0.25f, u});
    }
    return table;
}

class ShaderPixelTest : public RenderGLTest {
  protected:
    void SetUp() override {
        // The base set-up has to run before the window is opened. If the fatal check after it
        // fails, GoogleTest skips the test body.
        RenderGLTest::SetUp();
        ASSERT_TRUE(OpenWithShaders()) << LogText();
    }
    // The axial quad through the middle of the volume, texture r = 0.5.
    static void DrawSlice() {
        // Texture coordinates and corners run round the quad together, so 0 to 1 in the texture
        // spans -1 to 1 on screen. glTexCoord3f comes before its glVertex3f because a vertex takes
        // the coordinate current at that moment.
        IdentityMatrices();
        glBegin(GL_QUADS);
        glTexCoord3f(0, 0, 0.5f);
        glVertex3f(-1, -1, SliceDepth);
        glTexCoord3f(1, 0, 0.5f);
        glVertex3f(1, -1, SliceDepth);
        glTexCoord3f(1, 1, 0.5f);
        glVertex3f(1, 1, SliceDepth);
        glTexCoord3f(0, 1, 0.5f);
        glVertex3f(-1, 1, SliceDepth);
        glEnd();
    }
    // The slice drawn with the program into a new target, after the uniforms are set.
    std::unique_ptr<FloatTarget> DrawWith(const char* name, const std::function<void(const Shader&)>& setUniforms) {
        const auto shader = Program(name);
        EXPECT_TRUE(shader) << name;
        auto target = std::make_unique<FloatTarget>(Size, Size);
        // With no shader the target is returned undrawn, so the test fails on its expectations and
        // does not crash on a null pointer.
        if (!shader)
            return target;
        // GL writes no depth while the depth test is disabled, and ExpectSlice reads depth back.
        glEnable(GL_DEPTH_TEST);
        // Uniform calls act on the current program, so Use comes before DepthScale and before the
        // callback that sets the rest.
        shader->Use();
        glUniform1f(shader->GetUniformLocation("DepthScale"), GlobalDepthScale);
        setUniforms(*shader);
        DrawSlice();
        shader->UseNone();
        return target;
    }
    // Expected colour per pixel (alpha 0 and depth 1 where the fragment is discarded).
    template <class Reference> void ExpectSlice(const FloatTarget& target, Reference reference) {
        // The reference returns whether the fragment is kept and fills in its colour; for a
        // discarded one the colour is ignored and the cleared values are expected.
        int drawn = 0;
        int discarded = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const Vec3 p = {PixelTexCoord(x, Size), PixelTexCoord(y, Size), 0.5f};
                Vec4 expected{};
                const bool kept = reference(p, expected);
                const auto pixel = target.Color(x, y);
                for (size_t c = 0; c < 4; ++c)
                    EXPECT_NEAR(pixel[c], kept ? expected[c] : 0.0f, Tolerance) << x << "," << y << " c" << c;
                // Under the default depth range fixed-function depth would be 0.5 * 0.5 + 0.5 =
                // 0.75. The programs write clip-space z times GlobalDepthScale instead.
                EXPECT_FLOAT_EQ(target.Depth(x, y), kept ? SliceDepth * GlobalDepthScale : 1.0f) << x << "," << y;
                // The conditional yields the variable itself, so the increment goes to the chosen
                // counter.
                ++(kept ? drawn : discarded);
            }
        // The fixtures make both kinds of pixel.
        EXPECT_GT(drawn, 10);
        EXPECT_GT(discarded, 10);
    }
};

TEST_F(ShaderPixelTest, Scans3DVolume) {
    const Volume volume = GreyGradient();
    const Table transfer = Ramp();
    const GLuint volumeTexture = volume.Upload();
    const GLuint transferTexture = transfer.Upload();
    const auto target = DrawWith("Scans 3D Volume", [&](const Shader& shader) {
        // The two samplers have different types, and GL does not allow such samplers to share a
        // texture unit in one draw.
        BindSampler(shader.GetUniformLocation("Transfer"), 0, GL_TEXTURE_2D, transferTexture);
        BindSampler(shader.GetUniformLocation("Volume"), 1, GL_TEXTURE_3D, volumeTexture);
        glUniform1f(shader.GetUniformLocation("Threshold"), 0.3f);
        glUniform1f(shader.GetUniformLocation("Opacity"), 0.5f);
    });
    ExpectSlice(*target, [&](Vec3 p, Vec4& colour) {
        const float v = volume.Sample(p)[0];
        // A value equal to the threshold is discarded too. A value of 0.6 is kept, looks up about
        // {0.6, 0.4, 0.25, 0.6}, and ends with alpha 0.6 * 0.5 = 0.3.
        if (v <= 0.3f)
            return false;
        colour = transfer.Sample(v);
        if (colour[3] <= 0.0f)
            return false;
        colour[3] *= 0.5f;
        return true;
    });
    glDeleteTextures(1, &volumeTexture);
    glDeleteTextures(1, &transferTexture);
}

TEST_F(ShaderPixelTest, DTI3DVolume) {
    const Volume volume = ColourGradient();
    const GLuint volumeTexture = volume.Upload();
    const auto target = DrawWith("DTI 3D Volume", [&](const Shader& shader) {
        BindSampler(shader.GetUniformLocation("Volume"), 1, GL_TEXTURE_3D, volumeTexture);
        glUniform1f(shader.GetUniformLocation("Threshold"), 0.4f);
        glUniform1f(shader.GetUniformLocation("Opacity"), 0.75f);
    });
    ExpectSlice(*target, [&](Vec3 p, Vec4& colour) {
        // The texel supplies the colour directly, with no transfer table. Its alpha is both the
        // value tested and the one scaled: 0.6 passes 0.4 and becomes 0.6 * 0.75 = 0.45.
        colour = volume.Sample(p);
        if (colour[3] <= 0.4f)
            return false;
        colour[3] *= 0.75f;
        return true;
    });
    glDeleteTextures(1, &volumeTexture);
}

TEST_F(ShaderPixelTest, Objects3DVolume) {
    // Empty (0) over the lower third of the gradient.
    Volume volume = GreyGradient();
    // The clamp makes the low values exactly 0, which the reference below treats as discarded;
    // without it they would be negative.
    for (float& value : volume.texels)
        value = std::max(0.0f, value - 0.3f);
    const GLuint volumeTexture = volume.Upload();
    const auto target = DrawWith("Objects 3D Volume", [&](const Shader& shader) {
        BindSampler(shader.GetUniformLocation("Volume"), 1, GL_TEXTURE_3D, volumeTexture);
        glUniform1f(shader.GetUniformLocation("Opacity"), 0.5f);
        glUniform4f(shader.GetUniformLocation("TextureColor"), 0.2f, 0.4f, 0.6f, 0.8f);
    });
    ExpectSlice(*target, [&](Vec3 p, Vec4& colour) {
        // The volume only scales the alpha of the uniform colour. A sample of 0.2 gives 0.8 * 0.2
        // * 0.5 = 0.08. There is no threshold, so any alpha above 0 is kept.
        colour = {0.2f, 0.4f, 0.6f, 0.8f * volume.Sample(p)[0] * 0.5f};
        return colour[3] > 0.0f;
    });
    glDeleteTextures(1, &volumeTexture);
}

TEST_F(ShaderPixelTest, VolumeOctreeDepthWritesColourAndScaledDepthOnTheKeptSide) {
    const auto shader = Program("Volume Octree Depth");
    FloatTarget target(Size, Size);
    IdentityMatrices();
    glEnable(GL_DEPTH_TEST);
    // GL applies a user clip plane only while it is enabled. The plane itself comes from the Plane
    // uniform, as glClipPlane is not called.
    glEnable(GL_CLIP_PLANE0);
    shader->Use();
    // Keeps x >= 0.
    glUniform4f(shader->GetUniformLocation("Plane"), 1, 0, 0, 0);
    glUniform1f(shader->GetUniformLocation("DepthScale"), GlobalDepthScale);
    // A face of the box, tilted in depth, coloured by its texture position.
    auto corner = [](float x, float y) {
        // Colour is set before the vertex that takes it, mapping -1 to 1 onto 0 to 1. Depth
        // follows x, from -0.5 on the left edge to 0.5 on the right, so the kept half covers 0 to
        // 0.5.
        glColor3f((x + 1) / 2, (y + 1) / 2, 0.25f);
        glVertex3f(x, y, 0.5f * x);
    };
    glBegin(GL_QUADS);
    corner(-1, -1);
    corner(1, -1);
    corner(1, 1);
    corner(-1, 1);
    glEnd();
    shader->UseNone();
    glDisable(GL_CLIP_PLANE0);
    int kept = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            // Pixel centres never fall on the plane: with 16 pixels, column 7 is at -0.0625 and
            // column 8 at 0.0625. No pixel is a borderline case.
            const float nx = PixelNdc(x, Size);
            const float ny = PixelNdc(y, Size);
            const auto pixel = target.Color(x, y);
            if (nx < 0) {
                EXPECT_EQ(pixel, (std::array<float, 4>{0, 0, 0, 0})) << x << "," << y;
                EXPECT_FLOAT_EQ(target.Depth(x, y), 1.0f);
                continue;
            }
            ++kept;
            const float depth = 0.5f * nx * GlobalDepthScale;
            EXPECT_NEAR(pixel[0], (nx + 1) / 2, Tolerance) << x << "," << y;
            EXPECT_NEAR(pixel[1], (ny + 1) / 2, Tolerance) << x << "," << y;
            EXPECT_NEAR(pixel[2], 0.25f, Tolerance) << x << "," << y;
            // Alpha carries the same scaled depth as the depth buffer. The tolerance is far
            // tighter than for the colours, since both are expected to hold the depth almost
            // exactly; column 8 expects 0.03125 * GlobalDepthScale.
            EXPECT_NEAR(pixel[3], depth, 1e-7f) << x << "," << y;
            EXPECT_NEAR(target.Depth(x, y), depth, 1e-7f) << x << "," << y;
        }
    // Columns 8 to 15 over 16 rows make 128 pixels.
    EXPECT_EQ(kept, Size * Size / 2);
}

} // namespace
