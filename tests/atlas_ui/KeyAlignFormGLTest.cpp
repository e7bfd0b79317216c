// The atlas view behind the alignment form, drawn on the sample atlas with its scan in a hidden
// window and read back: showing the form blanks the view, closing it draws the view as before.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "atlas_ui/KeyAlignForm.h"
#include "foundation/TaskQueue.h"
#include "gui/Font.h"
#include "gui/PictureButton.h"
#include "gui/ToolWindows.h"
#include "render/BasicVolumeTexture.h"
#include "render/DrawSettings.h"
#include "render/VolumeTexture.h"
#include "tests/atlas_ui/AtlasFormGLTestSupport.h"

namespace {

using atlas_form_gl::Size;

class KeyAlignFormGLTest : public atlas_form_gl::AtlasFormGLTest {
  protected:
    void SetUp() override {
        AtlasFormGLTest::SetUp();
        // The slice letters, the sample scan under them and the 3-D view's cursor outlines.
        TextFont = std::make_shared<Font>();
        ASSERT_TRUE(TextFont->Load(10, "Arial", 8, 2));
        NoBodyAreaTexture = false;
        view_->LoadScene(1);
        view_->OnUpdate();
        ASSERT_NE(view_->GetVolume(), nullptr);
        view_->OnUpdate();
        ASSERT_TRUE(view_->GetVolume()->GetVolumes().front()->textureReady);
        Area().GoToSlice(36);
        Settings().DrawOutlines = true;
        // Closing the form hides every structure: the frames compare with none shown.
        Area().ShowAllStructures(false, false);
        form_ = std::make_unique<KeyAlignForm>(nullptr, "KeyAlignForm", 0, 0, 700, 700);
        SetToolForm("KeyAlignForm", form_.get());
    }
    void TearDown() override {
        MainTaskQueue().RunAll();
        SetToolForm("KeyAlignForm", nullptr);
        form_.reset();
        TextFont.reset();
        AtlasFormGLTest::TearDown();
    }
    DrawSettings& Settings() const { return *view_->GetDrawSettings(); }

    // The atlas view alone, as the root document draws it behind the forms: the deferred tasks
    // first.
    std::vector<unsigned char> DrawView() {
        MainTaskQueue().RunAll();
        view_->OnUpdate();
        StartFrame();
        view_->DrawContent();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static int Lit(const std::vector<unsigned char>& pixels) {
        int lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0 ? 1 : 0;
        return lit;
    }

    std::unique_ptr<KeyAlignForm> form_;
};

TEST_F(KeyAlignFormGLTest, ClosingTheFormDrawsTheViewAsBeforeItWasShown) {
    struct Case {
        const char* name;
        bool enabled2D, enabled3D;
        // The RT import shows the form from its worker.
        bool shownFromWorker;
    };
    const Case cases[] = {
        {"slice view", true, false, false},
        {"slice and 3-D views", true, true, false},
        {"3-D view alone", false, true, false},
        {"slice view, shown by the RT import", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().Enabled2D = c.enabled2D;
        Settings().Enabled3D = c.enabled3D;
        const std::vector<unsigned char> before = DrawView();
        ASSERT_GT(Lit(before), 500);
        if (c.shownFromWorker)
            std::thread([this] { form_->Show(); }).join();
        else
            form_->Show();
        ASSERT_FALSE(form_->IsHidden());
        EXPECT_EQ(Lit(DrawView()), 0) << "the views are off while the form is shown";
        form_->EventOccured(form_->GetCloseBox());
        ASSERT_TRUE(form_->IsHidden());
        const std::vector<unsigned char> after = DrawView();
        EXPECT_EQ(Lit(after), Lit(before));
        EXPECT_TRUE(after == before) << "the view draws as before the form was shown";
        EXPECT_EQ(Settings().Enabled2D, c.enabled2D);
        EXPECT_EQ(Settings().Enabled3D, c.enabled3D);
    }
}

} // namespace
