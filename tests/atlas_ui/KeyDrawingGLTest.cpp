// The orientation keys drawn on the sample atlas in a hidden window and read back: each cut
// stays inside its control, the handles appear only in align mode, the 3-D key keeps to its
// viewport and leaves the GUI projection behind it, and "Wire" rebuilds the cached cut.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "atlas/AtlasSwitches.h"
#include "atlas_ui/KeyControl3D.h"
#include "atlas_ui/KeyControlAxial.h"
#include "atlas_ui/KeyControlCoronal.h"
#include "atlas_ui/KeyControlSagittal.h"
#include "atlas_ui/OpacityForm.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/Projection.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "render/DrawSettings.h"
#include "tests/atlas_ui/AtlasFormGLTestSupport.h"

namespace {

constexpr KeyRect Place{100, 150, 200, 200};

using atlas_form_gl::Size;

class KeyDrawingGLTest : public atlas_form_gl::AtlasFormGLTest {
  protected:
    DrawSettings& Settings() const { return *view_->GetDrawSettings(); }

    static std::pair<int, int> LitInsideOutside(const KeyRect& r) {
        return AtlasFormGLTest::LitInsideOutside({r.left, r.top, r.width, r.height});
    }
    static std::vector<unsigned char> Block(const KeyRect& r) {
        std::vector<unsigned char> pixels(size_t(r.width) * r.height * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(r.left, Size - r.top - r.height, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

TEST_F(KeyDrawingGLTest, EachCutDrawsInsideItsControlOnly) {
    KeyControlAxial axial(nullptr, "KeyAxial", Place.top, Place.left, Place.width, Place.height);
    KeyControlSagittal sagittal(nullptr, "KeySagittal", Place.top, Place.left, Place.width, Place.height);
    KeyControlCoronal coronal(nullptr, "KeyCoronal", Place.top, Place.left, Place.width, Place.height);
    for (Control* key : std::initializer_list<Control*>{&axial, &sagittal, &coronal}) {
        SCOPED_TRACE(key->GetName());
        StartFrame();
        key->Update();
        key->Draw();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        const auto [inside, outside] = LitInsideOutside(Place);
        EXPECT_GT(inside, 400);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(KeyDrawingGLTest, HandlesShowOnlyInAlignMode) {
    KeyControlAxial axial(nullptr, "KeyAxial", Place.top, Place.left, Place.width, Place.height);
    const KeyRect rotate{Place.top, Place.left + Place.width - 32, 32, 32};
    std::vector<std::vector<unsigned char>> seen;
    for (bool align : {false, true, false}) {
        Settings().AlignMode = align;
        StartFrame();
        axial.Update();
        axial.Draw();
        seen.push_back(Block(rotate));
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[0], seen[2]);
}

TEST_F(KeyDrawingGLTest, ThreeDKeyDrawsInItsViewportAndRestoresTheGuiProjection) {
    KeyControl3D key(nullptr, "Key3D", Place.top, Place.left, Place.width, Place.height);
    Settings().Enabled3D = true;
    VolumeRenderingEnabled = true;
    StartFrame();
    key.Update();
    EXPECT_FALSE(VolumeRenderingEnabled);
    key.Draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const auto [inside, outside] = LitInsideOutside(Place);
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    // A probe drawn after the key lands where the GUI projection puts it.
    glColor4ub(255, 0, 0, 255);
    glBegin(GL_QUADS);
    glVertex2i(10, 10);
    glVertex2i(10, 30);
    glVertex2i(30, 30);
    glVertex2i(30, 10);
    glEnd();
    unsigned char rgba[4] = {};
    glReadPixels(20, Size - 1 - 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 255);
    glReadPixels(40, Size - 1 - 40, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 0);
}

TEST_F(KeyDrawingGLTest, WireRebuildsTheSagittalCutWhereTheSwitchAloneDoesNot) {
    TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
    Form keyAlign(nullptr, "KeyAlignForm", 0, 0, 100, 100, true);
    SetToolForm("KeyAlignForm", &keyAlign);
    KeyControlSagittal sagittal(nullptr, "KeySagittal", Place.top, Place.left, Place.width, Place.height);
    {
        OpacityForm form(nullptr, "OpacityForm", 400, 0, 400, 100);
        form.Show();
        form.Update();
        StartFrame();
        sagittal.Update();
        sagittal.Draw();
        const int32_t built = Area().sagittalCut.rebuilds;
        Settings().DrawWireframe = !Settings().DrawWireframe;
        StartFrame();
        sagittal.Draw();
        EXPECT_EQ(Area().sagittalCut.rebuilds, built);
        auto* wire = dynamic_cast<PictureToggleButton*>(form.FindOwnControl("ButtonWireframe"));
        ASSERT_NE(wire, nullptr);
        wire->PerformClick();
        StartFrame();
        sagittal.Draw();
        EXPECT_EQ(Area().sagittalCut.rebuilds, built + 1);
    }
    SetToolForm("KeyAlignForm", nullptr);
    TextFont.reset();
}

} // namespace
