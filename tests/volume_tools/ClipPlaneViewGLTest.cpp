// The atlas 3-D view's ray-cast scan with the clip-plane form open beside it (Xvfb and Mesa):
// each frame draws the view and then the form's preview inside the frame's own attribute level,
// as the program's root does.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gui/AttribStack.h"
#include "gui/CheckBox.h"
#include "gui/Projection.h"
#include "gui/Slider.h"
#include "render/ClipPlanes.h"
#include "tests/atlas/AtlasViewGLTestSupport.h"
#include "tests/gui/TestRoot.h"
#include "volume_tools/ClipPlaneForm.h"
#include "volume_tools/ClipPlaneSetting.h"
#include "volume_tools/ClipPlaneSettings.h"
#include "volume_tools/ClipPreview.h"

namespace {

using atlas_view_gl::AtlasView3DGLTest;
using atlas_view_gl::Size;

// Lit pixels of the window outside the form, one flag per pixel (GL rows, bottom up).
using LitMask = std::vector<bool>;

class ClipPlaneViewGLTest : public AtlasView3DGLTest {
  protected:
    void SetUp() override {
        AtlasView3DGLTest::SetUp();
        ResetPlanes();
        shaders_ = ShadersEnabled;
        ShadersEnabled = true;
        VolumeRenderingEnabled = true;
        TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
        // The GUI canvas equal to the view; the form (larger than the view) at its right edge, a
        // strip of its preview inside the window.
        guiSize_ = GuiSize;
        GuiSize = PixelSize{Size, Size};
        form_ = std::make_unique<ClipPlaneForm>(nullptr, "ClipPlaneForm", 0, Size - 90, 400, 100);
        form_->Show();
    }
    void TearDown() override {
        form_.reset();
        GuiSize = guiSize_;
        TextFont.reset();
        ShadersEnabled = shaders_;
        ResetPlanes();
        AtlasView3DGLTest::TearDown();
    }
    static void ResetPlanes() {
        for (ClipPlaneRecord& record : ClipPlanes)
            record = ClipPlaneRecord{};
    }

    // One frame: the 3-D view, then the form over it, both inside the frame's level.
    void DrawFrame() {
        GL::PushAttrib(GL_ALL_ATTRIB_BITS);
        Draw3DFrame();
        SetGuiOrthoProjection();
        glLoadIdentity();
        form_->Update();
        form_->Draw();
        GL::PopAttrib();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // Clicks the row's box (checks or unchecks it) with its slider at the fraction.
    void Toggle(int row, float fraction) {
        ClipPlaneSetting& setting = *form_->GetSettings()->GetRows()[static_cast<size_t>(row)];
        setting.GetFractionSlider()->MoveTo(fraction);
        ClickInside(setting.GetEnabledBox());
    }
    LitMask ReadLit() {
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const int left = form_->GetScreenLeft(), right = form_->GetScreenRight();
        const int bottom = form_->GetScreenBottom(), top = form_->GetScreenTop();
        LitMask lit(size_t(Size) * Size, false);
        previewBox_ = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const size_t i = size_t(y * Size + x);
                const bool inForm = x >= left && x < right && y >= bottom && y < top;
                const unsigned char* p = &pixels[i * 4];
                lit[i] = !inForm && p[0] + p[1] + p[2] > 8;
                // The preview's colour box: some red or green, unlike the form's grey and blue.
                const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
                previewBox_ += inForm && spread > 80 && std::max(p[0], p[1]) > 80 ? 1 : 0;
            }
        return lit;
    }
    // Pixels lit in a and, when given, not lit in without.
    static int Count(const LitMask& a, const LitMask& without = {}) {
        int count = 0;
        for (size_t i = 0; i < a.size(); ++i)
            count += a[i] && (without.empty() || !without[i]) ? 1 : 0;
        return count;
    }

    std::unique_ptr<ClipPlaneForm> form_;
    bool shaders_ = false;
    PixelSize guiSize_{};
    // Pixels of the preview's box in the window at the last read.
    int previewBox_ = 0;
};

// The first row (x axis, keeps x >= the fraction of the scan's box) at one half: the view shows
// the half of the scan a scan of that half alone shows; unchecked, the next frame shows the whole
// scan again, the cut half lit as before.
TEST_F(ClipPlaneViewGLTest, UncheckingThePlaneDrawsTheWholeScanAgainAtTheNextFrame) {
    // The kept half alone: where the cut scan may be drawn.
    LoadScene(true, [](int x, int, int) { return x >= 8 ? 0.6f : 0.0f; });
    ShowEveryStructure(false);
    DrawFrame();
    const LitMask half = ReadLit();

    LoadScene(true);
    ShowEveryStructure(false);
    DrawFrame();
    const LitMask whole = ReadLit();
    ASSERT_GT(Count(whole), 2000) << "the scan shows beside the form";
    ASSERT_GT(previewBox_, 200) << "the preview draws its box";
    ASSERT_GT(Count(whole, half), 500) << "the other half shows apart from the kept one";

    Toggle(0, 0.5f);
    ASSERT_TRUE(ClipPlanes[0].enabled);
    ASSERT_EQ(CountEnabledClipPlanes(), 1);
    DrawFrame();
    const LitMask cut = ReadLit();
    EXPECT_LT(Count(cut), Count(whole) - 500) << "the plane cuts the scan";
    EXPECT_GT(Count(cut), Count(half) * 9 / 10) << "the kept half stays";
    EXPECT_LT(Count(cut, half), Count(half) / 50 + 20) << "nothing beyond the plane";

    Toggle(0, 0.5f);
    ASSERT_EQ(CountEnabledClipPlanes(), 0);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        DrawFrame();
        const LitMask again = ReadLit();
        EXPECT_NEAR(Count(again), Count(whole), Count(whole) / 100 + 20) << "lit as before the plane";
        EXPECT_GT(Count(again, cut), Count(whole, cut) * 95 / 100) << "the cut half is lit again";
        EXPECT_LT(Count(whole, again), Count(whole) / 100 + 20);
    }
}

} // namespace
