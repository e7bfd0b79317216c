// The 3-D view form on the sample atlas's area 1 in a hidden window, read back: the view is
// drawn inside the control only (also with a height of 0), and the atlas view draws no 3-D
// view of its own while the form is shown.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "atlas/AtlasSwitches.h"
#include "atlas/BodyArea.h"
#include "atlas_ui/BodyAreaTextureForm.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/Projection.h"
#include "gui/ToolWindows.h"
#include "render/DrawSettings.h"
#include "tests/atlas/AtlasGLWindow.h"
#include "tests/atlas/BodyAreaTestSupport.h"

namespace {

constexpr int Size = 512;

class BodyAreaTextureFormGLTest : public AtlasViewTest {
  protected:
    static void SetUpTestSuite() {
        const atlas_gl::WindowState state = atlas_gl::OpenWindow("3D View GL Test", Size);
        windowOpen_ = state.open;
        shadersBuilt_ = state.shadersBuilt;
    }
    static void TearDownTestSuite() {
        atlas_gl::ReleaseFrameObjects();
        atlas_gl::CloseWindow();
    }
    void SetUp() override {
        AtlasViewTest::SetUp();
        ASSERT_TRUE(windowOpen_);
        ASSERT_TRUE(shadersBuilt_);
        atlas_gl::ResetFrameState(Size);
        GuiSize = PixelSize{Size, Size};
        ViewportSize = GuiSize;
        GetAtlasHooks().hoverText = [](const std::string&) {};
        UseSampleAtlas();
        view_->LoadScene(1);
        view_->OnUpdate();
        ASSERT_NE(view_->GetBodyArea(), nullptr);
        Area().ShowAllStructures(true, true);
        view_->OnUpdate();
        form_ = std::make_unique<BodyAreaTextureForm>(nullptr, "BodyAreaTextureForm", 100, 150, 220, 220);
        SetToolForm("BodyAreaTextureForm", form_.get());
    }
    void TearDown() override {
        SetToolForm("BodyAreaTextureForm", nullptr);
        form_.reset();
        VolumeRenderingEnabled = false;
        AtlasViewTest::TearDown();
        RunDrawPassTasks(true);
    }
    static void StartFrame() {
        glViewport(0, 0, Size, Size);
        SetGuiOrthoProjection();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    struct Rect {
        int left, top, width, height;
    };
    static std::pair<int, int> LitInsideOutside(const Rect& r) {
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int inside = 0, outside = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const unsigned char* p = &pixels[(size_t(Size - 1 - y) * Size + x) * 4];
                if (p[0] + p[1] + p[2] == 0)
                    continue;
                const bool in = x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
                (in ? inside : outside) += 1;
            }
        return {inside, outside};
    }
    DrawSettings& Settings() const { return *view_->GetDrawSettings(); }

    std::unique_ptr<BodyAreaTextureForm> form_;
    static inline bool windowOpen_ = false;
    static inline bool shadersBuilt_ = false;
};

TEST_F(BodyAreaTextureFormGLTest, TheModelsAreDrawnInsideTheControlOnly) {
    // The control on its own, so that the form's frame does not count as outside.
    BodyAreaTextureControl control(nullptr, "TextureControl", 100, 150, 220, 200);
    Settings().Enabled3D = true;
    VolumeRenderingEnabled = true;
    StartFrame();
    control.Update();
    EXPECT_FALSE(VolumeRenderingEnabled);
    control.Draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const auto [inside, outside] = LitInsideOutside(Rect{150, 100, 220, 200});
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);

    // A height of 0 draws with the aspect width / 1: only its border lines, around its row.
    control.SetHeight(0);
    StartFrame();
    control.Draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(LitInsideOutside(Rect{149, 99, 222, 3}).second, 0);
}

TEST_F(BodyAreaTextureFormGLTest, TheAtlasViewDrawsNoThreeDViewWhileTheFormIsShown) {
    Settings().Enabled3D = true;
    Settings().Enabled2D = false;
    auto litAfterAtlasDraw = [&] {
        StartFrame();
        Area().Draw();
        const auto [inside, outside] = LitInsideOutside(Rect{0, 0, 0, 0});
        return inside + outside;
    };
    form_->Hide();
    EXPECT_GT(litAfterAtlasDraw(), 100) << "the 3-D view in the atlas view";
    form_->Show();
    EXPECT_EQ(litAfterAtlasDraw(), 0) << "the form's own drawing replaces it";
}

} // namespace
