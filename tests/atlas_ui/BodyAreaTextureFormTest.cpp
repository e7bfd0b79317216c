// The 3-D view form on the sample atlas's area 1 without GL: the wheel on the viewing
// distance, the update that centres the view, and the atlas view's right drag.
#include "atlas_ui/BodyAreaTextureForm.h"
#include "KeyTestSupport.h"
#include "render/Camera.h"

namespace {

// Hands mouse events and updates straight to the form's texture control and reads the effect in
// the draw settings and the camera of the atlas view. The form is made after LoadArea(), so the
// area is there before the control works on it. Both share one set of settings, so a test sets
// starting values, sends an event and compares.
class BodyAreaTextureFormTest : public KeyTest {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        LoadArea();
        form_ = std::make_unique<BodyAreaTextureForm>(nullptr, "BodyAreaTextureForm", 0, 0, 512, 512);
        form_->Show();
    }
    void TearDown() override {
        form_.reset();
        KeyTest::TearDown();
    }
    // The point is taken from the control's own position, ten pixels in from its top left corner,
    // so it stays inside if the form's layout changes.
    MouseEventArgs Inside(double wheel) const {
        BodyAreaTextureControl& control = *form_->TextureControl();
        MouseEventArgs event = EventAt(control.GetLeft() + 10, control.GetTop() + 10);
        event.wheel = wheel;
        return event;
    }
    std::unique_ptr<BodyAreaTextureForm> form_;
};

TEST_F(BodyAreaTextureFormTest, TheWheelStepsTheDistanceFiveTimesWithoutShiftWithinTheLimits) {
    DrawSettings& s = Settings();
    struct Case {
        float start;
        double wheel;
        bool shift;
        bool enabled2D;
        float expected;
    };
    // Starting halfway leaves equal room in both directions, so the small steps are not cut off by
    // a limit.
    const float mid = (s.MinTranslateZ3D + s.MaxTranslateZ3D) / 2;
    const Case cases[] = {
        {mid, 0.1, false, true, mid + 0.5f},        {mid, 0.1, true, true, mid + 0.1f},
        {mid, -0.1, false, true, mid - 0.5f},       {mid, 1e7, false, true, s.MaxTranslateZ3D},
        {mid, -1e7, true, true, s.MinTranslateZ3D}, {mid, 0.1, false, false, mid},
    };
    // A wheel of 0.1 moves 5 * 0.1 = 0.5, or 0.1 with Shift; 1e7 stops at the limit. With
    // Enabled2D off the distance stays, yet the event still counts as handled.
    for (const Case& c : cases) {
        s.TranslateZ3D = c.start;
        s.Enabled2D = c.enabled2D;
        // Index 16 is the Shift key and 0x80 the bit for a key held down.
        KeyState[16] = c.shift ? 0x80 : 0;
        MouseEventArgs event = Inside(c.wheel);
        form_->TextureControl()->OnMouseWheel(event);
        EXPECT_NEAR(s.TranslateZ3D, c.expected, 1e-5) << c.wheel << " shift " << c.shift;
        EXPECT_TRUE(event.handled);
    }
    MouseEventArgs outside = EventAt(-50, -50);
    outside.wheel = 1;
    s.Enabled2D = true;
    s.TranslateZ3D = mid;
    form_->TextureControl()->OnMouseWheel(outside);
    EXPECT_EQ(s.TranslateZ3D, mid);
    // Left unhandled, the event remains free for another control.
    EXPECT_FALSE(outside.handled);
}

TEST_F(BodyAreaTextureFormTest, ShowingItCentresTheViewLeavesFreeModeAndStopsVolumeRendering) {
    DrawSettings& s = Settings();
    // The values start away from zero, so the update has something to centre.
    s.TranslateX3D = 12;
    s.TranslateY3D = -3;
    view_->GetCamera()->useStoredMatrices = true;
    VolumeRenderingEnabled = true;
    form_->TextureControl()->OnUpdate();
    EXPECT_EQ(s.TranslateX3D, 0.0);
    EXPECT_EQ(s.TranslateY3D, 0.0);
    EXPECT_FALSE(view_->GetCamera()->useStoredMatrices);
    EXPECT_FALSE(VolumeRenderingEnabled);
    EXPECT_EQ(form_->GetText(), "3D View");
    EXPECT_TRUE(form_->IsResizableLeft() && form_->IsResizableRight() && form_->IsResizableTop() &&
                form_->IsResizableBottom());
    EXPECT_EQ(form_->TextureControl()->GetFixedWidth(), 256);
}

TEST_F(BodyAreaTextureFormTest, ARightDragTurnsTheViewAsTheAtlasViewDoes) {
    DrawSettings& s = Settings();
    s.Enabled3D = true;
    const double before = s.Rotate3DHorizontalDegrees;
    MouseEventArgs drag = Drag(40, 0);
    drag.left = false;
    drag.right = true;
    drag.kind = MouseRightDrag;
    form_->TextureControl()->OnRightDrag(drag);
    EXPECT_NE(s.Rotate3DHorizontalDegrees, before);
}

} // namespace
