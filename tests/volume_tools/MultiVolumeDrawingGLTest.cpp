// The multi-volume view's pictures read back from a GL window (Xvfb and Mesa): a red volume
// filling the left half of its box and a green one filling the right half, over the sample
// area 1.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "VolumeToolFormTestSupport.h"
#include "gui/Projection.h"
#include "tests/atlas/AtlasGLWindow.h"
#include "volume_tools/MultiVolumeView.h"
#include "volume_tools/RegistrationVolumeViewAxial.h"
#include "volume_tools/RegistrationVolumeViewCoronal.h"
#include "volume_tools/RegistrationVolumeViewSagittal.h"

namespace {

using Rgba = std::array<int, 4>;

constexpr int WindowSize = 256;
// The view's rectangle in GUI units (the canvas equals the window).
constexpr int ViewLeft = 64;
constexpr int ViewTop = 48;
constexpr int ViewSide = 128;

// A 16-cube of 10-unit voxels whose left (or right) half holds 0.5 and the rest 0; the table is
// clear at 0 and the colour, fully opaque, from 0.25 on.
std::shared_ptr<BasicVolumeTexture> HalfVolume(std::array<uint8_t, 4> colour, bool left) {
    auto volume = std::make_shared<BasicVolumeTexture>();
    volume->width = volume->height = volume->depth = 16;
    volume->spacing = {10.0, 10.0, 10.0};
    volume->histogramBins = 256;
    volume->AllocateVoxels();
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                volume->voxels[static_cast<size_t>((z * 16 + y) * 16 + x)] = (x < 8) == left ? 0.5f : 0.0f;
    volume->SetPresets(
        {MakeTransferFunctionPreset(0.25f, 1.0f, colour), MakeTransferFunctionPreset(1.0f, 1.0f, colour)});
    return volume;
}

// The registration phantom's grid (64 x 64 x 40 voxels of 2 mm: 128 x 128 x 80 mm) holding 0.5
// in a centred 32 mm cube and 0 elsewhere, red from 0.25 on.
std::shared_ptr<BasicVolumeTexture> CentredCubePhantom() {
    auto volume = std::make_shared<BasicVolumeTexture>();
    volume->width = volume->height = 64;
    volume->depth = 40;
    volume->spacing = {2.0, 2.0, 2.0};
    volume->histogramBins = 256;
    volume->AllocateVoxels();
    const auto inside = [](int i, int n) { return i >= n / 2 - 8 && i < n / 2 + 8; };
    for (int z = 0; z < 40; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                volume->voxels[static_cast<size_t>((z * 64 + y) * 64 + x)] =
                    inside(x, 64) && inside(y, 64) && inside(z, 40) ? 0.5f : 0.0f;
    volume->SetPresets({MakeTransferFunctionPreset(0.25f, 1.0f, {255, 0, 0, 255}),
                        MakeTransferFunctionPreset(1.0f, 1.0f, {255, 0, 0, 255})});
    return volume;
}

struct StackDepths {
    GLint modelview = 0, projection = 0, attributes = 0;
    bool operator==(const StackDepths&) const = default;
};

StackDepths ReadDepths() {
    StackDepths d;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d.modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &d.projection);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &d.attributes);
    return d;
}

class MultiVolumeDrawingGLTest : public VolumeToolFormTest {
  protected:
    static void SetUpTestSuite() { atlas_gl::OpenSuiteWindow("Multi-volume view", WindowSize); }
    static void TearDownTestSuite() { atlas_gl::CloseSuiteWindow(); }

    void SetUp() override {
        VolumeToolFormTest::SetUp();
        ASSERT_TRUE(atlas_gl::SuiteWindowReady());
        ResetGuiState(WindowSize, WindowSize);
        atlas_gl::ResetFrameState(WindowSize);
        TextFont = std::make_shared<Font>();
        ASSERT_TRUE(TextFont->Load(10, "Arial", 8, 2));
        LoadArea();
        set_ = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
        red_ = HalfVolume({255, 0, 0, 255}, true);
        green_ = HalfVolume({0, 255, 0, 255}, false);
        for (const auto& volume : {red_, green_}) {
            set_->AddVolume(volume);
            ASSERT_TRUE(volume->textureReady);
            volume->UpdateTransferFunction();
        }
        // Adding a volume hides the others.
        set_->ShowVolumes();
        multi_ = std::make_unique<MultiVolumeView>(nullptr, "Volume2D", ViewTop, ViewLeft, ViewSide, ViewSide);
        multi_->SetVolume(red_);
        multi_->OnUpdate();
    }
    void TearDown() override {
        multi_.reset();
        set_.reset();
        red_.reset();
        green_.reset();
        VolumeToolFormTest::TearDown();
    }

    void DrawFrame() {
        while (glGetError() != GL_NO_ERROR) {
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        SetGuiOrthoProjection();
        glLoadIdentity();
        multi_->Draw();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Pixels of the rectangle (GUI units, y down) for which the test holds.
    static int Count(int left, int top, int width, int height, const std::function<bool(const Rgba&)>& test) {
        std::vector<unsigned char> rgba(static_cast<size_t>(width * height * 4));
        glReadBuffer(GL_BACK);
        glReadPixels(left, WindowSize - top - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int count = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            count += test(Rgba{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]}) ? 1 : 0;
        return count;
    }
    static bool Red(const Rgba& p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
    static bool Green(const Rgba& p) { return p[1] > 200 && p[0] < 60 && p[2] < 60; }
    static bool White(const Rgba& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
    static bool Lit(const Rgba& p) { return p[0] + p[1] + p[2] > 24; }

    // Centre (GUI units) and count of the red pixels inside the rectangle; centre -1s when none.
    static std::pair<glm::dvec2, int> RedCentre(int left, int top, int width, int height) {
        std::vector<unsigned char> rgba(static_cast<size_t>(width * height * 4));
        glReadBuffer(GL_BACK);
        glReadPixels(left, WindowSize - top - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glm::dvec2 sum(0.0);
        int count = 0;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const size_t i = static_cast<size_t>((row * width + column) * 4);
                if (!Red(Rgba{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]}))
                    continue;
                sum += glm::dvec2(left + column + 0.5, top + height - row - 0.5);
                ++count;
            }
        return {count > 0 ? sum / static_cast<double>(count) : glm::dvec2(-1.0), count};
    }

    // The inner halves of the view, clear of the border and the captions.
    int LeftHalf(bool (*test)(const Rgba&)) const {
        return Count(ViewLeft + 8, ViewTop + 50, ViewSide / 2 - 16, ViewSide - 60, test);
    }
    int RightHalf(bool (*test)(const Rgba&)) const {
        return Count(ViewLeft + ViewSide / 2 + 8, ViewTop + 50, ViewSide / 2 - 16, ViewSide - 60, test);
    }
    static constexpr int HalfArea = (ViewSide / 2 - 16) * (ViewSide - 60);

    std::shared_ptr<VolumeTexture> set_;
    std::shared_ptr<BasicVolumeTexture> red_;
    std::shared_ptr<BasicVolumeTexture> green_;
    std::unique_ptr<MultiVolumeView> multi_;
};

TEST_F(MultiVolumeDrawingGLTest, SingleDrawsItsOwnVolumeAllDrawsEveryShownOne) {
    struct Case {
        const char* what;
        bool single;
        bool greenHidden;
        bool greenShown;
    };
    for (int32_t mode : {multi_volume::Axial, multi_volume::Coronal}) {
        for (const Case& c : {Case{"single", true, false, false}, Case{"all", false, false, true},
                              Case{"all with the second hidden", false, true, false}}) {
            multi_->mode = mode;
            multi_->sliceDepth = 80.0;
            multi_->single = c.single;
            green_->hidden = c.greenHidden;
            DrawFrame();
            EXPECT_GT(LeftHalf(Red), HalfArea * 9 / 10) << c.what << ", mode " << mode;
            EXPECT_EQ(LeftHalf(Green), 0) << c.what << ", mode " << mode;
            EXPECT_EQ(RightHalf(Red), 0) << c.what << ", mode " << mode;
            if (c.greenShown)
                EXPECT_GT(RightHalf(Green), HalfArea * 9 / 10) << c.what << ", mode " << mode;
            else
                EXPECT_EQ(RightHalf(Lit), 0) << c.what << ", mode " << mode;
        }
    }
    EXPECT_TRUE(green_->hidden) << "drawing leaves the flags alone";
}

TEST_F(MultiVolumeDrawingGLTest, WithoutABodyAreaNoSliceShows) {
    DataSynk::SelectBodyArea(0);
    ASSERT_EQ(view_->GetBodyArea(), nullptr);
    multi_->OnUpdate();
    DrawFrame();
    EXPECT_EQ(LeftHalf(Red), 0);
}

TEST_F(MultiVolumeDrawingGLTest, CaptionsNameTheModeAndTheFlagUnlessTheViewIsHovered) {
    // A black slice, so only the captions are white.
    multi_->sliceDepth = -1000.0;
    const int line = TextFont->lineHeight;
    for (const bool hovered : {false, true}) {
        Control::SetHoverControl(hovered ? multi_.get() : nullptr);
        DrawFrame();
        const int first = Count(ViewLeft + 10, ViewTop + 10, 60, line, White);
        const int second = Count(ViewLeft + 10, ViewTop + 30, 60, line, White);
        const int between = Count(ViewLeft + 10, ViewTop + 10 + line + 1, 60, 30 - 10 - line - 2, White);
        EXPECT_EQ(first > 0, !hovered) << "hovered " << hovered;
        EXPECT_EQ(second > 0, !hovered) << "hovered " << hovered;
        EXPECT_EQ(between, 0) << "hovered " << hovered;
    }
    Control::SetHoverControl(nullptr);
}

TEST_F(MultiVolumeDrawingGLTest, ThreeDStaysInsideTheViewAndLeavesTheGuiProjection) {
    multi_->mode = multi_volume::ThreeD;
    multi_->single = false;
    multi_->GetDrawSettings().Opacity3DScan = 1.0f;
    const StackDepths before = ReadDepths();
    DrawFrame();
    EXPECT_EQ(ReadDepths(), before);
    const int inside = Count(ViewLeft + 2, ViewTop + 2, ViewSide - 4, ViewSide - 4, Lit);
    EXPECT_GT(inside, 200) << "the volumes show";
    const int all = Count(0, 0, WindowSize, WindowSize, Lit);
    const int view = Count(ViewLeft, ViewTop, ViewSide, ViewSide, Lit);
    EXPECT_EQ(all, view) << "nothing outside the view";

    // A GUI quad drawn next lands where the canvas puts it, full window, not the view's viewport.
    glColor4ub(255, 255, 255, 255);
    glBegin(GL_QUADS);
    glVertex2i(200, 200);
    glVertex2i(200, 220);
    glVertex2i(220, 220);
    glVertex2i(220, 200);
    glEnd();
    EXPECT_EQ(Count(202, 202, 16, 16, White), 16 * 16);
    EXPECT_EQ(Count(224, 200, 16, 20, Lit), 0);
}

// The registration phantom moved to the top of the atlas view's set, which centres its volumes
// on the body area's size: every slice view of it, the volume list's and the registration's,
// shows the phantom's centred cube at the view's centre at the middle depth it starts on.
TEST_F(MultiVolumeDrawingGLTest, ThePhantomMovedToTheTopOfTheBodyAreasSetIsCentredInTheSliceViews) {
    const BodyArea& area = *view_->GetBodyArea();
    const glm::dvec3 body(area.ScaleX, area.ScaleY, area.ScaleZ);
    auto set = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
    // The body area's own scan, clear everywhere, first; then the phantom.
    auto scan = std::make_shared<BasicVolumeTexture>();
    scan->width = scan->height = scan->depth = 8;
    scan->spacing = body / 8.0;
    scan->histogramBins = 256;
    scan->AllocateVoxels();
    scan->SetPresets({MakeTransferFunctionPreset(0.25f, 1.0f, {0, 255, 0, 255}),
                      MakeTransferFunctionPreset(1.0f, 1.0f, {0, 255, 0, 255})});
    const auto phantom = CentredCubePhantom();
    for (const auto& volume : {scan, phantom}) {
        set->AddVolume(volume);
        ASSERT_TRUE(volume->textureReady);
        volume->UpdateTransferFunction();
    }
    set->ShowVolumes();
    set->SetReferenceSize(body.x, body.y, body.z);
    view_->SetVolume(set);
    view_->OnUpdate();
    set->MoveVolumeUp(phantom);
    ASSERT_EQ(set->GetFirstVolume(), phantom);
    view_->OnUpdate();
    ASSERT_NE(set->GetSize(), body) << "the phantom is not the body's size";

    MultiVolumeView list(nullptr, "Volume2D", ViewTop, ViewLeft, ViewSide, ViewSide);
    RegistrationVolumeViewAxial axial(nullptr, "RegistrationAxial", ViewTop, ViewLeft, ViewSide, ViewSide);
    RegistrationVolumeViewSagittal sagittal(nullptr, "RegistrationSagittal", ViewTop, ViewLeft, ViewSide, ViewSide);
    RegistrationVolumeViewCoronal coronal(nullptr, "RegistrationCoronal", ViewTop, ViewLeft, ViewSide, ViewSide);
    struct Case {
        const char* what;
        MultiVolumeView* view;
        int clicks; // from axial, through the modes' middles
    };
    // The picture's scale is 1 (the view's 128 units over the phantom's 128 mm), so the cube is
    // 32 units across; inside the handles and edges the view is measured.
    const glm::dvec2 middle(ViewLeft + ViewSide / 2.0, ViewTop + ViewSide / 2.0);
    for (const Case& c : {Case{"list axial", &list, 0}, Case{"list sagittal", &list, 1}, Case{"list coronal", &list, 2},
                          Case{"registration axial", &axial, 0}, Case{"registration sagittal", &sagittal, 0},
                          Case{"registration coronal", &coronal, 0}}) {
        c.view->SetVolume(nullptr);
        if (c.view == &list)
            list.mode = multi_volume::Axial;
        c.view->SetVolume(phantom);
        for (int i = 0; i < c.clicks; ++i) {
            MouseEventArgs click;
            c.view->OnLeftClick(click);
        }
        Control::SetHoverControl(c.view); // no captions
        c.view->OnUpdate();
        while (glGetError() != GL_NO_ERROR) {
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        SetGuiOrthoProjection();
        glLoadIdentity();
        c.view->Draw();
        const auto [centre, count] = RedCentre(ViewLeft + 36, ViewTop + 36, ViewSide - 72, ViewSide - 72);
        EXPECT_GT(count, 32 * 32 * 8 / 10) << c.what << ": the cube shows whole";
        EXPECT_NEAR(centre.x, middle.x, 1.5) << c.what;
        EXPECT_NEAR(centre.y, middle.y, 1.5) << c.what;
    }
    Control::SetHoverControl(nullptr);
}

} // namespace
