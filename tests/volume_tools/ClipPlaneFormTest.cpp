/*
 * Drives the clip-plane form without drawing it and checks what its controls do to the global
 * ClipPlanes records. Clicks and slider moves go to a row, the row writes its record's plane
 * equation and enabled flag, and the tests read the record back. The preview is checked against
 * the atlas view's rotation in both directions. Because ClipPlanes and ShadersEnabled are globals,
 * the fixture resets or restores them around each test. Layout and visibility change in OnUpdate,
 * which the tests call by hand where a frame would.
 */
#include "VolumeToolFormTestSupport.h"

#include <GL/glew.h>

#include "gui/CheckBox.h"
#include "gui/Slider.h"
#include "render/ClipPlanes.h"
#include "render/Shader.h"
#include "volume_tools/ClipPlaneForm.h"
#include "volume_tools/ClipPlaneSetting.h"
#include "volume_tools/ClipPlaneSettings.h"
#include "volume_tools/ClipPreview.h"

namespace {

class ClipPlaneFormTest : public VolumeToolFormTest {
  protected:
    void SetUp() override {
        VolumeToolFormTest::SetUp();
        shaders_ = ShadersEnabled;
        ResetPlanes();
        form_ = std::make_unique<ClipPlaneForm>(nullptr, "ClipPlaneForm", 100, 10, 500, 100);
    }
    // Undoes SetUp in reverse: the form goes first, because its rows point at the records that are
    // reset next.
    void TearDown() override {
        form_.reset();
        ResetPlanes();
        ShadersEnabled = shaders_;
        VolumeToolFormTest::TearDown();
    }
    // Assigns default records in place, so the addresses the rows hold stay the same.
    static void ResetPlanes() {
        for (ClipPlaneRecord& record : ClipPlanes)
            record = ClipPlaneRecord{};
    }
    // Takes an index from 0 to 5; nothing checks it against the number of rows.
    ClipPlaneSetting& Row(int i) const { return *form_->GetSettings()->GetRows()[static_cast<size_t>(i)]; }
    static void Click(Control* control) { ClickInside(control); }

    std::unique_ptr<ClipPlaneForm> form_;
    bool shaders_ = false;
};

TEST_F(ClipPlaneFormTest, PopulateMakesSixRowsOnePerPlaneStackedToThePanelsHeight) {
    ClipPlaneSettings* panel = form_->GetSettings();
    ASSERT_EQ(panel->GetRows().size(), 6u);
    int32_t sum = 0;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ClipPlaneSetting& row = Row(i);
        EXPECT_EQ(row.GetName(), "Setting");
        // OpenGL numbers its clip planes consecutively, so row i owns the constant i above the
        // first.
        EXPECT_EQ(row.GetGLPlane(), GL_CLIP_PLANE0 + i);
        EXPECT_EQ(row.GetRecord(), &ClipPlanes[static_cast<size_t>(i)]);
        // Rows come in pairs per axis, with the side alternating: row 3 has axis 3 / 2 = 1 and
        // side 3 % 2 = 1, the second side of y.
        EXPECT_EQ(row.GetAxis(), i / 2);
        EXPECT_EQ(row.GetSide(), i % 2);
        // A row starts where the heights of the rows above it end, so the stack has neither gaps
        // nor overlaps.
        EXPECT_EQ(row.GetTop(), sum);
        EXPECT_EQ(row.GetEnabledBox()->GetParent(), &row);
        EXPECT_EQ(row.GetFractionSlider()->GetParent(), &row);
        EXPECT_EQ(row.GetFractionSlider()->GetName(), "Fraction");
        sum += row.GetHeight();
    }
    EXPECT_EQ(panel->GetHeight(), sum);
    EXPECT_EQ(form_->GetPreview()->GetHeight(), sum) << "the preview is square beside the panel";
    EXPECT_EQ(form_->GetPreview()->GetWidth(), sum);
    EXPECT_DOUBLE_EQ(form_->GetPreview()->GetDrawSettings().TranslateZ3D, 1.5);
}

TEST_F(ClipPlaneFormTest, CheckingASecondRowSwitchesTheFirstOffAtOnce) {
    Click(Row(0).GetEnabledBox());
    EXPECT_TRUE(ClipPlanes[0].enabled);
    EXPECT_EQ(ClipPlanes[0].glPlane, GL_CLIP_PLANE0);
    // OpenGL keeps points where ax + by + cz + d >= 0, so this plane keeps x >= 0.5. The slider
    // has not been moved, which makes one half the starting fraction.
    EXPECT_EQ(ClipPlanes[0].plane, (std::array<double, 4>{1, 0, 0, -0.5}));
    Click(Row(3).GetEnabledBox());
    // Read straight after the click with no update in between, so the switch may not wait for the
    // next frame.
    EXPECT_FALSE(ClipPlanes[0].enabled);
    EXPECT_FALSE(Row(0).GetEnabledBox()->IsChecked());
    EXPECT_TRUE(ClipPlanes[3].enabled);
    EXPECT_EQ(CountEnabledClipPlanes(), 1);
    // The second side negates the normal and the offset: -y + 0.5 >= 0 keeps y <= 0.5.
    EXPECT_EQ(ClipPlanes[3].plane, (std::array<double, 4>{0, -1, 0, 0.5}));
    Click(Row(3).GetEnabledBox());
    EXPECT_EQ(CountEnabledClipPlanes(), 0) << "unchecking removes the cut";
}

TEST_F(ClipPlaneFormTest, TheFractionSliderShowsOnlyWhileItsBoxIsChecked) {
    form_->GetSettings()->OnUpdate();
    Row(4).OnUpdate();
    EXPECT_TRUE(Row(4).GetFractionSlider()->IsHidden());
    Click(Row(4).GetEnabledBox());
    // The click alone does not settle the slider's visibility or position here; the row's update
    // comes before they are read.
    Row(4).OnUpdate();
    Slider* slider = Row(4).GetFractionSlider();
    EXPECT_FALSE(slider->IsHidden());
    EXPECT_GT(slider->GetLeft(), Row(4).GetEnabledBox()->GetLeft() + Row(4).GetEnabledBox()->GetWidth());
    EXPECT_EQ(slider->GetLeft() + slider->GetWidth(), Row(4).GetWidth()) << "stretches to the row's right edge";
    slider->MoveTo(0.25f);
    // The test passes the slider to the row's handler itself. Row 4 is the first side of z, so a
    // fraction of 0.25 gives z - 0.25 >= 0.
    Row(4).EventOccured(slider);
    EXPECT_EQ(ClipPlanes[4].plane, (std::array<double, 4>{0, 0, 1, -0.25}));
    EXPECT_TRUE(ClipPlanes[4].enabled);
    Click(Row(4).GetEnabledBox());
    Row(4).OnUpdate();
    EXPECT_TRUE(slider->IsHidden());
}

TEST_F(ClipPlaneFormTest, PreviewFollowsTheAtlasRotationAndTheFormHidesWithoutShaders) {
    LoadArea();
    // A reference to the view's own settings, so the writes below reach the view and the drag's
    // effect can be read back through it.
    DrawSettings& atlas = *view_->GetDrawSettings();
    atlas.Rotate3DHorizontalDegrees = 75.0;
    atlas.Rotate3DVerticalDegrees = -20.0;
    atlas.Enabled3D = true;
    form_->GetPreview()->OnUpdate();
    EXPECT_DOUBLE_EQ(form_->GetPreview()->GetDrawSettings().Rotate3DHorizontalDegrees, 75.0);
    EXPECT_DOUBLE_EQ(form_->GetPreview()->GetDrawSettings().Rotate3DVerticalDegrees, -20.0);
    EXPECT_TRUE(form_->GetPreview()->GetDrawSettings().Enabled3D);

    // A drag on the preview turns the atlas 3-D view, and the preview takes the new angle.
    const double before = atlas.Rotate3DHorizontalDegrees;
    MouseEventArgs drag;
    // The drag starts 20 pixels inside the preview's corner and moves 25 sideways.
    drag.x = form_->GetPreview()->GetLeft() + 20;
    drag.y = form_->GetPreview()->GetTop() + 20;
    drag.dx = 25;
    drag.left = true;
    drag.kind = MouseLeftDrag;
    form_->GetPreview()->OnLeftDrag(drag);
    // Only a change is required, so the degrees turned per pixel may be tuned freely.
    EXPECT_NE(atlas.Rotate3DHorizontalDegrees, before);
    EXPECT_DOUBLE_EQ(form_->GetPreview()->GetDrawSettings().Rotate3DHorizontalDegrees,
                     atlas.Rotate3DHorizontalDegrees);

    // Shown first, so that the hidden state at the end can only come from the update without
    // shaders.
    form_->Show();
    ShadersEnabled = true;
    form_->OnUpdate();
    EXPECT_FALSE(form_->IsHidden());
    ShadersEnabled = false;
    form_->OnUpdate();
    EXPECT_TRUE(form_->IsHidden());
}

} // namespace
