// The ray caster of a volume set on Mesa: what it skips, the depth passes of the box tree, the
// ray-cast pass of each mode against an analytic sphere, its uniforms, the interaction scale,
// and the clip planes with their caps.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <itkImage.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "RenderGLTest.h"
#include "TestLog.h"
#include "render/BasicVolumeTexture.h"
#include "render/Camera.h"
#include "render/ClipPlanes.h"
#include "render/DrawSettings.h"
#include "render/FrameBufferObject.h"
#include "render/RegistrationStages.h"
#include "render/VolumeRenderer.h"
#include "render/VolumeTexture.h"

namespace {

using testing_support::TestLog;

// Size is the edge in pixels of both the window and the targets. Sphere writes its centre as 16,
// half of Voxels, so these two numbers have to change together.
constexpr int Size = 128;
constexpr int Voxels = 32;
// Eye on +z at this distance, looking at the origin, 60 degrees vertical field of view.
constexpr double EyeDistance = 2.0;

using Image = std::vector<float>;

// glGetTexImage writes the whole level, so the texture must be Size x Size. Four floats for each
// of the 16384 pixels make 65536 values.
Image ReadTexture(uint32_t texture) {
    Image pixels(static_cast<size_t>(Size * Size * 4));
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

// Rows run from the bottom up, as GL stores them, with four floats a pixel. Pixel (64, 64) starts
// at (64 * 128 + 64) * 4 = 33024.
std::array<float, 4> At(const Image& image, int x, int y) {
    const size_t i = static_cast<size_t>((y * Size + x) * 4);
    return {image[i], image[i + 1], image[i + 2], image[i + 3]};
}

// Compares with exact zeros, which works because SetUp makes the clear colour zero in all four
// channels. A pixel drawn black but with some alpha is not blank.
bool Blank(const std::array<float, 4>& pixel) {
    return pixel == std::array<float, 4>{};
}

bool AllBlank(const Image& image) {
    return std::all_of(image.begin(), image.end(), [](float v) { return v == 0.0f; });
}

// Projected radius in pixels of a sphere of that radius at the origin.
double ProjectedRadius(double radius) {
    // The edge of a sphere is where the sight line touches it, so radius over distance is the sine
    // of the angle, not its tangent. The next line turns it into the tangent and scales by the
    // half view of 30 degrees. A radius of 10 / 32 gives a sine of 0.156 and about 17.5 pixels.
    const double s = radius / EyeDistance;
    return s / std::sqrt(1.0 - s * s) / std::tan(M_PI / 6.0) * Size / 2.0;
}

// Measured from the pixel's middle. Size is even, so the image centre lies on a corner between
// four pixels and the nearest distance is about 0.7, not 0.
double FromCentre(int x, int y) {
    return std::hypot(x + 0.5 - Size / 2.0, y + 0.5 - Size / 2.0);
}

// Taken before and after a draw and compared, so a push without its pop shows up even when the
// picture is right.
struct StackDepths {
    GLint modelview = 0, projection = 0, attributes = 0;
    bool operator==(const StackDepths&) const = default;
};

StackDepths Depths() {
    StackDepths d;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d.modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &d.projection);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &d.attributes);
    return d;
}

// Records the GL state each clipped depth pass starts with.
class ProbeRenderer : public VolumeRenderer {
  public:
    using VolumeRenderer::VolumeRenderer;
    // Draw reaches this through the virtual call, so the state is recorded just before the real
    // pass runs and the picture stays that of the base class. One entry is added per pass.
    void DrawClippedProxy(const std::shared_ptr<BasicVolumeTexture>& volume, int32_t clip) override {
        clipPlaneOn.push_back(glIsEnabled(GL_CLIP_PLANE0));
        depthTestOn.push_back(glIsEnabled(GL_DEPTH_TEST));
        cullingOn.push_back(glIsEnabled(GL_CULL_FACE));
        VolumeRenderer::DrawClippedProxy(volume, clip);
    }
    std::vector<GLboolean> clipPlaneOn, depthTestOn, cullingOn;
};

// The renderer takes its frame buffer, clip planes, interaction scale and shader switch from
// globals. SetUp installs the frame buffer there, and TearDown puts the four back so that one
// test's changes do not reach the next.
class VolumeRendererGLTest : public RenderGLTest {
  protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        ASSERT_TRUE(OpenWithShaders(Size, Size)) << LogText();
        frameBuffer_ = std::make_shared<FrameBufferObject>();
        // Of the four colour targets the tests read 0 as the front depth pass, 1 as the back one
        // and 3 as the ray-cast result.
        ASSERT_TRUE(frameBuffer_->Create(4, Size, Size));
        DepthFrameBuffer = frameBuffer_;
        settings_ = std::make_shared<DrawSettings>();
        // These two angles and the distance put the camera's eye on +z looking at the origin,
        // which the projected radii and the left and right halves in the tests rely on.
        settings_->Rotate3DVerticalDegrees = 90.0;
        settings_->Rotate3DHorizontalDegrees = 0.0;
        settings_->TranslateZ3D = static_cast<float>(EyeDistance);
        camera_ = std::make_shared<Camera>();
        camera_->settings = settings_;
        glClearColor(0, 0, 0, 0);
        for (GLenum state : {GL_BLEND, GL_LIGHTING, GL_TEXTURE_2D, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_CULL_FACE})
            glDisable(state);
    }
    void TearDown() override {
        ClipPlanes = {};
        InteractionScale = 1;
        ShadersEnabled = true;
        // The sets and both references to the frame buffer are dropped before the base class tears
        // down, so their GL objects are not left to outlive the test's window.
        sets_.clear();
        DepthFrameBuffer.reset();
        frameBuffer_.reset();
        RenderGLTest::TearDown();
    }

    // A set of the one volume, updated so it has made its renderer.
    std::shared_ptr<VolumeTexture> SetOf(const std::shared_ptr<BasicVolumeTexture>& volume) {
        auto set = std::make_shared<VolumeTexture>(camera_, settings_);
        set->AddVolume(volume);
        // Adding the volume to the set is what prepares its texture. The transfer function is
        // uploaded after that, and Update then makes the renderer.
        EXPECT_TRUE(volume->textureReady);
        volume->UpdateTransferFunction();
        set->Update();
        EXPECT_NE(set->GetRenderer(), nullptr);
        // A renderer does not keep its set alive and skips drawing once the set is gone. Holding
        // the set here lets a test keep just the renderer.
        sets_.push_back(set);
        return set;
    }

    // A volume (of the unit box unless sized) whose voxels the function gives (x, y, z in voxel units).
    template <typename F>
    std::shared_ptr<BasicVolumeTexture> MakeVolume(const glm::ivec3& dimensions, F value, float threshold = 0.1f,
                                                   const glm::dvec3& size = glm::dvec3(1.0)) {
        auto volume = std::make_shared<BasicVolumeTexture>();
        volume->width = dimensions.x;
        volume->height = dimensions.y;
        volume->depth = dimensions.z;
        // Preparing sizes the volume as dimensions x spacing.
        volume->spacing = size / glm::dvec3(dimensions);
        volume->histogramBins = 64;
        volume->AllocateVoxels();
        // A running index, so the loops must keep x innermost and z outermost to match the voxel
        // order.
        size_t i = 0;
        for (int z = 0; z < dimensions.z; ++z)
            for (int y = 0; y < dimensions.y; ++y)
                for (int x = 0; x < dimensions.x; ++x)
                    volume->voxels[i++] = value(x, y, z);
        volume->threshold = threshold;
        const std::array<uint8_t, 4> white{255, 255, 255, 255};
        // White at full opacity from 0 to 1, so the table hides nothing and the threshold and the
        // voxel values decide what is seen.
        volume->SetPresets(
            {MakeTransferFunctionPreset(0.0f, 1.0f, white), MakeTransferFunctionPreset(1.0f, 1.0f, white)});
        return volume;
    }

    // 1 inside 10 voxels of the centre, falling to 0 over one voxel.
    std::shared_ptr<BasicVolumeTexture> Sphere() {
        return MakeVolume({Voxels, Voxels, Voxels}, [](int x, int y, int z) {
            // Adding 0.5 measures from the middle of the voxel. The value is 10.5 - r between 0
            // and 1, so it is 1 up to 9.5 voxels, 0.5 at 10 and 0 from 10.5 on.
            const double r =
                std::sqrt(std::pow(x + 0.5 - 16, 2) + std::pow(y + 0.5 - 16, 2) + std::pow(z + 0.5 - 16, 2));
            return static_cast<float>(std::clamp(10.5 - r, 0.0, 1.0));
        });
    }

    // Every target cleared to colour 0 and depth 1, as the view leaves them before the volumes.
    void ClearTargets() {
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_->frameBuffer);
        for (int32_t i = 0; i < 4; ++i)
            frameBuffer_->BindTarget(i, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, 1.0f);
        // The window's frame buffer is bound again, so the renderer has to bind its own targets,
        // and a draw that forgot to would leave them blank.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
    }

    Image Target(int i) { return ReadTexture(frameBuffer_->colorTextures[static_cast<size_t>(i)]); }

    // Clearing first keeps an earlier mode's picture from passing for this one's. The error check
    // covers the clear as well as the draw.
    void DrawMode(VolumeRenderer& renderer, const std::shared_ptr<BasicVolumeTexture>& volume, int32_t mode) {
        ClearTargets();
        renderer.SetMode(mode);
        renderer.Draw(volume);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    std::shared_ptr<FrameBufferObject> frameBuffer_;
    std::shared_ptr<DrawSettings> settings_;
    std::shared_ptr<Camera> camera_;
    std::vector<std::shared_ptr<VolumeTexture>> sets_;
};

TEST_F(VolumeRendererGLTest, SkipsAndLogsOnceWhatItLacks) {
    auto volume = Sphere();
    auto set = SetOf(volume);
    // A set made and dropped at once leaves a weak pointer that has expired, which stands for a
    // renderer that outlived its set.
    auto expired = std::make_shared<VolumeTexture>(camera_, settings_);
    std::weak_ptr<VolumeTexture> gone = expired;
    expired.reset();
    struct Case {
        const char* missing;
        std::function<std::shared_ptr<VolumeRenderer>()> renderer;
        std::function<void()> change;
        std::function<void()> restore;
    };
    // Kept so that the number can be put back. The case sets the field to 0 without deleting the
    // list, so the same list serves the cases after it.
    const uint32_t list = volume->boxTree.displayList;
    const Case cases[] = {
        {"No frame buffer", [&] { return set->GetRenderer(); }, [] { DepthFrameBuffer.reset(); },
         [&] { DepthFrameBuffer = frameBuffer_; }},
        {"No tree display list", [&] { return set->GetRenderer(); }, [&] { volume->boxTree.displayList = 0; },
         [&] { volume->boxTree.displayList = list; }},
        {"Volume set released", [&] { return std::make_shared<VolumeRenderer>(gone, camera_); }, [] {}, [] {}},
        {"No camera", [&] { return std::make_shared<VolumeRenderer>(set, nullptr); }, [] {}, [] {}},
        {"Shaders not enabled", [&] { return set->GetRenderer(); }, [] { ShadersEnabled = false; },
         [] { ShadersEnabled = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        auto renderer = c.renderer();
        // Cleared before the change, so that blank targets afterwards mean that the skipped draw
        // wrote nothing.
        ClearTargets();
        c.change();
        TestLog log;
        const StackDepths before = Depths();
        // Drawn twice on the same renderer, because the message must appear on the first skip and
        // not again on the second. Three of the cases share the set's renderer, so the once counts
        // per reason.
        renderer->Draw(volume);
        renderer->Draw(volume);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(Depths(), before);
        // Restored before the checks, so a failing expectation cannot leave the next case without
        // its frame buffer, list or shaders.
        c.restore();
        for (int i : {0, 1, 3})
            EXPECT_TRUE(AllBlank(Target(i))) << "target " << i;
        const std::string text = log.Text();
        const std::string line = std::string("|VolumeRenderer::Draw ") + c.missing;
        // Looks for the line a second time from just past the first match. The log was opened for
        // this case, so lines of other cases cannot count.
        const size_t first = text.find(line);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "logged twice";
    }
}

TEST_F(VolumeRendererGLTest, DepthPassesAndRayCastOutlineTheSphere) {
    auto volume = Sphere();
    auto set = SetOf(volume);
    auto renderer = set->GetRenderer();
    ASSERT_EQ(renderer->GetMode(), VolumeRenderer::TransferFunction1D);
    GLboolean depthTestBefore = glIsEnabled(GL_DEPTH_TEST);
    const StackDepths before = Depths();
    DrawMode(*renderer, volume, VolumeRenderer::TransferFunction1D);
    // The draw must leave the stacks, the depth test, its user count and the current shader as
    // they were, since whatever is drawn next starts from them.
    EXPECT_EQ(Depths(), before);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), depthTestBefore);
    EXPECT_EQ(DepthTestUsers(), 0);
    EXPECT_EQ(CurrentShader, nullptr);

    const Image front = Target(0), back = Target(1), result = Target(3);
    // Alpha holds the depth, so on the central ray the entry into the box must be smaller than the
    // exit. The box's near face reaches about 37 pixels from the centre, which leaves the corners
    // blank in both passes.
    const auto frontCentre = At(front, Size / 2, Size / 2), backCentre = At(back, Size / 2, Size / 2);
    EXPECT_GT(frontCentre[3], 0.0f);
    EXPECT_LT(frontCentre[3], backCentre[3]);
    for (const auto& corner :
         {std::pair{0, 0}, std::pair{Size - 1, 0}, std::pair{0, Size - 1}, std::pair{Size - 1, Size - 1}}) {
        EXPECT_TRUE(Blank(At(front, corner.first, corner.second)));
        EXPECT_TRUE(Blank(At(back, corner.first, corner.second)));
    }
    // Voxel values pass the threshold within 10.4 voxels of the centre, 10.4 / 32 of the box.
    const double outer = ProjectedRadius(10.6 / Voxels) + 2.0;
    // Two pixels of slack go each way for step length and filtering. Drawn pixels are required
    // within about 15.5 of the centre and forbidden beyond about 20.6. The ring between may go
    // either way.
    const double inner = ProjectedRadius(10.0 / Voxels) - 2.0;
    int hits = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const double r = FromCentre(x, y);
            const bool drawn = !Blank(At(result, x, y));
            hits += drawn ? 1 : 0;
            if (r > outer) {
                EXPECT_FALSE(drawn) << x << "," << y;
            } else if (r < inner) {
                EXPECT_TRUE(drawn) << x << "," << y;
            }
        }
    EXPECT_GT(hits, 0);
}

TEST_F(VolumeRendererGLTest, EveryModeDrawsAndAMissingProgramSkipsOnlyItsMode) {
    auto volume = Sphere();
    auto set = SetOf(volume);
    auto renderer = set->GetRenderer();
    for (int32_t mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        DrawMode(*renderer, volume, mode);
        EXPECT_FALSE(AllBlank(Target(3)));
    }
    auto& entries = ShaderManagerInstance->entries;
    // With its entry gone, the LoadShaders call below finds no program for this mode and leaves a
    // null in its slot. The renderer fetched its programs earlier, so removing the entry alone
    // would not show.
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [](const auto& entry) { return entry->name == "Volume MIP"; }),
        entries.end());
    renderer->LoadShaders();
    ASSERT_EQ(renderer->GetPrograms()[VolumeRenderer::MaximumIntensity], nullptr);
    TestLog log;
    for (int32_t mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        DrawMode(*renderer, volume, mode);
        // One comparison covers both sides: the mode without a program must be blank and the other
        // three must still draw.
        EXPECT_EQ(AllBlank(Target(3)), mode == VolumeRenderer::MaximumIntensity);
    }
    EXPECT_NE(log.Text().find("|VolumeRenderer::Render Program missing: Volume MIP"), std::string::npos);
}

TEST_F(VolumeRendererGLTest, MaximumIntensityShowsABrightBlockAtItsProjection) {
    auto volume = MakeVolume(
        {Voxels, Voxels, Voxels},
        [](int x, int y, int z) {
            // Voxels 14 to 17 are four wide and centred on 16, so the block sits in the middle of
            // the box and covers about 3.5 pixels each side of the image centre. The checks 15
            // pixels away miss it but still cross the box.
            const auto inside = [](int v) { return v >= 14 && v <= 17; };
            return inside(x) && inside(y) && inside(z) ? 0.8f : 0.0f;
        },
        0.0f);
    auto set = SetOf(volume);
    DrawMode(*set->GetRenderer(), volume, VolumeRenderer::MaximumIntensity);
    const Image result = Target(3);
    EXPECT_NEAR(At(result, Size / 2, Size / 2)[3], 0.8f, 0.02f);
    // The image centre lies between pixels 63 and 64, so both are read to show that the block is
    // not shifted to one side.
    EXPECT_NEAR(At(result, Size / 2 - 1, Size / 2 - 1)[3], 0.8f, 0.02f);
    // Inside the box, well away from the block's few pixels.
    for (const auto& p : {std::pair{Size / 2 + 15, Size / 2}, std::pair{Size / 2, Size / 2 - 15}})
        EXPECT_EQ(At(result, p.first, p.second)[3], 0.0f);
}

// A one-slice volume (an image server's single image) is a 3-D texture of depth 1 that the ray
// caster samples as the slab its box is: its block shows where the volume matrix moved it.
TEST_F(VolumeRendererGLTest, AOneSliceVolumeShowsItsBlockWhereItsVolumeMatrixPutsIt) {
    // A slab half a unit thick, moved a quarter unit along x; 0.8 over voxels 14..17 in x and y.
    auto volume = MakeVolume({Voxels, Voxels, 1},
                             [](int x, int y, int) {
                                 // The same block as a single slice, so z plays no part. The
                                 // slab's thickness comes from the size of 0.5 given below and not
                                 // from the number of slices.
                                 const auto inside = [](int v) { return v >= 14 && v <= 17; };
                                 return inside(x) && inside(y) ? 0.8f : 0.0f;
                             },
                             0.0f, {1.0, 1.0, 0.5});
    // The matrix moves the box and the block together, so the slab spans x from -0.25 to 0.75 and
    // the view's centre still looks through it, now at zeros.
    volume->SetVolumeMatrix(glm::translate(glm::dmat4(1.0), glm::dvec3(0.25, 0.0, 0.0)));
    auto set = SetOf(volume);
    DrawMode(*set->GetRenderer(), volume, VolumeRenderer::MaximumIntensity);
    const Image result = Target(3);
    // The block's centre, a quarter unit off the view's centre at the eye's distance.
    const int shift = static_cast<int>(std::lround(0.25 / EyeDistance / std::tan(M_PI / 6.0) * Size / 2.0));
    // A quarter unit at distance 2 is 13.86 pixels, rounded to 14, so the block is looked for at
    // pixel 78. The pixel before it is read as well, as the block straddles that point.
    EXPECT_NEAR(At(result, Size / 2 + shift, Size / 2)[3], 0.8f, 0.05f);
    EXPECT_NEAR(At(result, Size / 2 + shift - 1, Size / 2 - 1)[3], 0.8f, 0.05f);
    // Inside the slab's box, away from the block: its zeros.
    for (const auto& p : {std::pair{Size / 2, Size / 2}, std::pair{Size / 2 + shift, Size / 2 - 15}})
        EXPECT_EQ(At(result, p.first, p.second)[3], 0.0f) << p.first << "," << p.second;
}

TEST_F(VolumeRendererGLTest, UniformsComeFromVolumeAndCamera) {
    // Three different counts and three different sizes, so an axis taken for another gives a wrong
    // uniform. The constant voxels do not matter here.
    auto volume = MakeVolume({512, 4, 4}, [](int, int, int) { return 0.5f; }, 0.1f, {2.0, 0.5, 0.25});
    settings_->ElementLightA = 0.11f;
    settings_->ElementLightB = 0.22f;
    settings_->ElementLightC = 0.33f;
    settings_->ElementShininess = 9.0f;
    auto set = SetOf(volume);
    auto renderer = set->GetRenderer();
    DrawMode(*renderer, volume, VolumeRenderer::TransferFunction1D);
    const Shader& program = *renderer->GetPrograms()[VolumeRenderer::TransferFunction1D];
    // A program keeps its uniform values after the draw and can be read without being in use. The
    // buffer has room for four floats, the widest uniform read here, and count cuts the result to
    // the real width. A location of -1 means the linked program has no such uniform.
    const auto read = [&](const char* name, int count) {
        std::array<float, 4> value{};
        const int32_t location = program.GetUniformLocation(name);
        EXPECT_GE(location, 0) << name;
        if (location >= 0)
            glGetUniformfv(program.program, location, value.data());
        return std::vector<float>(value.begin(), value.begin() + count);
    };
    // TexStep 0.4 spread over the 512 voxels of the longest side: 0.4 / 512 = 0.00078125.
    EXPECT_EQ(read("Stepsize", 1), std::vector<float>{0.00078125f});
    EXPECT_EQ(read("TexStep", 1), std::vector<float>{0.4f});
    // Each epsilon is one over the volume's size on its axis: 1 / 2.0 = 0.5, 1 / 0.5 = 2 and 1 /
    // 0.25 = 4, with zeros on the other axes.
    EXPECT_EQ(read("EpsilonX", 3), (std::vector<float>{0.5f, 0, 0}));
    EXPECT_EQ(read("EpsilonY", 3), (std::vector<float>{0, 2.0f, 0}));
    EXPECT_EQ(read("EpsilonZ", 3), (std::vector<float>{0, 0, 4.0f}));
    EXPECT_EQ(read("Ambient", 1), std::vector<float>{0.11f});
    EXPECT_EQ(read("Diffuse", 1), std::vector<float>{0.22f});
    EXPECT_EQ(read("Specular", 1), std::vector<float>{0.33f});
    EXPECT_EQ(read("Shininess", 1), std::vector<float>{9.0f});
    // The camera put its eye on +z at the viewing distance.
    const glm::dvec4 eye = camera_->eye;
    EXPECT_NEAR(eye.z, EyeDistance, 1e-5);
    // The light is the eye turned 30 degrees about -x, which raises it: an eye at (0, 0, 2) gives
    // a light near (0, 1, 1.73).
    const glm::dvec4 light = glm::rotate(glm::dmat4(1.0), glm::radians(30.0), glm::dvec3(-1, 0, 0)) * eye;
    const auto lightPos = read("LightPos", 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(lightPos[static_cast<size_t>(i)], light[i], 1e-5);
    EXPECT_EQ(read("Threshold", 1), std::vector<float>{0.1f});
    const auto eyePos = read("EyePos", 3);
    EXPECT_NEAR(eyePos[2], EyeDistance, 1e-5);
    // "Eye" is read by the maximum-intensity program.
    DrawMode(*renderer, volume, VolumeRenderer::MaximumIntensity);
    const Shader& mip = *renderer->GetPrograms()[VolumeRenderer::MaximumIntensity];
    std::array<float, 3> eyeVector{};
    glGetUniformfv(mip.program, mip.GetUniformLocation("Eye"), eyeVector.data());
    // The expected vector is the eye's direction plus one half, negated. An eye at (0, 0, 2) has
    // the direction (0, 0, 1) and gives (-0.5, -0.5, -1.5).
    const glm::vec3 p(eye);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(eyeVector[static_cast<size_t>(i)], -(p[i] / glm::length(p) + 0.5f), 1e-6);
}

TEST_F(VolumeRendererGLTest, InteractionScaleTwoDrawsTheDepthPassesIntoTheLowerLeftQuarter) {
    auto volume = Sphere();
    auto set = SetOf(volume);
    // TearDown sets it back to 1. At 2 the passes use a viewport of half the width and height, so
    // the image centre moves from pixel 64 to pixel 32.
    InteractionScale = 2;
    DrawMode(*set->GetRenderer(), volume, VolumeRenderer::TransferFunction1D);
    for (int i : {0, 1}) {
        const Image depth = Target(i);
        EXPECT_FALSE(Blank(At(depth, Size / 4, Size / 4))) << "target " << i;
        // Whatever lies in the other three quarters must still be the cleared value, which shows
        // that the viewport was reduced and not merely the picture.
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                if (x >= Size / 2 || y >= Size / 2) {
                    ASSERT_TRUE(Blank(At(depth, x, y))) << "target " << i << " at " << x << "," << y;
                }
    }
}

TEST_F(VolumeRendererGLTest, AClipPlaneCutsTheDepthPassesWithCapsAndKeepsOneSide) {
    auto volume = Sphere();
    auto set = SetOf(volume);
    // The set's own renderer is a plain one, so the probe is made by hand for the same set and
    // camera.
    auto renderer = std::make_shared<ProbeRenderer>(set, camera_);
    // Record 1 as its form row sets it: x axis, side 1 (keeps x <= 0.5 of the box).
    ClipPlaneRecord& record = ClipPlanes[1];
    // The plane number follows the record's index in ClipPlanes. It has to be set before the cap
    // is set up from the corners, and the record takes effect once enabled.
    record.glPlane = GL_CLIP_PLANE0 + 1;
    SetupClipPlaneCap(ClipPlaneCorners(0, 1, 0.5f), record);
    record.enabled = true;
    const StackDepths before = Depths();
    DrawMode(*renderer, volume, VolumeRenderer::TransferFunction1D);
    EXPECT_EQ(Depths(), before);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0 + 1));
    // Two entries, one for the front pass and one for the back. In both GL_CLIP_PLANE0 is on,
    // although the record's own plane is number 1, and the depth test and culling are off.
    EXPECT_EQ(renderer->clipPlaneOn, (std::vector<GLboolean>{GL_TRUE, GL_TRUE}));
    EXPECT_EQ(renderer->depthTestOn, (std::vector<GLboolean>{GL_FALSE, GL_FALSE}));
    EXPECT_EQ(renderer->cullingOn, (std::vector<GLboolean>{GL_FALSE, GL_FALSE}));
    const Shader& depthProgram = *renderer->GetPrograms()[0];
    std::array<float, 4> plane{};
    glGetUniformfv(depthProgram.program, depthProgram.GetUniformLocation("Plane"), plane.data());
    // A point is kept where -x + 0.5 is not negative: x = 0.25 gives 0.25 and stays, x = 0.75
    // gives -0.25 and goes.
    EXPECT_EQ(plane, (std::array<float, 4>{-1.0f, 0.0f, 0.0f, 0.5f}));

    const Image result = Target(3);
    int keptSide = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            if (Blank(At(result, x, y)))
                continue;
            // The cut passes through the eye, so it is seen edge on as a vertical line at the
            // image centre. Two pixels of slack allow for filtering.
            EXPECT_LE(x, Size / 2 + 2) << x << "," << y;
            keptSide += x < Size / 2 - 2 ? 1 : 0;
        }
    // Half the sphere's disc covers more than 400 pixels, so 100 is a low floor that rules out an
    // empty result without fixing the exact edge.
    EXPECT_GT(keptSide, 100);
    // The depth passes hold only the kept half of the box: no entry or exit beyond x = 0.5.
    for (int i : {0, 1}) {
        const Image depth = Target(i);
        EXPECT_FALSE(Blank(At(depth, Size / 2 - 8, Size / 2))) << "target " << i;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const auto pixel = At(depth, x, y);
                if (!Blank(pixel)) {
                    // The first channel is the position along the box's x axis. The slack of 1 /
                    // 64 is half a voxel.
                    ASSERT_LE(pixel[0], 0.5f + 1.0f / 64) << "target " << i << " at " << x << "," << y;
                }
            }
    }
}

TEST_F(VolumeRendererGLTest, CappedCutOfAUnitCubeShowsTheCornerColoursOverTheCut) {
    // A frame buffer of its own with one target, at 64 x 64, so that the pixel arithmetic below
    // uses 32 pixels a unit and not the fixture's Size.
    FrameBufferObject target;
    ASSERT_TRUE(target.Create(1, 64, 64));
    // A unit cube, faces counter-clockwise from outside, each vertex coloured by its position.
    const GLuint cube = glGenLists(1);
    glNewList(cube, GL_COMPILE);
    glBegin(GL_QUADS);
    const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
    };
    for (const auto& face : faces)
        for (const auto& v : face) {
            // GL takes the current colour when the vertex is given, so the colour has to come
            // first. With smooth shading, any point on a face then shows its own coordinates as
            // red, green and blue.
            glColor3f(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
            glVertex3i(v[0], v[1], v[2]);
        }
    glEnd();
    glEndList();
    // Sets up the record, target and matrices afresh on each call, so the run with the plane
    // enabled and the one without differ in that flag alone.
    const auto drawCut = [&](bool enabled) {
        ClipPlaneRecord record;
        record.glPlane = GL_CLIP_PLANE0 + 3;
        SetupClipPlaneCap(ClipPlaneCorners(0, 1, 0.5f), record);
        record.enabled = enabled;
        glBindFramebuffer(GL_FRAMEBUFFER, target.frameBuffer);
        // Stencil is cleared along with colour and depth, so nothing from the first run is left in
        // it for the second.
        target.BindTarget(0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, 1.0f);
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Two units over 64 pixels make 32 pixels a unit, so the centred cube covers pixels 16 to
        // 48.
        glOrtho(-1, 1, -1, 1, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Seen from +x: the kept half x <= 0.5 turns its cut towards the viewer.
        glRotated(-90.0, 0, 1, 0);
        // GL applies the last call first: the cube is moved to be centred on the origin and then
        // turned, so it spins about its own middle.
        glTranslated(-0.5, -0.5, -0.5);
        glShadeModel(GL_SMOOTH);
        DrawClippedWithCap(record, cube);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::vector<float> pixels(64 * 64 * 4);
        // The read buffer belongs to the bound frame buffer, so it is chosen while the target is
        // still bound, and the pixels are read before the window's is bound again.
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_FLOAT, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    };
    const auto cut = drawCut(true);
    const auto pixel = [&](int x, int y) {
        const size_t i = static_cast<size_t>((y * 64 + x) * 4);
        return glm::vec3(cut[i], cut[i + 1], cut[i + 2]);
    };
    // Screen right is -z, screen up is +y; the cut lies at x = 0.5.
    const struct {
        int x, y;
        glm::vec3 colour;
    } samples[] = {
        {32, 32, {0.5f, 0.5f + 0.5f / 32, 0.5f - 0.5f / 32}},
        {32, 40, {0.5f, 0.5f + 8.5f / 32, 0.5f - 0.5f / 32}},
        {24, 32, {0.5f, 0.5f + 0.5f / 32, 0.5f + 7.5f / 32}},
    };
    // Pixel (32, 40) has its middle 8.5 pixels above the centre, so green is 0.5 + 8.5 / 32 =
    // 0.766. Red must be 0.5 in the three samples: an open cut would show the inside of the face
    // at x = 0, with red 0.
    for (const auto& s : samples)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel(s.x, s.y)[c], s.colour[c], 0.03f) << s.x << "," << s.y << " channel " << c;
    // Outside the cube's square nothing is drawn.
    EXPECT_EQ(pixel(4, 4), glm::vec3(0.0f));
    // With the record disabled nothing is drawn, not even the uncut cube, so a caller has to draw
    // the plain list itself.
    const auto none = drawCut(false);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](float v) { return v == 0.0f; }));
    glDeleteLists(cube, 1);
}

} // namespace

namespace {

// Scan volumes keep their voxels for registration; one prepared without keeping them is refused
// before any stage runs, and the run reports the failure.
TEST_F(VolumeRendererGLTest, RegistrationRefusesAVolumeWhoseVoxelsWereReleased) {
    auto kept = Sphere();
    // Set before the volume joins the set, because that is when its texture is prepared and the
    // voxels of a volume not marked like this are released.
    kept->SetKeepVoxels(true);
    auto released = Sphere();
    auto set = SetOf(kept);
    set->AddVolume(released);
    ASSERT_TRUE(released->VoxelsReleased());
    ASSERT_FALSE(kept->VoxelsReleased());
    int stages = 0;
    // Stands in for the three registration stages and does nothing but count, so the test sees
    // whether a run got as far as its stages.
    const auto count = [&](FloatVolumePointer, FloatVolumePointer, std::shared_ptr<BasicVolumeTexture>) { ++stages; };
    SetRegistrationStages({count, count, count});
    TestLog log;
    // The second index is the moving volume, here the released one. The rigid call is given the
    // same volume directly, so both ways in are refused.
    EXPECT_FALSE(set->RegisterAffine(0, 1));
    EXPECT_FALSE(set->RegisterRigid(released));
    // The kept volume against itself is accepted and runs the three stages once each. A total of 3
    // therefore also shows that the two refused runs started none.
    EXPECT_TRUE(set->RegisterAffine(0, 0));
    // The stages hold a reference to the local counter, so they must be taken out of the global
    // before this test returns.
    SetRegistrationStages({});
    EXPECT_EQ(stages, 3);
    // The log must name the cause, the entry point that refused for both calls, and the message
    // shown to the user.
    const std::string text = log.Text();
    EXPECT_NE(text.find("|VolumeToImage Volume has no voxels"), std::string::npos);
    EXPECT_NE(text.find("|VolumeTexture::RegisterAffine Moving volume cannot be registered"), std::string::npos);
    EXPECT_NE(text.find("|VolumeTexture::RegisterRigid Moving volume cannot be registered"), std::string::npos);
    EXPECT_NE(text.find("MESSAGE = The registration failed. See the log for details."), std::string::npos);
}

} // namespace
