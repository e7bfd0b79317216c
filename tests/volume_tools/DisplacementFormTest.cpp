// The displacement form on sample area 1: the atlas hooks' slot it fills, the centre picked in
// the axial view, picking that stays armed, a hidden form, turning it off, and points that are
// not finite.
#include "PickingFormTestSupport.h"

#include <limits>

#include "TestLog.h"
#include "atlas/AtlasHooks.h"
#include "gui/DisplayState.h"
#include "gui/Label.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"
#include "gui/ToggleButton.h"
#include "tests/atlas/AtlasMouseTestSupport.h"
#include "volume_tools/DisplacementForm.h"

namespace {

using testing_support::TestLog;

class DisplacementFormTest : public PickingFormTest {
  protected:
    void SetUp() override {
        PickingFormTest::SetUp();
        form_ = std::make_unique<DisplacementForm>(nullptr, "DisplacementForm", 100, 100, 400, 100);
    }
    // The form goes before the base fixture is taken down, the reverse of SetUp. Its destruction
    // also empties the displacement slot, so no callback to a dead form is left for the next test.
    void TearDown() override {
        form_.reset();
        PickingFormTest::TearDown();
    }

    void LoadAtSlice() {
        LoadSlice11();
        form_->Show();
    }
    // Asks the hook the way its users would. Either the slot or the state it returns may be empty;
    // both record a failure and give a default state, so the calling test goes on without
    // dereferencing nothing. EXPECT is used because gtest's ASSERT needs a function returning
    // void.
    static DisplacementState Slot() {
        const auto& slot = GetAtlasHooks().displacement;
        EXPECT_TRUE(slot);
        const std::optional<DisplacementState> state = slot ? slot() : std::nullopt;
        EXPECT_TRUE(state.has_value());
        return state.value_or(DisplacementState{});
    }
    std::string PositionText() const { return form_->GetPositionLabel()->GetText(); }

    std::unique_ptr<DisplacementForm> form_;
};

// The centre and sliders are set while the switch is still off, which must not enable anything by
// itself; the click then publishes the values already chosen.
TEST_F(DisplacementFormTest, TheSlotReportsDisabledUntilTheSwitchIsOnThenTheFormsValues) {
    LoadAtSlice();
    EXPECT_FALSE(Slot().enabled);
    form_->SetDisplacementCentre(1.5, 2.5, 3.5);
    form_->GetAmplitudeSlider()->ChooseValue(0.25f);
    form_->GetInfiltrationSlider()->ChooseValue(form_->GetInfiltrationSlider()->GetMaximum());
    EXPECT_FALSE(Slot().enabled);
    Click(form_->GetEnableButton());
    const DisplacementState on = Slot();
    EXPECT_TRUE(on.enabled);
    EXPECT_EQ(on.centre, glm::dvec3(1.5, 2.5, 3.5));
    EXPECT_FLOAT_EQ(on.mass, 0.25f);
    // The slider's maximum arrives in the slot as 0.03125, which is 1/32.
    EXPECT_FLOAT_EQ(on.infiltration, 0.03125f);
    EXPECT_FLOAT_EQ(form_->GetAmplitudeSlider()->GetMaximum(), 1.0f);

    // Turned off: disabled, the centre and values kept for the next time.
    Click(form_->GetEnableButton());
    const DisplacementState off = Slot();
    EXPECT_FALSE(off.enabled);
    EXPECT_EQ(off.centre, glm::dvec3(1.5, 2.5, 3.5));
    EXPECT_EQ(form_->GetCentre(), glm::dvec3(1.5, 2.5, 3.5));
    // The label cuts the fractions off, while the stored centre keeps 1.5, 2.5 and 3.5.
    EXPECT_EQ(PositionText(), "(1, 2, 3)");

    form_.reset();
    EXPECT_FALSE(GetAtlasHooks().displacement) << "the slot empties with the form";
}

// Unlike a pick that is used up by one click, this one lasts as long as the toggle is checked.
// OnUpdate is what restores it after something else has cleared the callback.
TEST_F(DisplacementFormTest, APickShowsTheCutCentreAndPickingStaysArmedWhileSelectIsChecked) {
    LoadAtSlice();
    Click(form_->GetSelectButton());
    EXPECT_EQ(Armed(), &DisplacementForm::OnPickDisplacementCentre);
    EXPECT_EQ(Area().GetPointClickUserData(), form_.get());
    // Called directly with the form as user data, so the coordinates are exact. The label cuts
    // towards zero: -7.5 becomes -7, where rounding down would give -8.
    DisplacementForm::OnPickDisplacementCentre(form_.get(), 12.9, -7.5, 40.0);
    EXPECT_EQ(PositionText(), "(12, -7, 40)");
    EXPECT_EQ(form_->GetCentre(), glm::dvec3(12.9, -7.5, 40.0));

    // Every axial click moves the centre while the toggle is checked.
    for (const double x : {60.0, 90.0}) {
        ClickAxial(x, 70.0);
        EXPECT_EQ(form_->GetCentre(), Area().CursorPoint);
        EXPECT_NEAR(form_->GetCentre().x, x, 0.5);
        EXPECT_EQ(Armed(), &DisplacementForm::OnPickDisplacementCentre);
    }
    // Another tool clearing the pick: the next frame arms it again.
    Area().ClearPointClickCallback();
    form_->OnUpdate();
    EXPECT_EQ(Armed(), &DisplacementForm::OnPickDisplacementCentre);

    Click(form_->GetSelectButton());
    EXPECT_EQ(Armed(), nullptr);
    // With the toggle unchecked the frame update must leave the callback empty; otherwise the
    // re-arming shown above would undo the user's choice.
    form_->OnUpdate();
    EXPECT_EQ(Armed(), nullptr);
    const glm::dvec3 centre = form_->GetCentre();
    // With nothing armed the click goes past the form, so the centre from the last armed click at
    // x = 90 stays.
    ClickAxial(30.0, 30.0);
    EXPECT_EQ(form_->GetCentre(), centre);
}

// The toggle is checked before the form hides and no frame update runs in between, so it is the
// click itself that must find the form hidden. The centre keeps its initial zero and the label
// stays empty.
TEST_F(DisplacementFormTest, APickWhileHiddenStoresNothingAndDisarms) {
    LoadAtSlice();
    Click(form_->GetSelectButton());
    form_->Hide();
    ClickAxial(60.0, 70.0);
    EXPECT_EQ(form_->GetCentre(), glm::dvec3(0.0));
    EXPECT_EQ(PositionText(), "");
    EXPECT_EQ(Armed(), nullptr);
}

TEST_F(DisplacementFormTest, CentresThatAreNotFiniteAreRefusedAndLogged) {
    LoadAtSlice();
    // A finite centre is stored first, so that a refused point can be told from one that resets
    // the centre to zero.
    form_->SetDisplacementCentre(1, 2, 3);
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    // The bad value sits in a different axis each time, so a check that looked at x alone would
    // not pass.
    for (const glm::dvec3& p : {glm::dvec3(NaN, 0, 0), glm::dvec3(0, -Infinity, 0), glm::dvec3(0, 0, Infinity)}) {
        TestLog log;
        form_->SetDisplacementCentre(p.x, p.y, p.z);
        EXPECT_NE(log.Text().find("Displacement Tool: refused a point that is not finite"), std::string::npos);
        EXPECT_EQ(form_->GetCentre(), glm::dvec3(1, 2, 3));
        EXPECT_EQ(PositionText(), "(1, 2, 3)");
    }
}

// No slice is loaded here, so there is no area to arm a pick on. The centre belongs to the form
// itself and can still be set and shown.
TEST_F(DisplacementFormTest, WithoutABodyAreaSelectArmsNothing) {
    form_->Show();
    Click(form_->GetSelectButton());
    form_->OnUpdate();
    form_->SetDisplacementCentre(4, 5, 6);
    EXPECT_EQ(PositionText(), "(4, 5, 6)");
    // The close box hides the form.
    form_->EventOccured(form_->GetCloseBox());
    EXPECT_TRUE(form_->IsHidden());
}

} // namespace
