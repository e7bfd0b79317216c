// The histogram's and the clip preview's drawings read back from a GL window (Xvfb and Mesa).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "GLTestWindow.h"
#include "atlas/DataSynk.h"
#include "gui/AttribStack.h"
#include "gui/CheckBox.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/Slider.h"
#include "render/BasicVolumeTexture.h"
#include "render/Camera.h"
#include "render/ClipPlanes.h"
#include "render/DrawSettings.h"
#include "render/Shader.h"
#include "render/VolumeTexture.h"
#include "volume_tools/ClipPlaneForm.h"
#include "volume_tools/ClipPlaneSetting.h"
#include "volume_tools/ClipPlaneSettings.h"
#include "volume_tools/ClipPreview.h"
#include "volume_tools/WindowHistogram.h"

namespace {

using Rgba = std::array<int, 4>;

// Window side in pixels; one GUI unit is one pixel here, so the rectangles below can be worked out
// by hand from a control's place and size.
constexpr int WindowSize = 300;

// Tests draw into the back buffer and count pixels of a given colour there, with no buffer swap in
// between. The clip planes are global, so they are reset before and after each test; a plane left
// on would cut the next test's box.
class VolumeToolsDrawingTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(WindowSize, WindowSize);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (ClipPlaneRecord& record : ClipPlanes)
            record = ClipPlaneRecord{};
    }
    void TearDown() override {
        for (ClipPlaneRecord& record : ClipPlanes)
            record = ClipPlaneRecord{};
        // The global pointer only borrows the view, so it is cleared before the view is destroyed.
        // The base class is torn down last, the reverse of SetUp.
        AtlasView = nullptr;
        view_.reset();
        GLWindowTest::TearDown();
    }

    // Cleared to black, which the colour tests below take to mean "nothing drawn here". Depth and
    // stencil are cleared too, so no earlier frame can mask the next one.
    static void Clear() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // Every pixel of the rectangle (GUI units, y down) for which the test holds.
    int Count(int left, int top, int width, int height, const std::function<bool(const Rgba&)>& test) const {
        // Four bytes per pixel keep every row a multiple of GL's default pack alignment of 4, so
        // the rows are read without padding.
        std::vector<unsigned char> rgba(static_cast<size_t>(width * height * 4));
        glReadBuffer(GL_BACK);
        // GL counts rows from the bottom, so the rectangle's lower edge is height_ - top - height:
        // in a window 300 high, top 20 and height 100 give 180.
        glReadPixels(left, height_ - top - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int count = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            count += test(Rgba{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]}) ? 1 : 0;
        return count;
    }

    // The view with a set of one prepared frame of 64 values spread evenly over 0..1.
    std::shared_ptr<BasicVolumeTexture> MakeFrame() {
        view_ = std::make_unique<DataSynk>();
        AtlasView = view_.get();
        auto set = std::make_shared<VolumeTexture>(std::make_shared<Camera>(), std::make_shared<DrawSettings>());
        auto frame = std::make_shared<BasicVolumeTexture>();
        frame->width = 8;
        frame->height = 8;
        frame->depth = 4;
        frame->histogramBins = 32;
        // 256 voxels, so each of the 64 values occurs four times: i = 0 gives 0, i = 63 gives 63 /
        // 63 = 1, and i = 64 starts again at 0.
        frame->voxels.resize(8 * 8 * 4);
        for (size_t i = 0; i < frame->voxels.size(); ++i)
            frame->voxels[i] = static_cast<float>(i % 64) / 63.0f;
        frame->SetKeepVoxels(true);
        EXPECT_TRUE(frame->Prepare());
        set->AddVolume(frame);
        view_->SetVolume(set);
        // The set is only pending until it is adopted; after that, index 0 makes its single frame
        // the current one, which the histogram draws.
        view_->AdoptPendingVolume();
        set->SetCurrentVolumeIndex(0);
        return frame;
    }

    // Owns the view that AtlasView points at; stays null in tests that do not call MakeFrame.
    std::unique_ptr<DataSynk> view_;
};

// Compares red, green and blue one by one and ignores alpha.
bool Near(const Rgba& p, int r, int g, int b, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

TEST_F(VolumeToolsDrawingTest, HistogramWithoutAVolumeDrawsOnlyBackgroundAndBorder) {
    WindowHistogram histogram(nullptr, "HistogramView", 20, 20, 160, 100);
    Clear();
    histogram.Draw();
    // Two pixels are left off at each edge for the border: 160 - 4 by 100 - 4, starting at 20 + 2.
    // The count must match exactly, so a single pixel of another colour fails the test.
    const int inside = 156 * 96;
    EXPECT_EQ(Count(22, 22, 156, 96, [](const Rgba& p) { return Near(p, 204, 204, 255, 1); }), inside);
}

// Draws the same frame twice, first without points and then with two. The ramp gives way to the
// polyline, while the threshold line must show both times.
TEST_F(VolumeToolsDrawingTest, HistogramDrawsTheRampOrThePolylineAndAlwaysTheThreshold) {
    auto frame = MakeFrame();
    frame->SetColor({255, 0, 0, 255});
    frame->UpdateTransferFunction();
    frame->threshold = 0.75f;
    WindowHistogram histogram(nullptr, "HistogramView", 20, 20, 160, 100);
    const auto green = [](const Rgba& p) { return Near(p, 0, 255, 0, 30); };
    const auto orange = [](const Rgba& p) { return Near(p, 255, 128, 0, 30); };
    const auto black = [](const Rgba& p) { return Near(p, 0, 0, 0, 40); };
    const auto red = [](const Rgba& p) { return p[0] > 200 && p[1] < 100 && p[2] < 120; };

    Clear();
    histogram.Draw();
    EXPECT_GT(Count(20, 20, 160, 100, green), 100) << "the ramp and limit markers";
    // The threshold marker, the whole height at x = 0.75.
    EXPECT_GE(Count(138, 25, 5, 90, orange), 90);
    // Bars through the lookup texture: red towards the window's top.
    EXPECT_GT(Count(160, 30, 10, 80, red), 200);

    // The points land at pixel (60, 95) and (100, 45): 20 + 0.25 * 160 = 60 across, and 20 + (1 -
    // 0.25) * 100 = 95 down, since opacity grows upwards. The counting squares of 11 pixels below
    // are centred on these two spots.
    auto first = MakeTransferFunctionPreset(0.25f, 0.25f, {0, 0, 255, 255});
    auto second = MakeTransferFunctionPreset(0.5f, 0.75f, {0, 0, 255, 255});
    frame->AddPreset(first);
    frame->AddPreset(second);
    frame->UpdateTransferFunction();
    MouseEventArgs over;
    over.x = 20 + 0.25 * 160;
    over.y = 20 + 0.75 * 100;
    // Hovering goes through the real mouse handler, so the highlight in the next drawing comes
    // from the histogram's own state.
    histogram.OnMouseMove(over);
    ASSERT_EQ(histogram.GetHoveredPreset(), first);
    Clear();
    histogram.Draw();
    EXPECT_EQ(Count(20, 20, 160, 100, green), 0) << "no ramp from two points on";
    EXPECT_GE(Count(138, 25, 5, 90, orange), 90);
    // The polyline's middle, (0.375, 0.5).
    EXPECT_GT(Count(77, 67, 6, 6, black), 0);
    // Squares: the hovered one in the highlight colour, the other black.
    const auto highlight = [](const Rgba& p) { return Near(p, 128, 128, 255, 12); };
    EXPECT_GT(Count(55, 90, 11, 11, highlight), 4);
    EXPECT_EQ(Count(95, 40, 11, 11, highlight), 0);
    EXPECT_GT(Count(95, 40, 11, 11, black), 4);
}

// Draws the whole clip plane form and looks at its preview. Tests change the planes through the
// form's own slider and check box, then call DrawFrame and count pixels. The shader switch is
// global, so its old value is kept and put back at the end.
class ClipPreviewDrawingTest : public VolumeToolsDrawingTest {
  protected:
    void SetUp() override {
        VolumeToolsDrawingTest::SetUp();
        // The form cannot stay open without shader support; its preview needs none.
        shaders_ = ShadersEnabled;
        ShadersEnabled = true;
        TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
        form_ = std::make_unique<ClipPlaneForm>(nullptr, "ClipPlaneForm", 10, 10, 280, 100);
        form_->Show();
    }
    void TearDown() override {
        // The form goes first, while the font and the GL window it was built with are still there.
        form_.reset();
        ShadersEnabled = shaders_;
        TextFont.reset();
        VolumeToolsDrawingTest::TearDown();
    }
    ClipPreview& Preview() const { return *form_->GetPreview(); }
    // Pixels inside the preview, its border left out.
    int CountInPreview(const std::function<bool(const Rgba&)>& test) const {
        // Two pixels are skipped on each side, hence the 4 taken off width and height; border
        // pixels would otherwise count as lit.
        ClipPreview& p = Preview();
        // The screen top is counted from the window's bottom edge.
        return Count(p.GetScreenLeft() + 2, height_ - p.GetScreenTop() + 2, p.GetWidth() - 4, p.GetHeight() - 4, test);
    }
    // Update comes before Draw, so a changed slider, box or plane has reached the preview when it
    // is drawn.
    void DrawFrame() {
        Clear();
        form_->Update();
        form_->Draw();
    }
    // Acts as a toggle: the click flips the box, so a second call with the same row switches the
    // plane off again. The slider is moved first, so the plane already has its place when it comes
    // on.
    void Enable(int row, float fraction) {
        ClipPlaneSetting& setting = *form_->GetSettings()->GetRows()[static_cast<size_t>(row)];
        setting.GetFractionSlider()->MoveTo(fraction);
        MouseEventArgs click;
        click.x = setting.GetEnabledBox()->GetLeft() + 1;
        click.y = setting.GetEnabledBox()->GetTop() + 1;
        setting.GetEnabledBox()->OnLeftClick(click);
    }

    std::unique_ptr<ClipPlaneForm> form_;
    bool shaders_ = false;
};

// The margin of 4 keeps nearly black pixels from counting as part of the box.
bool Lit(const Rgba& p) {
    return p[0] > 4 || p[1] > 4 || p[2] > 4;
}

TEST_F(ClipPreviewDrawingTest, WithoutAPlaneTheWholeBoxShowsWithHiddenFacesCulled) {
    DrawFrame();
    EXPECT_GT(CountInPreview(Lit), 500);
    // Each colour channel runs from dark to full along one axis of the box. An uncut box must
    // therefore show both ends of every channel, below 20 and above 235.
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_GT(CountInPreview([channel](const Rgba& p) { return Lit(p) && p[channel] < 20; }), 0);
        EXPECT_GT(CountInPreview([channel](const Rgba& p) { return p[channel] > 235; }), 0);
    }
}

TEST_F(ClipPreviewDrawingTest, EachSideKeepsItsHalfAndCapsTheCut) {
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " side " << side);
            // Rows go in pairs, one pair per axis: axis 2, side 1 is row 5. A fraction of 0.5 cuts
            // through the middle, where that axis's channel is about 127.5.
            Enable(axis * 2 + side, 0.5f);
            ASSERT_TRUE(ClipPlanes[static_cast<size_t>(axis * 2 + side)].enabled);
            // Exactly one plane may be on, or the colours checked below would come from more than
            // one cut.
            ASSERT_EQ(CountEnabledClipPlanes(), 1);
            DrawFrame();
            EXPECT_GT(CountInPreview(Lit), 200);
            // Side 0 keeps the bright half of the axis's channel and side 1 the dark half. The
            // limits 126 and 130 lie just either side of 127.5, which leaves room for rounding.
            if (side == 0)
                EXPECT_EQ(CountInPreview([axis](const Rgba& p) { return Lit(p) && p[axis] < 126; }), 0);
            else
                EXPECT_EQ(CountInPreview([axis](const Rgba& p) { return Lit(p) && p[axis] > 130; }), 0);
            // From the preview's angles the cut faces of side 0 look towards the camera.
            if (side == 0) {
                // Along the cut the axis's channel is constant, so a filled cap shows as many
                // pixels within 2 of 128. An open cut would leave only a thin line of them.
                EXPECT_GT(CountInPreview([axis](const Rgba& p) { return Lit(p) && std::abs(p[axis] - 128) <= 2; }), 50)
                    << "the cap";
            }
            Enable(axis * 2 + side, 0.5f); // off again
            ASSERT_EQ(CountEnabledClipPlanes(), 0);
        }
    }
}

TEST_F(ClipPreviewDrawingTest, DrawingLeavesTheStacksBalancedAndStencilClipsWorking) {
    // One plane is on so that the drawing under test includes a cut and its cap.
    Enable(0, 0.5f);
    GLint attribBefore = 0, modelBefore = 0, projectionBefore = 0;
    // Depths are compared before and after, not with fixed numbers, so the test does not depend on
    // what the window setup has pushed.
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attribBefore);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelBefore);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionBefore);
    DrawFrame();
    GLint attrib = 0, model = 0, projection = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attrib);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &model);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);
    EXPECT_EQ(attrib, attribBefore);
    EXPECT_EQ(model, modelBefore);
    EXPECT_EQ(projection, projectionBefore);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // If either test stayed on, controls drawn after the preview could lose pixels to its leftover
    // depth or stencil values.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));

    // A clipped control drawn next: a red fill larger than its rectangle stays inside it.
    class RedFill : public Control {
      public:
        // The quad runs from -30 to 60 in the control's units, so unclipped it would cover 170 to
        // 260 in the window, against the control's own 200 to 220.
        RedFill() : Control(nullptr, "RedFill", 200, 200, 20, 20) { clip_ = true; }
        void DrawContent() override {
            glColor4ub(255, 0, 0, 255);
            glBegin(GL_QUADS);
            glVertex2i(-30, -30);
            glVertex2i(-30, 60);
            glVertex2i(60, 60);
            glVertex2i(60, -30);
            glEnd();
        }
    } fill;
    fill.Draw();
    // 380 of the 400 pixels are enough, which allows for a row lost at an edge. The second square,
    // from (170, 230), lies inside the unclipped quad but outside the control, so any red there
    // means that clipping failed.
    EXPECT_GT(Count(200, 200, 20, 20, [](const Rgba& p) { return p[0] == 255 && p[1] == 0; }), 380);
    EXPECT_EQ(Count(170, 230, 20, 20, [](const Rgba& p) { return p[0] == 255 && p[1] == 0; }), 0);
}

// Every form is drawn inside the frame's own level (the root control pushes every group): the box
// stays in the preview's rectangle, whole or cut, at the frame that records its list and after.
TEST_F(ClipPreviewDrawingTest, UnderTheFramesLevelTheBoxIsDrawnOnlyInsideThePreview) {
    // The box's colours with some red or green; the form's frame is grey and blue.
    const auto strong = [](const Rgba& p) {
        // Strong means a spread over 80 between the channels, with red or green above 80. A light
        // blue of 204, 204, 255 spreads only 51, and pure blue has no red or green, so neither
        // counts.
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 80 && std::max(p[0], p[1]) > 80;
    };
    // Whole, cut and whole again: the last pass shows that the cut leaves nothing behind once the
    // plane is off.
    for (const int plane : {-1, 0, -1}) {
        SCOPED_TRACE(plane);
        if (plane >= 0)
            Enable(plane, 0.5f);
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            // Stands in for the level the root control holds during a frame, so the preview's own
            // pushes are nested as in the program.
            GL::PushAttrib(GL_ALL_ATTRIB_BITS);
            DrawFrame();
            GL::PopAttrib();
            ClipPreview& p = Preview();
            EXPECT_GT(Count(p.GetScreenLeft(), height_ - p.GetScreenTop(), p.GetWidth(), p.GetHeight(), strong), 200);
            const int inForm = Count(form_->GetScreenLeft(), height_ - form_->GetScreenTop(), form_->GetWidth(),
                                     form_->GetHeight(), strong);
            // Strong pixels of the whole window less those of the form leave the ones that spilled
            // outside it.
            EXPECT_EQ(Count(0, 0, WindowSize, WindowSize, strong) - inForm, 0) << "drawn outside the form";
        }
        if (plane >= 0)
            Enable(plane, 0.5f); // off again
        ASSERT_EQ(CountEnabledClipPlanes(), 0);
    }
}

// The preview takes the atlas view's angles at its update (tested without GL); here the drawing
// follows its angles at the next frame.
TEST_F(ClipPreviewDrawingTest, ANewRotationChangesThePictureAtTheNextFrame) {
    const auto image = [&] {
        ClipPreview& p = Preview();
        std::vector<unsigned char> rgba(static_cast<size_t>(p.GetWidth() * p.GetHeight() * 4));
        // The screen top is already counted from the bottom, so subtracting the height gives GL's
        // lower edge directly, without the flip in Count.
        glReadPixels(p.GetScreenLeft(), p.GetScreenTop() - p.GetHeight(), p.GetWidth(), p.GetHeight(), GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    DrawFrame();
    const auto before = image();
    // The repeat proves that the drawing is stable; without it, the difference checked at the end
    // might not come from the rotation.
    DrawFrame();
    EXPECT_EQ(image(), before) << "the same angles draw the same picture";
    // No atlas view exists in this test, so the update has no angles to take over and the 40
    // degrees added here stay.
    Preview().GetDrawSettings().Rotate3DHorizontalDegrees += 40.0;
    DrawFrame();
    EXPECT_NE(image(), before);
}

} // namespace
