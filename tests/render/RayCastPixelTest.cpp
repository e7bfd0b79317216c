// The three ray-casting programs over CPU-made front and back images of a small sphere, against
// a CPU ray marcher that transcribes what the documents compute.
#include <cmath>
#include <functional>

#include "PixelReference.h"
#include "RenderGLTest.h"

namespace {

using namespace pixel_reference;

constexpr int Size = 16;
// Caps each loop, so a ray whose step is zero still ends. The rays here are 1 long and take about
// 20 steps.
constexpr int MaximumSamples = 4096;
constexpr float Tolerance = 1.0f / 64.0f;

constexpr float Threshold = 0.1f;
// The step along the ray in texture coordinates: 0.4 of a voxel in a volume 8 voxels wide, or
// 0.05.
constexpr float Stepsize = 0.4f / 8.0f;
// The same step measured in voxels. It serves as the opacity weight of one sample, so it should
// change together with Stepsize.
constexpr float TexStep = 0.4f;
constexpr float SBand = 0.02f;
// Entry, scene and exit depths all stay below 1, because a scene depth of 1 means that nothing was
// drawn there.
constexpr float EntryDepth = 0.1f;
constexpr float ExitDepth = 0.5f;
// The scene drawn so far covers the left half of the rays, between entry and exit.
constexpr float SceneDepth = 0.3f;
const Vec4 SceneColour = {0.2f, 0.8f, 0.3f, 0.5f};
// The exact negation of EyePos; SampleAt negates it again before measuring the distance, so both
// describe one point.
const Vec3 Eye = {-0.5f, -0.5f, -3.0f};
const Vec3 EyePos = {0.5f, 0.5f, 3.0f};
const Vec3 LightPos = {1.0f, 2.0f, 3.0f};
constexpr float Ambient = 0.2f, Diffuse = 0.6f, Specular = 0.3f, Shininess = 8.0f;

// 8^3 voxels falling smoothly from 1 at the centre to 0 at 3.2 voxels.
Volume SmoothSphere() {
    Volume volume;
    // x runs fastest, then y, then z, which is the order Volume::At indexes and glTexImage3D
    // reads.
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // The centre differs on each axis, so swapped or mirrored axes change the picture.
                // It also falls between voxel centres: the largest texel is about 0.78, not 1.
                const Vec3 d = {x + 0.5f - 4.0f, y + 0.5f - 4.2f, z + 0.5f - 3.9f};
                volume.texels.push_back(std::max(0.0f, 1.0f - Length(d) / 3.2f));
            }
    return volume;
}

// Opaque above 0.3, transparent below.
Table Transfer() {
    Table table;
    for (int i = 0; i < 256; ++i) {
        // Entry 76 is 0.298 and transparent, entry 77 is 0.302 and opaque; linear filtering makes
        // a short ramp between them.
        const float u = i / 255.0f;
        table.texels.push_back({u, 0.5f, 1.0f - u, u < 0.3f ? 0.0f : 1.0f});
    }
    return table;
}

enum class Mode { MIP, ZeroD, OneD };

// The defaults describe a discarded ray: no colour, and the depth 1 that the comparison expects
// where nothing was written.
struct RayResult {
    bool drawn = false;
    Vec4 colour{};
    float depth = 1.0f;
};

// CPU transcription of the documents (Header Find Surface, Phong, Calc Gradient and the three
// programs' main), in single precision as the GPU computes.
class RayMarcher {
  public:
    // Volume and table are held by reference and must outlive the marcher.
    RayMarcher(const Volume& volume, const Table& transfer, Mode mode)
        : volume_(volume), transfer_(transfer), mode_(mode) {}

    // Follows one ray: find the surface, march to the scene, blend the scene in, march on to the
    // exit, then divide the colour by its alpha. The first three components of entry and exit are
    // a texture position and the fourth is depth.
    RayResult Cast(Vec4 entry, Vec4 exit, float sliceDepth, const Vec4& slice, float hash) const {
        if (mode_ == Mode::ZeroD && entry[3] > exit[3])
            std::swap(entry, exit);
        const Vec3 direction = {exit[0] - entry[0], exit[1] - entry[1], exit[2] - entry[2]};
        const float rayLength = Length(direction);
        // Position and depth scale together, so depth advances evenly along the ray: from z 0 to 1
        // and depth 0.1 to 0.5, one step is (0, 0, 0.05, 0.02). A ray of zero length gets a zero
        // step instead of a division by zero.
        const Vec4 step =
            rayLength > 0 ? Vec4{direction[0], direction[1], direction[2], exit[3] - entry[3]} * (Stepsize / rayLength)
                          : Vec4{};
        const float stop = std::min(sliceDepth, exit[3]);
        // The surface search runs to the exit, not to the scene's depth.
        Vec4 current = FindSurface(entry, step * (mode_ == Mode::OneD ? 2.0f : 0.5f), Threshold, exit[3]);
        // Dividing by Stepsize turns the step into one of unit length, so the start moves SBand
        // further in, here 0.02 in position and 0.008 in depth.
        current = current + step * (1.0f / Stepsize) * SBand;
        if (mode_ == Mode::OneD)
            current = current + step * hash;
        RayResult result;
        // A search that finds nothing ends at or past the exit, and the band pushes it beyond.
        // Such a ray is dropped only where there is no scene; otherwise the scene's colour must
        // still come out.
        if (current[3] > exit[3] && sliceDepth >= 1.0f)
            return result;
        result.drawn = true;
        result.depth = std::clamp(current[3], 0.0f, 1.0f);
        // MIP starts white with zero alpha because its samples raise only the alpha.
        Vec4 accumulated = mode_ == Mode::MIP ? Vec4{1, 1, 1, 0} : Vec4{};
        for (int i = 0; i < MaximumSamples; ++i) {
            if (current[3] >= stop || accumulated[3] >= 1.0f)
                break;
            accumulated = SampleAt(accumulated, current);
            current = current + step;
        }
        // The scene goes in once, between the two marches, through whatever transparency is left.
        // The second loop carries on from the same position, so no sample is counted twice.
        if (sliceDepth < 1.0f && accumulated[3] < 1.0f)
            accumulated = accumulated + slice * (1.0f - accumulated[3]);
        for (int i = 0; i < MaximumSamples; ++i) {
            if (current[3] >= exit[3] || accumulated[3] >= 1.0f)
                break;
            accumulated = SampleAt(accumulated, current);
            current = current + step;
        }
        // Turns the accumulated colour back from premultiplied form, skipping zero alpha to avoid
        // 0/0. Channels can exceed 1: a ray that meets only the scene in the 0-D and 1-D modes
        // gives (0.4, 1.6, 0.6, 0.5).
        if (accumulated[3] > 0)
            for (size_t c = 0; c < 3; ++c)
                accumulated[c] /= accumulated[3];
        result.colour = accumulated;
        return result;
    }

  private:
    float Value(Vec4 p) const { return volume_.Sample({p[0], p[1], p[2]})[0]; }

    // Steps until the value reaches the edge or the depth reaches maxDepth, keeping the last point
    // before it in start, then narrows the interval. If the entry already reaches the edge, both
    // points coincide and the entry is returned.
    Vec4 FindSurface(Vec4 current, Vec4 step, float edge, float maxDepth) const {
        Vec4 start = current;
        for (int i = 0; i < MaximumSamples; ++i) {
            if (!(maxDepth > current[3] && Value(current) < edge))
                break;
            start = current;
            current = current + step;
        }
        // The test looks at current, not at the middle. Current retreats while it is at or above
        // the edge; once below, it stays put and only start closes in. A ray that found nothing
        // therefore keeps its end position, which Cast relies on to discard it.
        for (int i = 0; i < 5; ++i) {
            const Vec4 middle = (start + current) * 0.5f;
            if (Value(current) < edge)
                start = middle;
            else
                current = middle;
        }
        return current;
    }

    // Central differences one voxel to each side. They are not divided by the distance, since
    // Shading normalises the result; e has to match the Epsilon uniforms.
    Vec3 Gradient(Vec3 p) const {
        const float e = 1.0f / 8.0f;
        auto at = [this](Vec3 q) { return volume_.Sample(q)[0]; };
        return {at(p + Vec3{e, 0, 0}) - at(p - Vec3{e, 0, 0}), at(p + Vec3{0, e, 0}) - at(p - Vec3{0, e, 0}),
                at(p + Vec3{0, 0, e}) - at(p - Vec3{0, 0, e})};
    }

    static Vec3 Shading(Vec3 colour, Vec3 n, Vec3 l, Vec3 v) {
        colour = colour * Ambient + colour;
        // A zero gradient (flat region) gets the ambient term only.
        if (Length(n) <= 0 || Length(l) <= 0)
            return colour;
        n = Normalize(n);
        l = Normalize(l);
        // The gradient points towards denser material, into the surface, so the sign is flipped to
        // make surfaces facing the light positive.
        const float lambert = -Dot(n, l);
        if (lambert > 0) {
            // Each term multiplies the colour reached so far, so the highlight also scales the
            // diffuse part and the order of the two matters.
            colour = colour + colour * lambert * Diffuse;
            const Vec3 r = Reflect(l * -1.0f, n);
            colour = colour + colour * (std::pow(std::max(Dot(r, Normalize(v)), 0.0f), Shininess) * Specular);
        }
        return colour;
    }

    Vec4 SampleAt(Vec4 result, Vec4 p) const {
        const Vec3 position = {p[0], p[1], p[2]};
        const float v = Value(p);
        if (v <= Threshold)
            return result;
        switch (mode_) {
        case Mode::MIP:
            // Alpha keeps the largest value after dividing by the distance to the eye. Inside the
            // unit cube that distance is at least 2; the lower limit of 1 would stop close samples
            // from being amplified.
            result[3] = std::max(result[3], v / std::max(1.0f, Length(position - Eye * -1.0f)));
            return result;
        case Mode::ZeroD:
            // Each sample fills 0.4 of what remains, so alpha runs 0.4, 0.64, 0.784 and so on.
            return result + Vec4{v, v, v, TexStep} * (1.0f - result[3]);
        case Mode::OneD:
            break;
        }
        Vec4 colour = transfer_.Sample(v);
        if (colour[3] <= 0)
            return result;
        // Opacity is scaled first because the shaded colour is then multiplied by it, giving the
        // premultiplied form that front-to-back blending needs.
        colour[3] *= TexStep;
        const Vec3 shaded =
            Shading({colour[0], colour[1], colour[2]}, Gradient(position), LightPos, EyePos) * colour[3];
        colour = {shaded[0], shaded[1], shaded[2], colour[3]};
        return result + colour * (1.0f - result[3]);
    }

    const Volume& volume_;
    const Table& transfer_;
    Mode mode_;
};

class RayCastPixelTest : public RenderGLTest {
  protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        ASSERT_TRUE(OpenWithShaders()) << LogText();
        // The images are filled row by row, so pixel (x, y) sits at y * Size + x, the index
        // CheckAgainstMarcher uses. All rays run straight along z.
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const float s = PixelTexCoord(x, Size), t = PixelTexCoord(y, Size);
                front_.push_back({s, t, 0.0f, EntryDepth});
                back_.push_back({s, t, 1.0f, ExitDepth});
                sliceDepth_.push_back({x < Size / 2 ? SceneDepth : 1.0f, 0, 0, 0});
                slices_.push_back(SceneColour);
            }
    }

    // The full-screen pass of the given program into the bound target.
    void Cast(const char* name, GLuint volume, GLuint transfer) {
        const auto shader = Program(name);
        ASSERT_TRUE(shader) << name;
        const GLuint front = UploadImage(Size, Size, front_);
        const GLuint back = UploadImage(Size, Size, back_);
        const GLuint slices = UploadImage(Size, Size, slices_);
        const GLuint sliceDepth = UploadImage(Size, Size, sliceDepth_);
        // Depth is written only while the depth test is enabled; GL_ALWAYS lets every fragment
        // through, so the program's own depth reaches the target.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        shader->Use();
        BindSampler(shader->GetUniformLocation("VolumeData"), 0, GL_TEXTURE_3D, volume);
        BindSampler(shader->GetUniformLocation("Transfer"), 1, GL_TEXTURE_2D, transfer);
        BindSampler(shader->GetUniformLocation("Front"), 2, GL_TEXTURE_2D, front);
        BindSampler(shader->GetUniformLocation("Back"), 3, GL_TEXTURE_2D, back);
        BindSampler(shader->GetUniformLocation("Slices"), 4, GL_TEXTURE_2D, slices);
        BindSampler(shader->GetUniformLocation("SlicesDepth"), 5, GL_TEXTURE_2D, sliceDepth);
        glUniform1f(shader->GetUniformLocation("Threshold"), Threshold);
        glUniform1f(shader->GetUniformLocation("SBand"), SBand);
        glUniform1f(shader->GetUniformLocation("Stepsize"), Stepsize);
        glUniform1f(shader->GetUniformLocation("TexStep"), TexStep);
        glUniform3f(shader->GetUniformLocation("Eye"), Eye[0], Eye[1], Eye[2]);
        glUniform3f(shader->GetUniformLocation("EyePos"), EyePos[0], EyePos[1], EyePos[2]);
        glUniform3f(shader->GetUniformLocation("LightPos"), LightPos[0], LightPos[1], LightPos[2]);
        glUniform1f(shader->GetUniformLocation("Ambient"), Ambient);
        glUniform1f(shader->GetUniformLocation("Diffuse"), Diffuse);
        glUniform1f(shader->GetUniformLocation("Specular"), Specular);
        glUniform1f(shader->GetUniformLocation("Shininess"), Shininess);
        glUniform3f(shader->GetUniformLocation("EpsilonX"), 1.0f / 8, 0, 0);
        glUniform3f(shader->GetUniformLocation("EpsilonY"), 0, 1.0f / 8, 0);
        glUniform3f(shader->GetUniformLocation("EpsilonZ"), 0, 0, 1.0f / 8);
        IdentityMatrices();
        glBegin(GL_QUADS);
        // Texture coordinates run from 0 to 1 across the target, so each pixel centre reads
        // exactly its own texel of the four images.
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
        shader->UseNone();
        for (GLuint texture : {front, back, slices, sliceDepth})
            glDeleteTextures(1, &texture);
    }

    // The 1-D program's per-pixel start offset, computed by the same expression on this GPU.
    std::vector<float> HashOffsets() {
        // The large factor magnifies tiny differences in sin, so a CPU evaluation could give quite
        // different fractions.
        const auto probe = MakeShader("#version 120\nvoid main() { gl_FragColor = vec4(fract(sin(gl_FragCoord.x * "
                                      "12.9898 + gl_FragCoord.y * 78.233) * 43758.5453)); }",
                                      "", "", {});
        EXPECT_TRUE(probe->ok) << probe->infoLog;
        FloatTarget target(Size, Size);
        probe->Use();
        IdentityMatrices();
        glRectf(-1, -1, 1, 1);
        probe->UseNone();
        std::vector<float> offsets;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                offsets.push_back(target.Color(x, y)[0]);
        UnregisterShader(probe);
        return offsets;
    }

    void CheckAgainstMarcher(const char* name, Mode mode) {
        const Volume volume = SmoothSphere();
        const Table transfer = Transfer();
        // Only the 1-D program shifts its start, so the other modes get zeros.
        const std::vector<float> hashes = mode == Mode::OneD ? HashOffsets() : std::vector<float>(Size * Size, 0.0f);
        const GLuint volumeTexture = volume.Upload();
        const GLuint transferTexture = transfer.Upload();
        FloatTarget target(Size, Size);
        Cast(name, volumeTexture, transferTexture);
        const RayMarcher marcher(volume, transfer, mode);
        int drawn = 0, discarded = 0, throughScene = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const size_t i = static_cast<size_t>(y * Size + x);
                const RayResult expected = marcher.Cast(front_[i], back_[i], sliceDepth_[i][0], slices_[i], hashes[i]);
                const auto pixel = target.Color(x, y);
                // Discarded rays are compared too: they must leave zero colour and a depth of 1.
                const Vec4 colour = expected.drawn ? expected.colour : Vec4{};
                for (size_t c = 0; c < 4; ++c)
                    EXPECT_NEAR(pixel[c], colour[c], Tolerance) << name << " " << x << "," << y << " c" << c;
                EXPECT_NEAR(target.Depth(x, y), expected.depth, Tolerance) << name << " " << x << "," << y;
                ++(expected.drawn ? drawn : discarded);
                throughScene += expected.drawn && x < Size / 2;
            }
        // Rays that hit the sphere, rays that miss it, and rays through the scene.
        EXPECT_GT(drawn, 20) << name;
        // Misses can come only from the right half, since every ray on the left meets the scene
        // and is drawn.
        EXPECT_GT(discarded, 10) << name;
        EXPECT_GT(throughScene, 10) << name;
        glDeleteTextures(1, &volumeTexture);
        glDeleteTextures(1, &transferTexture);
    }

    // The four images share one index per pixel and feed both the shader and the CPU marcher, so
    // both see the same rays.
    std::vector<Vec4> front_;
    std::vector<Vec4> back_;
    std::vector<Vec4> slices_;
    std::vector<Vec4> sliceDepth_;
};

TEST_F(RayCastPixelTest, VolumeMIP) {
    CheckAgainstMarcher("Volume MIP", Mode::MIP);
}

TEST_F(RayCastPixelTest, Volume0DTransferFunction) {
    CheckAgainstMarcher("Volume 0D Transfer Function", Mode::ZeroD);
}

// Of the three modes, only this one exercises the transfer table, the gradient shading and the
// start offset.
TEST_F(RayCastPixelTest, Volume1DTransferFunction) {
    CheckAgainstMarcher("Volume 1D Transfer Function", Mode::OneD);
}

} // namespace
