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
#include "tests/atlas_ui/AtlasFormGLTestSupport.h"

namespace {


using atlas_form_gl::Rect;
using atlas_form_gl::Size;

class BodyAreaTextureFormGLTest : public atlas_form_gl::AtlasFormGLTest {
  protected:
    void SetUp() override {
        AtlasFormGLTest::SetUp();
        if (HasFatalFailure())
            return;
        form_ = std::make_unique<BodyAreaTextureForm>(nullptr, "BodyAreaTextureForm", 100, 150, 220, 220);
        SetToolForm("BodyAreaTextureForm", form_.get());
    }
    void TearDown() override {
        SetToolForm("BodyAreaTextureForm", nullptr);
        form_.reset();
        AtlasFormGLTest::TearDown();
    }
    DrawSettings& Settings() const { return *view_->GetDrawSettings(); }

    std::unique_ptr<BodyAreaTextureForm> form_;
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
