// The atlas view's GL test frame: one hidden 256 x 256 window per suite with the program's
// shader documents, sample area 1 on the axial view, the frame and pixel read-back helpers and
// the colour "Solid Unlighted" gives over a black frame; the 3-D view's frame beside it.
#pragma once

#include <GL/glew.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "AtlasGLWindow.h"
#include "BodyAreaTestSupport.h"
#include "TestLog.h"
#include "atlas/AtlasFrameRules.h"
#include "atlas/AtlasSwitches.h"
#include "atlas/DualPeeling.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GLWindow.h"
#include "gui/Projection.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "render/BasicVolumeTexture.h"
#include "render/DrawSettings.h"
#include "render/FrameBufferObject.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/VolumeTexture.h"
#include "resources/ProgramResources.h"
#include "tools/atlasgen/SampleShapes.h"

namespace atlas_view_gl {

// Renders an atlas view into a hidden window and reads the pixels back for comparison. A test
// loads the sample area, draws one frame, maps a body point to a window pixel and compares the
// colour there with an expected one. Both draw helpers check that the GL stacks and the error flag
// are clean afterwards, so a leak shows up in the frame that caused it. The second fixture builds
// on the first, adds fresh render targets and an optional scan volume, and switches the view from
// 2-D to 3-D. The fixtures change program-wide settings, which their teardown puts back for the
// next test.
constexpr int Size = 256;
using Rgb = std::array<int, 3>;

// Compared as a whole through the defaulted equality: a push without its pop in a draw call leaves
// one depth higher than before.
struct GLDepths {
    GLint modelview = 0;
    GLint projection = 0;
    GLint attributes = 0;
    GLint clientAttributes = 0;
    bool operator==(const GLDepths&) const = default;
};

inline GLDepths Depths() {
    GLDepths d;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d.modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &d.projection);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &d.attributes);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &d.clientAttributes);
    return d;
}

class AtlasViewGLTest : public AtlasViewTest {
  protected:
    static void SetUpTestSuite() { atlas_gl::OpenSuiteWindow("Atlas View GL Test", Size); }
    static void TearDownTestSuite() { atlas_gl::CloseSuiteWindow(); }

    // The window belongs to the suite, so the GL state left by the previous test is reset here. A
    // failed assertion in SetUp makes gtest skip the test body, but TearDown still runs.
    void SetUp() override {
        AtlasViewTest::SetUp();
        ASSERT_TRUE(atlas_gl::SuiteWindowReady());
        // Taken before the frame reset, so TearDown restores the size that was set before this
        // test.
        savedViewport_ = ViewportSize;
        atlas_gl::ResetFrameState(Size);
    }
    void TearDown() override {
        // These switches are globals that a test may have flipped; they go back to fixed values,
        // not to saved ones.
        NoBodyAreaTexture = false;
        VolumeRenderingEnabled = false;
        DrawHiddenHighlighted = true;
        ViewportSize = savedViewport_;
        AtlasViewTest::TearDown();
        RunDrawPassTasks(true);
    }

    // Sample area 1 at slice 12 (the neck), every structure off, the cursor crosshair off.
    void LoadArea() {
        // The sample atlas has to be in place before the scene is loaded from it.
        UseSampleAtlas();
        view_->LoadScene(1);
        Area().ResetView();
        Area().GoToSlice(12);
        Settings().DrawCrosshairs = false;
        // Comes after the load and before the update, so the first frame starts with the
        // structures reset.
        Element::ResetAll();
        view_->OnUpdate();
    }
    DrawSettings& Settings() const { return *view_->GetDrawSettings(); }

    void DrawAxialFrame() {
        view_->OnUpdate();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Read directly before the draw, so a difference afterwards can come only from Draw2D.
        const GLDepths before = Depths();
        Area().Draw2D();
        EXPECT_EQ(Depths(), before);
        // GL keeps an error flag until it is read, so an error from the clear calls above would
        // show here too.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    static int CountLitPixels() {
        // Four bytes per pixel make each row a multiple of four, so GL's default pack alignment
        // adds no padding: 256 x 256 x 4 = 262144 bytes.
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int lit = 0;
        // The sum is compared before the conditional applies, so a pixel counts once if red, green
        // or blue is above 0. Alpha is left out, since the cleared background already has it at
        // full.
        for (size_t i = 0; i < pixels.size(); i += 4)
            lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0 ? 1 : 0;
        return lit;
    }
    static Rgb Pixel(int x, int y) {
        unsigned char rgba[4] = {};
        // The frame is read from the back buffer, so read it before a buffer swap, after which its
        // content is undefined.
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    // Window pixel (GL's bottom-left origin) of a body point on the axial view's slice.
    glm::ivec2 WindowPoint(double x, double y) const {
        glm::dvec4 p(x, y, 0.0, 1.0);
        const BodyArea& area = Area();
        const DrawSettings& s = Settings();
        const glm::dmat4 identity(1.0);
        // The product acts on the point from right to left: body transform, rotation, view, then
        // the 2-D pan. Changing the order would move the sampled pixel away from the drawn
        // structure.
        const glm::dmat4 frame = glm::translate(identity, glm::dvec3(s.TranslateX2D, s.TranslateY2D, 0)) *
                                 area.viewTransform2D * area.rotationTransform2D * area.bodyTransform;
        p = frame * p;
        // SetOrthoProjection: y grows downwards.
        return {int(std::floor(p.x)), Size - 1 - int(std::floor(p.y))};
    }

    PixelSize savedViewport_;
};

// The result is dereferenced without a test, so the sample atlas must keep an area 1.
inline const sample_atlas::SampleArea& AreaOne() {
    return *sample_atlas::FindSampleArea(1);
}

// Returns copies in the atlas's own order; a structure absent from the slice gives an empty list.
inline std::vector<sample_atlas::SliceOutline> OutlinesOf(int32_t id, int32_t slice = 12) {
    std::vector<sample_atlas::SliceOutline> found;
    for (const auto& outline : sample_atlas::SampleSliceOutlines(AreaOne(), slice))
        if (outline.structureId == id)
            found.push_back(outline);
    return found;
}

// Allows a difference of 3 per channel, which leaves room for rounding in blending and in the
// 8-bit buffer.
inline void ExpectNear(const Rgb& actual, const Rgb& expected, const std::string& what) {
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 3) << what << " channel " << i;
}

// "Solid Unlighted" over a black frame: the colour at the side's opacity.
inline Rgb Unlighted(const ColorRGBA& colour, float opacity) {
    // Over black the background adds nothing, so the result is colour times opacity. Adding 0.5
    // before the cut to int rounds to nearest: 255 at 0.5 gives 127.5, then 128.
    return {int(colour.red * opacity + 0.5f), int(colour.green * opacity + 0.5f), int(colour.blue * opacity + 0.5f)};
}

constexpr int32_t SkinId = 100;
constexpr int32_t GlandId = 1006;
constexpr int32_t LarynxId = 1008;
constexpr int32_t CarotidId = 1009;
inline const Rgb Black{0, 0, 0};

// The threshold applies to the sum of the three channels and is exclusive: with 8, a pixel (3, 3,
// 2) is not lit and (3, 3, 3) is.
inline int CountLit(int threshold = 8) {
    std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
    glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] + pixels[i + 1] + pixels[i + 2] > threshold)
            ++lit;
    return lit;
}

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// three times in "aaaa".
inline size_t CountOf(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

class AtlasView3DGLTest : public AtlasViewGLTest {
  protected:
    void SetUp() override {
        AtlasViewGLTest::SetUp();
        // The window's own framebuffer is bound before the targets of an earlier test are
        // released.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Every test makes its own targets.
        ReleasePeelingTargets();
        DepthFrameBuffer.reset();
        FrameBufferObjectManagerInstance = std::make_shared<FrameBufferObjectManager>();
    }
    void TearDown() override {
        SetButtonsDown(0);
        InteractionScale = 1;
        AtlasViewGLTest::TearDown();
    }
    // Sample area 1 with every structure shown; with a scan, "S1.tiny" of a test folder
    // through the slice-picture set: 16 x 16 x 8 voxels over the area's box, each of
    // voxel(x, y, z) when given, else 0.6.
    void LoadScene(bool withScan, const std::function<float(int, int, int)>& voxel = {}) {
        // Starts from the axial setup, then reverses what differs: 2-D off, 3-D on and the
        // structures shown again.
        LoadArea();
        Settings().Enabled2D = false;
        Settings().Enabled3D = true;
        ShowEveryStructure(true);
        if (withScan) {
            const std::string scans = scans_.Path() + "/Oculent/Scans";
            std::filesystem::create_directories(scans);
            auto volume = std::make_shared<BasicVolumeTexture>();
            volume->name = "S1";
            volume->width = 16;
            volume->height = 16;
            volume->depth = 8;
            // Sixteen voxels across and eight deep fill the area's box exactly, so the spacing is
            // the box size divided by the voxel count on that axis.
            volume->spacing = glm::dvec3(Area().ScaleX / 16, Area().ScaleY / 16, Area().ScaleZ / 8);
            volume->pixelType = GL_FLOAT;
            volume->pixelFormat = GL_LUMINANCE;
            volume->internalFormat = GL_LUMINANCE8;
            volume->histogramBins = 256;
            volume->voxels.assign(16 * 16 * 8, 0.6f);
            // An empty function, the default argument, tests false and leaves the 0.6 fill.
            // Otherwise x runs fastest, then y, then z: voxel (3, 2, 1) lands at (1 * 16 + 2) * 16
            // + 3 = 291.
            if (voxel)
                for (int z = 0; z < 8; ++z)
                    for (int y = 0; y < 16; ++y)
                        for (int x = 0; x < 16; ++x)
                            volume->voxels[size_t((z * 16 + y) * 16 + x)] = voxel(x, y, z);
            // A fatal assertion leaves just this function; the calling test goes on unless it
            // checks for the failure.
            ASSERT_TRUE(BasicVolumeTexture::SaveVolumeFile(scans + "/S1.tiny", volume));
            const std::string previous = WorkingDirectory;
            // The volume was written under Oculent/Scans of the temporary folder, so that folder
            // acts as the working directory while the volume is set up.
            WorkingDirectory = scans_.Path();
            ASSERT_TRUE(view_->SetUpBmpVolume(scans + "/", "1"));
            WorkingDirectory = previous;
        }
        view_->OnUpdate();
        view_->OnUpdate();
    }
    // One frame of the 3-D view; the GL state as it was found.
    void Draw3DFrame() {
        view_->OnUpdate();
        glClearColor(0, 0, 0, 1);
        // glClear uses the last depth value set, so 1.0, the far end, is set again here in case
        // other code changed it.
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const GLDepths before = Depths();
        glMatrixMode(GL_PROJECTION);
        // Starts from identity so that nothing of the previous frame's projection is carried over.
        glLoadIdentity();
        UpdatePerspective();
        glMatrixMode(GL_MODELVIEW);
        Area().Draw3D();
        EXPECT_EQ(Depths(), before);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Starts at -1 so that a query that writes nothing cannot pass for "no program bound".
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(program, 0);
    }

    // Holds the scan file that LoadScene writes, separately for each test object.
    testing_support::TempFolder scans_;
};

} // namespace atlas_view_gl
