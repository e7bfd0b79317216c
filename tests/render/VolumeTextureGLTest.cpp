#include <GL/glew.h>

#include <glm/gtc/type_ptr.hpp>

#include <limits>
#include <thread>

#include "RenderGLTest.h"
#include "foundation/TaskQueue.h"
#include "render/BasicVolumeTexture.h"
#include "render/Camera.h"
#include "render/ComplexObject.h"
#include "render/VolumePrograms.h"
#include "render/VolumeTexture.h"
#include "render/VolumeTextureObject.h"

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

class VolumeTextureGLTest : public RenderGLTest {
  protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        ASSERT_TRUE(OpenWithShaders(64, 64)) << LogText();
        target_ = std::make_unique<FloatTarget>(64, 64);
        // The 16-cubes fill the view: x and y 0..16, the proxy box 50 in front of the eye.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 16, 0, 16, 1, 200);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(0, 0, -50);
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

    // Without buffers the object still sets its colour.
    set_->DrawObjects();
    EXPECT_EQ(object->draws, 1);
    EXPECT_TRUE(object->flagSeen);
    EXPECT_TRUE(object->restartEnabled);
    EXPECT_FALSE(PrimitiveRestartFlag);
    EXPECT_FALSE(glIsEnabled(GL_PRIMITIVE_RESTART));
    EXPECT_NEAR(CurrentColour().g, 20.0f / 255, 1e-6);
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

} // namespace
