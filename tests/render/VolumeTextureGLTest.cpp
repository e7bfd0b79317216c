#include <GL/glew.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "RenderGLTest.h"
#include "foundation/TaskQueue.h"
#include "render/BasicVolumeTexture.h"
#include "render/Camera.h"
#include "render/ComplexObject.h"
#include "render/VolumePrograms.h"
#include "render/VolumeTexture.h"
#include "render/VolumeTextureObject.h"
#include "render/VoxelFootprint.h"

namespace {

// Counts what the set's passes ask of it.
class PassVolume : public BasicVolumeTexture {
  public:
    void BeginAxialSlice(SliceArguments) override { ++axial; }
    void BeginSagittalSlice(SliceArguments) override { ++sagittal; }
    void BeginCoronalSlice(SliceArguments) override { ++coronal; }
    void DrawImage(SliceArguments arguments) override {
        ++images;
        lastImage = arguments;
    }
    int axial = 0, sagittal = 0, coronal = 0, images = 0;
    SliceArguments lastImage;
};

// A 16-cube of 0.5 whose transfer function is one colour, fully opaque.
std::shared_ptr<PassVolume> ColourVolume(std::array<uint8_t, 4> colour) {
    auto volume = std::make_shared<PassVolume>();
    volume->width = volume->height = volume->depth = 16;
    volume->spacing = {1.0, 1.0, 1.0};
    volume->histogramBins = 16;
    volume->AllocateVoxels();
    std::fill(volume->voxels.begin(), volume->voxels.end(), 0.5f);
    volume->SetPresets(
        {MakeTransferFunctionPreset(0.0f, 1.0f, colour), MakeTransferFunctionPreset(1.0f, 1.0f, colour)});
    return volume;
}

// Records the GL state its mesh drawing finds.
class ProbeObject : public VolumeTextureObject {
  public:
    void DrawMesh(const uint8_t* rgba) override {
        VolumeTextureObject::DrawMesh(rgba);
        if (hidden)
            return;
        ++draws;
        flagSeen = PrimitiveRestartFlag;
        restartEnabled = glIsEnabled(GL_PRIMITIVE_RESTART);
    }
    int draws = 0;
    bool flagSeen = false;
    bool restartEnabled = false;
};

struct StackDepths {
    GLint modelview = 0, attributes = 0, clientAttributes = 0, texture = 0;
    bool operator==(const StackDepths&) const = default;
};

StackDepths Depths() {
    StackDepths d;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d.modelview);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &d.attributes);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &d.clientAttributes);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &d.texture);
    return d;
}

glm::vec4 CurrentColour() {
    glm::vec4 colour;
    glGetFloatv(GL_CURRENT_COLOR, glm::value_ptr(colour));
    return colour;
}

// A frustum a unit wide at the near plane, or the 16-unit square face on; then the modelview.
void LoadView(bool perspective, const glm::dmat4& modelview) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (perspective)
        glFrustum(-0.5, 0.5, -0.5, 0.5, 1.0, 200.0);
    else
        glOrtho(0, 16, 0, 16, 1, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(glm::value_ptr(modelview));
}

// The 64 x 64 window's colour (RGBA floats) followed by its depth.
std::vector<float> ColourThenDepth() {
    std::vector<float> colour(64 * 64 * 4), depth(64 * 64);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_FLOAT, colour.data());
    glReadPixels(0, 0, 64, 64, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    colour.insert(colour.end(), depth.begin(), depth.end());
    return colour;
}

// Colour channels lit in the reference, and values of colour or depth that differ from it.
struct PixelComparison {
    size_t lit = 0;
    size_t differing = 0;
};

PixelComparison Compare(const std::vector<float>& reference, const std::vector<float>& drawn) {
    PixelComparison result;
    for (size_t i = 0; i < reference.size(); ++i) {
        result.lit += i < 64 * 64 * 4 && reference[i] > 0.0f ? 1 : 0;
        result.differing += reference[i] != drawn[i] ? 1 : 0;
    }
    return result;
}

class VolumeTextureGLTest : public RenderGLTest {
  protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        ASSERT_TRUE(OpenWithShaders(64, 64)) << LogText();
        target_ = std::make_unique<FloatTarget>(64, 64);
        // The 16-cubes fill the view: x and y 0..16, the proxy box 50 in front of the eye.
        LoadView(false, glm::translate(glm::dmat4(1.0), glm::dvec3(0, 0, -50)));
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        set_ = std::make_shared<VolumeTexture>(std::make_shared<Camera>(), nullptr);
    }
    void TearDown() override {
        set_.reset();
        target_.reset();
        VolumeShaders.clear();
        RenderGLTest::TearDown();
    }

    std::shared_ptr<PassVolume> Add(std::array<uint8_t, 4> colour) {
        auto volume = ColourVolume(colour);
        set_->AddVolume(volume);
        EXPECT_TRUE(volume->textureReady);
        volume->UpdateTransferFunction();
        return volume;
    }

    glm::vec4 Centre() {
        glm::vec4 pixel;
        glReadPixels(32, 32, 1, 1, GL_RGBA, GL_FLOAT, glm::value_ptr(pixel));
        return pixel;
    }

    void Clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

    std::unique_ptr<FloatTarget> target_;
    std::shared_ptr<VolumeTexture> set_;
};

TEST_F(VolumeTextureGLTest, OneVolumeIsDrawnInThreeDEvenWhenHidden) {
    const auto red = Add({255, 0, 0, 255});
    red->hidden = true;
    const StackDepths before = Depths();
    set_->DrawAllVolumes(1.0, 2.0);
    EXPECT_EQ(Depths(), before);
    const glm::vec4 pixel = Centre();
    EXPECT_GT(pixel.r, 0.5f);
    EXPECT_LT(pixel.g, 0.01f);
    EXPECT_TRUE(red->hidden);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The same view with another spacing reuses the slices; another view rebuilds them.
    const int32_t builds = set_->ProxyBuildCount();
    set_->DrawVolume(red, 1.0, 3.0);
    EXPECT_EQ(set_->ProxyBuildCount(), builds);
    glTranslated(0, 0, -1);
    set_->DrawVolume(red, 1.0, 3.0);
    EXPECT_EQ(set_->ProxyBuildCount(), builds + 1);
    EXPECT_EQ(Depths(), before);
}

TEST_F(VolumeTextureGLTest, TwoVolumesInterleaveAndAHiddenOneIsLeftOut) {
    Add({255, 0, 0, 255});
    const auto green = Add({0, 255, 0, 255});
    const StackDepths before = Depths();
    set_->ShowVolumes();
    set_->DrawAllVolumes(1.0, 2.0);
    glm::vec4 pixel = Centre();
    EXPECT_GT(pixel.r, 0.05f);
    EXPECT_GT(pixel.g, 0.05f);
    EXPECT_EQ(Depths(), before);

    Clear();
    set_->HideVolume(green);
    set_->DrawAllVolumes(1.0, 2.0);
    pixel = Centre();
    EXPECT_GT(pixel.r, 0.5f);
    EXPECT_LT(pixel.g, 0.01f);
    EXPECT_EQ(Depths(), before);
}

TEST_F(VolumeTextureGLTest, InvalidSpacingsDrawNothingAndLogOnce) {
    const auto red = Add({255, 0, 0, 255});
    const StackDepths before = Depths();
    for (double spacing :
         {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e-12}) {
        set_->DrawVolume(red, 1.0, spacing);
        set_->DrawAllVolumes(1.0, spacing);
    }
    EXPECT_EQ(Centre(), glm::vec4(0.0f));
    EXPECT_EQ(Depths(), before);
    const std::string text = LogText();
    size_t count = 0;
    for (size_t at = text.find("|VolumeTexture::DrawVolume Invalid slice spacing"); at != std::string::npos;
         at = text.find("|VolumeTexture::DrawVolume Invalid slice spacing", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

TEST_F(VolumeTextureGLTest, SlicePassesDrawTheAskedVolumeOrTheReadyOnes) {
    const auto ready = Add({255, 0, 0, 255});
    auto notReady = ColourVolume({0, 255, 0, 255});
    std::thread([&] { set_->AddVolume(notReady); }).join();
    ASSERT_FALSE(notReady->textureReady);
    set_->ShowVolumes();
    std::array<double, 10> d{0.5, 1.0, 0, 1, 0, 1, 0, 0, 16, 16};
    const StackDepths before = Depths();

    set_->DrawAxialSlice(d, nullptr);
    set_->DrawSagittalSlice(d, nullptr);
    set_->DrawCoronalSlice(d, nullptr);
    EXPECT_EQ(ready->axial, 1);
    EXPECT_EQ(ready->sagittal, 1);
    EXPECT_EQ(ready->coronal, 1);
    EXPECT_EQ(notReady->axial + notReady->sagittal + notReady->coronal, 0);

    ready->hidden = true;
    set_->DrawAxialSlice(d, ready);
    EXPECT_EQ(ready->axial, 2) << "the asked-for volume draws though hidden";
    EXPECT_TRUE(ready->hidden) << "and keeps its flag";

    set_->DrawImages(3, 200.0, {0, 1, 0, 1, 0, 0, 16, 16});
    EXPECT_EQ(ready->images, 1);
    EXPECT_EQ(notReady->images, 0);
    EXPECT_EQ(ready->lastImage.sliceIndex, 3);
    EXPECT_EQ(ready->lastImage.opacity, 200.0);
    EXPECT_EQ(ready->lastImage.x1, 16.0);
    EXPECT_EQ(Depths(), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VolumeTextureGLTest, ObjectPassesObeyTheHiddenFlagAndRestoreTheState) {
    auto object = std::make_shared<ProbeObject>();
    object->color = {10, 20, 30, 255};
    set_->AddObject(object);
    glColor4f(1, 1, 1, 1);
    const StackDepths before = Depths();
    glm::dmat4 modelviewBefore;
    glGetDoublev(GL_MODELVIEW_MATRIX, glm::value_ptr(modelviewBefore));

    // Without buffers the object is still drawn; the colour it set ends with the pass, which
    // gives the caller's back.
    set_->DrawObjects();
    EXPECT_EQ(object->draws, 1);
    EXPECT_TRUE(object->flagSeen);
    EXPECT_TRUE(object->restartEnabled);
    EXPECT_FALSE(PrimitiveRestartFlag);
    EXPECT_FALSE(glIsEnabled(GL_PRIMITIVE_RESTART));
    EXPECT_EQ(CurrentColour(), glm::vec4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(Depths(), before);

    object->hidden = true;
    glColor4f(0.5f, 0.5f, 0.5f, 1);
    set_->DrawObjectsTransformed(glm::dmat4(2.0));
    ClipPlaneSet planes;
    set_->DrawObjectsCapped(planes, glm::dmat4(1.0));
    object->Draw3D();
    EXPECT_EQ(object->draws, 1);
    EXPECT_EQ(CurrentColour(), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f)) << "a hidden object does not set the colour";

    set_->RemoveObject(object);
    set_->AddObject(object);
    EXPECT_FALSE(object->hidden);
    object->Draw3D();
    EXPECT_EQ(object->draws, 2);
    EXPECT_NEAR(CurrentColour().r, 10.0f / 255, 1e-6);

    set_->DrawObjectsCapped(planes, glm::dmat4(1.0));
    EXPECT_EQ(object->draws, 3);
    glm::dmat4 modelviewAfter;
    glGetDoublev(GL_MODELVIEW_MATRIX, glm::value_ptr(modelviewAfter));
    EXPECT_EQ(modelviewAfter, modelviewBefore);
    EXPECT_EQ(Depths(), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VolumeTextureGLTest, VolumesClearedOnAWorkerLoseTheirTexturesInTheNextDrawPass) {
    auto volume = Add({255, 0, 0, 255});
    const GLuint name = volume->volumeTexture.name;
    ASSERT_NE(name, 0u);
    ASSERT_TRUE(glIsTexture(name));
    std::thread([&] {
        set_->ClearVolumes(false);
        volume.reset();
    }).join();
    RunDrawPassTasks(true);
    EXPECT_FALSE(glIsTexture(name));
}

// Skipping the proxy slices and pixels that cannot reach the voxels must change nothing the
// program writes. The reference is the same drawing at a threshold of -1, where nothing is
// skipped and the transfer function's transparent first entry discards the border instead.
TEST_F(VolumeTextureGLTest, SlicesSkippedOutsideTheVoxelsLeaveColourAndDepthAsDrawingEverySlice) {
    struct Case {
        const char* name;
        bool perspective;
        glm::dmat4 modelview;
        glm::dmat4 volumeMatrix;
        bool callerScissor;
    };
    const glm::dmat4 identity(1.0);
    const glm::dmat4 centred = glm::translate(identity, glm::dvec3(-8.0));
    const glm::dmat4 tilted =
        glm::scale(glm::rotate(identity, glm::radians(30.0), glm::dvec3(0.2, 1.0, 0.4)), glm::dvec3(0.6, 0.8, 0.5));
    const Case cases[] = {
        {"face on", false, glm::translate(identity, glm::dvec3(0, 0, -50)), identity, false},
        {"oblique", true,
         glm::translate(identity, glm::dvec3(0, 0, -40)) *
             glm::rotate(identity, glm::radians(35.0), glm::dvec3(1.0, 0.3, 0.0)) * centred,
         identity, false},
        {"eye inside the box", true, glm::rotate(identity, glm::radians(20.0), glm::dvec3(0, 1, 0)) * centred, identity,
         false},
        {"tilted small volume", true,
         glm::translate(identity, glm::dvec3(0, 0, -30)) *
             glm::rotate(identity, glm::radians(-25.0), glm::dvec3(1.0, 0.0, 0.5)) * centred,
         tilted, false},
        {"caller's scissor", true,
         glm::translate(identity, glm::dvec3(0, 0, -30)) *
             glm::rotate(identity, glm::radians(-25.0), glm::dvec3(1.0, 0.0, 0.5)) * centred,
         tilted, true},
    };
    // Values rising across the cube, over a transfer function that starts transparent.
    const auto gradient = [&](std::array<uint8_t, 4> colour) {
        auto volume = ColourVolume(colour);
        for (int z = 0; z < 16; ++z)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    volume->voxels[size_t((z * 16 + y) * 16 + x)] = 0.2f + float(x + 2 * y + 3 * z) / 120.0f;
        volume->SetPresets({MakeTransferFunctionPreset(0.0f, 0.0f, {255, 255, 255, 255}),
                            MakeTransferFunctionPreset(1.0f, 1.0f, colour)});
        set_->AddVolume(volume);
        EXPECT_TRUE(volume->textureReady);
        volume->UpdateTransferFunction();
        return volume;
    };
    const auto red = gradient({255, 0, 0, 255});
    const auto green = gradient({0, 64, 255, 255});
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    using Pixels = std::vector<float>;
    const auto draw = [&](const Case& c, float threshold, bool both) {
        LoadView(c.perspective, c.modelview);
        for (const auto& volume : {red, green}) {
            volume->SetVolumeMatrix(c.volumeMatrix);
            volume->threshold = threshold;
        }
        Clear();
        if (c.callerScissor) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(10, 5, 40, 50);
        }
        if (both) {
            set_->ShowVolumes();
            set_->DrawAllVolumes(0.8, 1.0);
        } else {
            set_->DrawVolume(red, 0.8, 1.0);
        }
        if (c.callerScissor) {
            GLint box[4] = {};
            glGetIntegerv(GL_SCISSOR_BOX, box);
            EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)) << c.name;
            EXPECT_EQ(box[0], 10);
            EXPECT_EQ(box[3], 50);
            glDisable(GL_SCISSOR_TEST);
        } else {
            EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << c.name;
        }
        return ColourThenDepth();
    };
    const StackDepths before = Depths();
    for (const Case& c : cases) {
        for (const bool both : {false, true}) {
            const Pixels everySlice = draw(c, -1.0f, both);
            EXPECT_FALSE(red->DrawsOnlyInsideVoxels());
            const Pixels skipping = draw(c, 0.0f, both);
            EXPECT_TRUE(red->DrawsOnlyInsideVoxels());
            const PixelComparison seen = Compare(everySlice, skipping);
            EXPECT_GT(seen.lit, 0u) << c.name;
            EXPECT_EQ(seen.differing, 0u) << c.name << (both ? ", two volumes" : ", one volume");
        }
    }
    EXPECT_EQ(Depths(), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Where every voxel of the box tree's part is 0 the scan program discards every fragment, so the
// slices are scissored to the valued parts; colour and depth must stay as drawing every slice.
// The reference is the same drawing at a threshold of -1, where nothing is skipped.
TEST_F(VolumeTextureGLTest, SlicesSkippedWhereEveryVoxelIsZeroLeaveColourAndDepthAsDrawingEverySlice) {
    const glm::dmat4 identity(1.0);
    const glm::dmat4 centred = glm::translate(identity, glm::dvec3(-8.0));
    struct Case {
        const char* name;
        bool perspective;
        glm::dmat4 modelview;
    };
    const Case cases[] = {
        {"face on", false, glm::translate(identity, glm::dvec3(0, 0, -50))},
        {"oblique", true,
         glm::translate(identity, glm::dvec3(0, 0, -40)) *
             glm::rotate(identity, glm::radians(35.0), glm::dvec3(1.0, 0.3, 0.0)) * centred},
        {"eye inside the box", true,
         glm::rotate(identity, glm::radians(10.0), glm::dvec3(0, 1, 0)) *
             glm::translate(identity, glm::dvec3(-4.5, -11.0, -14.5))},
        {"from behind", true,
         glm::translate(identity, glm::dvec3(0, 0, -30)) *
             glm::rotate(identity, glm::radians(160.0), glm::dvec3(0.2, 1.0, 0.1)) * centred},
    };
    // Zeros around a rising block off the centre, over a transfer function that starts transparent.
    auto volume = ColourVolume({255, 128, 0, 255});
    std::fill(volume->voxels.begin(), volume->voxels.end(), 0.0f);
    for (int z = 3; z < 13; ++z)
        for (int y = 9; y < 15; ++y)
            for (int x = 2; x < 7; ++x)
                volume->voxels[size_t((z * 16 + y) * 16 + x)] = 0.1f + float(x + y + z) / 60.0f;
    volume->SetPresets({MakeTransferFunctionPreset(0.0f, 0.0f, {255, 255, 255, 255}),
                        MakeTransferFunctionPreset(1.0f, 1.0f, {255, 128, 0, 255})});
    set_->AddVolume(volume);
    ASSERT_TRUE(volume->textureReady);
    volume->UpdateTransferFunction();

    std::vector<std::pair<glm::dvec3, glm::dvec3>> boxes;
    volume->threshold = 0.0f;
    ASSERT_TRUE(volume->ValuedBoxes(8, boxes));
    ASSERT_FALSE(boxes.empty());
    const auto covered = [&](const glm::dvec3& point) {
        for (const auto& [low, high] : boxes)
            if (glm::all(glm::greaterThanEqual(point, low)) && glm::all(glm::lessThanEqual(point, high)))
                return true;
        return false;
    };
    EXPECT_TRUE(covered(glm::dvec3(4.5, 11.5, 7.5) / 16.0)) << "a valued voxel";
    EXPECT_FALSE(covered(glm::dvec3(13.5, 2.5, 7.5) / 16.0)) << "zeros far from the block";

    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    using Pixels = std::vector<float>;
    const auto draw = [&](const Case& c, float threshold) {
        LoadView(c.perspective, c.modelview);
        volume->threshold = threshold;
        Clear();
        set_->DrawVolume(volume, 0.8, 0.5);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << c.name;
        return ColourThenDepth();
    };
    const StackDepths before = Depths();
    for (const Case& c : cases) {
        const Pixels everySlice = draw(c, -1.0f);
        const Pixels skipping = draw(c, 0.0f);
        const PixelComparison seen = Compare(everySlice, skipping);
        EXPECT_GT(seen.lit, 0u) << c.name;
        EXPECT_EQ(seen.differing, 0u) << c.name;
    }
    EXPECT_EQ(Depths(), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A one-slice volume (an image server's single image) is a 3-D texture of depth 1 whose slice
// stands for its whole slab: each slice pass shows the voxels' own grey anywhere in the slab and
// nothing beyond its faces, and the 3-D pass draws the slab as thick as it is, evenly through.
TEST_F(VolumeTextureGLTest, AOneSliceVolumeDrawsWhereItsBoxLiesInEverySliceAndInThreeD) {
    // 16 x 16 x 1 voxels 4 units thick (z 0..4), moved 4 units along x by its volume matrix: a
    // square of 0.5 over voxels 4..11 in x and y, zeros around it, so x 8..16 and y 4..12 of the
    // set. Grey runs from black at 0 to red at 1, opaque, so 0.5 maps to red 127.5 of 255.
    auto volume = ColourVolume({255, 0, 0, 255});
    volume->depth = 1;
    volume->spacing = {1.0, 1.0, 4.0};
    volume->AllocateVoxels();
    std::fill(volume->voxels.begin(), volume->voxels.end(), 0.0f);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            volume->voxels[size_t(y * 16 + x)] = 0.5f;
    volume->SetPresets({MakeTransferFunctionPreset(0.0f, 1.0f, {0, 0, 0, 255}),
                        MakeTransferFunctionPreset(1.0f, 1.0f, {255, 0, 0, 255})});
    volume->SetVolumeMatrix(glm::translate(glm::dmat4(1.0), glm::dvec3(4.0, 0.0, 0.0)));
    set_->AddVolume(volume);
    ASSERT_TRUE(volume->textureReady);
    volume->UpdateTransferFunction();
    constexpr float Grey = 127.5f;

    // Pixel rectangles from the bottom left, 4 pixels a unit. Every pixel of "lit" is drawn at
    // the voxels' grey (the slice passes) or at one even grey (the 3-D pass, where the slices
    // add up); none outside "reach", which is "lit" with half a voxel of linear filtering about
    // the square's sides and nothing beyond the slab's faces.
    struct Rect {
        int x0, y0, x1, y1;
        bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    };
    struct Case {
        std::string name;
        std::function<void()> draw;
        Rect lit, reach;
        bool slicePass;
    };
    const auto slice = [](double position) {
        return std::array<double, 10>{position, 1.0, 0, 16, 0, 16, 0, 0, 16, 16};
    };
    // The slice quads cover the window with the set's x, y or z 0..16; the coronal and sagittal
    // quads run z downwards, so the slab (z 0..4) is the top 16 rows.
    const Rect square{34, 18, 62, 46}, squareReach{30, 14, 64, 50}, none{0, 0, 0, 0};
    std::vector<Case> cases;
    for (const double z : {0.1, 1.0, 2.0, 3.0, 3.9})
        cases.push_back({"axial slice at z " + std::to_string(z), [&, z] { set_->DrawAxialSlice(slice(z), nullptr); },
                         square, squareReach, true});
    for (const double z : {-0.5, 4.1, 5.0})
        cases.push_back({"axial slice beyond the slab at z " + std::to_string(z),
                         [&, z] { set_->DrawAxialSlice(slice(z), nullptr); }, none, none, true});
    cases.push_back({"coronal slice",
                     [&] { set_->DrawCoronalSlice(slice(8.0), nullptr); },
                     {34, 48, 62, 64},
                     {30, 48, 64, 64},
                     true});
    cases.push_back({"sagittal slice",
                     [&] { set_->DrawSagittalSlice(slice(12.0), nullptr); },
                     {18, 48, 46, 64},
                     {14, 48, 50, 64},
                     true});
    cases.push_back({"3-D face on", [&] { set_->DrawAllVolumes(1.0, 1.0); }, square, squareReach, false});
    // Seen from the side (the set's z runs down the window from its top): the slab is a band
    // 16 rows thick over the square's columns.
    cases.push_back({"3-D from the side",
                     [&] {
                         const glm::dmat4 identity(1.0);
                         LoadView(false, glm::translate(identity, glm::dvec3(0, 16, -50)) *
                                             glm::rotate(identity, glm::radians(90.0), glm::dvec3(1, 0, 0)));
                         set_->DrawAllVolumes(1.0, 1.0);
                         LoadView(false, glm::translate(identity, glm::dvec3(0, 0, -50)));
                     },
                     {34, 48, 62, 64},
                     {30, 48, 64, 64},
                     false});
    const StackDepths before = Depths();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        c.draw();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::vector<float> rgba(64 * 64 * 4);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_FLOAT, rgba.data());
        const auto red = [&](int x, int y) { return rgba[size_t((y * 64 + x) * 4)] * 255.0f; };
        const float expected = c.slicePass ? Grey : red((c.lit.x0 + c.lit.x1) / 2, (c.lit.y0 + c.lit.y1) / 2);
        if (!c.slicePass) {
            EXPECT_GT(expected, Grey / 2) << "the 3-D pass shows the square";
        }
        int wrong = 0, stray = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                if (c.lit.Holds(x, y) && std::fabs(red(x, y) - expected) > 3.0f) {
                    if (wrong < 4)
                        ADD_FAILURE() << "red " << red(x, y) << " at " << x << "," << y << " for " << expected;
                    ++wrong;
                }
                stray += !c.reach.Holds(x, y) && rgba[size_t((y * 64 + x) * 4)] != 0.0f ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0) << "pixels of the square not at its grey";
        EXPECT_EQ(stray, 0) << "pixels drawn beyond the volume's box";
    }
    EXPECT_EQ(Depths(), before);
}

// The valued parts are known only where the tree was read from the voxels the scan program tests.
TEST_F(VolumeTextureGLTest, ValuedBoxesAreKnownOnlyForTheScanProgramOverOneComponentFromItsVoxels) {
    std::vector<std::pair<glm::dvec3, glm::dvec3>> boxes;
    const auto zeros = ColourVolume({255, 0, 0, 255});
    std::fill(zeros->voxels.begin(), zeros->voxels.end(), 0.0f);
    set_->AddVolume(zeros);
    ASSERT_TRUE(zeros->textureReady);
    zeros->threshold = 0.0f;
    EXPECT_TRUE(zeros->ValuedBoxes(8, boxes));
    EXPECT_TRUE(boxes.empty()) << "nothing above 0";
    zeros->threshold = -0.5f;
    EXPECT_FALSE(zeros->ValuedBoxes(8, boxes)) << "a negative threshold keeps zeros";

    const auto whole = ColourVolume({0, 255, 0, 255});
    set_->AddVolume(whole);
    ASSERT_TRUE(whole->textureReady);
    whole->threshold = 0.0f;
    EXPECT_TRUE(whole->ValuedBoxes(8, boxes));
    EXPECT_FALSE(boxes.empty());
    whole->programIndex = ObjectsVolumeProgram;
    EXPECT_FALSE(whole->ValuedBoxes(8, boxes)) << "the objects program";

    auto empty = std::make_shared<PassVolume>();
    empty->width = empty->height = empty->depth = 16;
    empty->spacing = {1.0, 1.0, 1.0};
    set_->AddVolume(empty);
    ASSERT_TRUE(empty->textureReady) << "a texture without voxels";
    empty->threshold = 0.0f;
    EXPECT_FALSE(empty->ValuedBoxes(8, boxes));
}

// A box seen from in front gives a window that holds its corners; one around the eye gives none.
TEST(VoxelFootprintTest, WindowHoldsTheBoxAndSlabsOutsideItAreEmpty) {
    const glm::dmat4 identity(1.0);
    const glm::dmat4 projection = glm::frustum(-1.0, 1.0, -1.0, 1.0, 1.0, 100.0);
    const std::array<int32_t, 4> viewport{0, 0, 200, 100};
    // Texture space 0..1 is the box -1..1 (x, y) and -6..-4 (z) in eye space.
    const glm::dmat4 toTexture = glm::scale(identity, glm::dvec3(0.5)) * glm::translate(identity, glm::dvec3(1, 1, 6));
    const auto footprint = FindVoxelFootprint(toTexture, glm::ivec3(4), identity, projection, viewport);
    ASSERT_TRUE(footprint && footprint->window);
    EXPECT_NEAR(footprint->minimumZ, -6.5, 1e-9) << "a texel (0.5) of margin";
    EXPECT_NEAR(footprint->maximumZ, -3.5, 1e-9);
    // The nearest face (z -3.5, x and y within 1.5) projects to x 100 +- 100 * 1.5 / 3.5.
    const auto window = *footprint->window;
    EXPECT_EQ(window[0], int32_t(std::floor(100.0 - 100.0 * 1.5 / 3.5)) - 1);
    EXPECT_EQ(window[0] + window[2], int32_t(std::ceil(100.0 + 100.0 * 1.5 / 3.5)) + 1);
    const auto far = footprint->WindowBetween(-6.5, -6.4);
    ASSERT_TRUE(far);
    EXPECT_LT((*far)[2], window[2]) << "the far slab projects smaller";
    const auto missing = footprint->WindowBetween(-3.0, -2.0);
    ASSERT_TRUE(missing);
    EXPECT_EQ((*missing)[2] * (*missing)[3], 0);
    const glm::vec4 nearTriangle[3] = {{0, 0, -3, 1}, {1, 0, -3, 1}, {0, 1, -3.2f, 1}};
    EXPECT_TRUE(footprint->Misses(nearTriangle, identity));
    const glm::vec4 crossing[3] = {{0, 0, -3, 1}, {1, 0, -5, 1}, {0, 1, -3, 1}};
    EXPECT_FALSE(footprint->Misses(crossing, identity));

    const auto around = FindVoxelFootprint(toTexture, glm::ivec3(4), glm::translate(identity, glm::dvec3(0, 0, 5)),
                                           projection, viewport);
    ASSERT_TRUE(around);
    EXPECT_FALSE(around->window);
    EXPECT_FALSE(around->WindowBetween(-1.0, 1.0));
    EXPECT_FALSE(FindVoxelFootprint(glm::dmat4(0.0), glm::ivec3(4), identity, projection, viewport));
}

} // namespace
