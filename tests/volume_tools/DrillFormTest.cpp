// The drill form on sample area 1 with the body area's real drill: picking both points in the
// axial view, the labels, the markers and the probe, "New", the report, points that are not
// finite, a hidden form and no body area.
#include "PickingFormTestSupport.h"

#include <cmath>
#include <limits>

#include "TestLog.h"
#include "atlas/Drill.h"
#include "atlas_ui/DiagnosticForm.h"
#include "atlas_ui/DiagnosticText.h"
#include "foundation/StringHelpers.h"
#include "gui/DisplayState.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"
#include "gui/ToggleButton.h"
#include "navigation/VectorText.h"
#include "tests/atlas/AtlasMouseTestSupport.h"
#include "volume_tools/DrillForm.h"

namespace {

using testing_support::TestLog;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

class DrillFormTest : public PickingFormTest {
  protected:
    // The report form is registered under its name because the drill form reaches it through the
    // tool form registry, not through a pointer handed to it.
    void SetUp() override {
        PickingFormTest::SetUp();
        report_ = std::make_unique<DiagnosticForm>(nullptr, "DiagnosticForm", 10, 10, 500, 400);
        SetToolForm("DiagnosticForm", report_.get());
        form_ = std::make_unique<DrillForm>(nullptr, "DrillForm", 100, 100, 100, 100);
    }
    // The registry holds a plain pointer, so the entry is cleared before the report form is
    // destroyed. The diagnostic texts that some tests load are global and are reset too, so that
    // no test depends on an earlier one.
    void TearDown() override {
        form_.reset();
        SetToolForm("DiagnosticForm", nullptr);
        report_.reset();
        ResetDiagnosticInfoForTesting();
        PickingFormTest::TearDown();
    }

    // Sample area 1 at slice 11 with the view matrices current, and the form shown.
    void LoadAtSlice() {
        LoadSlice11();
        form_->Show();
    }
    // Turns body coordinates into scene coordinates. The fourth component is 1 so that the
    // translation in the transform applies as well.
    glm::dvec3 Scene(double x, double y, double z) const {
        return glm::dvec3(Area().bodyTransform * glm::dvec4(x, y, z, 1.0));
    }
    // Copies the list under the area's lock. The shared pointers in the copy keep the objects
    // alive after the lock is released, so a test can inspect them at leisure.
    std::vector<std::shared_ptr<RenderObject>> DrillObjects() const {
        ScopedLock lock(Area().lock);
        return Area().drillObjects;
    }
    // Exactly one object is required, so a marker left behind beside the probe counts as a
    // failure.
    bool HasProbe() const {
        const auto objects = DrillObjects();
        return objects.size() == 1 && dynamic_cast<Probe*>(objects[0].get()) != nullptr;
    }
    std::string OriginText() const { return form_->GetOriginPositionLabel()->GetText(); }
    std::string DestinationText() const { return form_->GetDestinationPositionLabel()->GetText(); }
    bool ReportHas(int32_t id) const {
        for (const ReportEntry& entry : report_->GetReportView()->GetEntries())
            if (entry.id == id)
                return true;
        return false;
    }

    std::unique_ptr<DiagnosticForm> report_;
    std::unique_ptr<DrillForm> form_;
};

TEST_F(DrillFormTest, StartsWithARadiusOfFiveOnASliderFromFiveThousandthsToFifteen) {
    LoadAtSlice();
    // The radius is written into the label by the frame update, so an update has to run before the
    // text is read.
    form_->OnUpdate();
    EXPECT_EQ(form_->GetRadiusLabel()->GetText(), "Radius (5.00000 mm):");
    Slider* slider = form_->GetRadiusSlider();
    EXPECT_FLOAT_EQ(slider->GetMinimum(), 0.005f);
    EXPECT_FLOAT_EQ(slider->GetMaximum(), 15.0f);
    EXPECT_FLOAT_EQ(slider->GetDefaultValue(), 5.0f);
    // The radius changes as soon as the slider does; the label follows with the next update.
    slider->ChooseValue(15.0f);
    EXPECT_FLOAT_EQ(form_->GetRadius(), 15.0f);
    form_->OnUpdate();
    EXPECT_EQ(form_->GetRadiusLabel()->GetText(), "Radius (15.00000 mm):");
    // The instructions lead the form's layout, so their texts are seen.
    EXPECT_EQ(form_->GetContentLayout()->GetItems().front().item, form_->GetInstructionsLabel());
}

// The whole picking sequence: checking the origin toggle arms the first pick, the first click
// stores the origin and hands over to the destination toggle and its callback, and the second
// click stores the destination, disarms and builds the probe.
TEST_F(DrillFormTest, SelectArmsThePickAndTwoAxialClicksSetOriginThenDestination) {
    LoadAtSlice();
    Click(form_->GetOriginButton());
    EXPECT_EQ(Armed(), &DrillForm::OnPickOrigin);
    EXPECT_EQ(Area().GetPointClickUserData(), form_.get());

    // A point inside the larynx's outline on the loaded slice, so that the probe starting there
    // has a structure to meet.
    const auto larynx = atlas_mouse::OutlinesOf(atlas_mouse::LarynxId, 11).front().inside;
    ClickAxial(larynx.x, larynx.y);
    EXPECT_EQ(OriginText(), FormatPointLabel(Area().CursorPoint.x, Area().CursorPoint.y, Area().CursorPoint.z));
    EXPECT_EQ(form_->GetOrigin(), Area().CursorPoint);
    EXPECT_FALSE(form_->GetOriginButton()->IsChecked());
    EXPECT_TRUE(form_->GetDestinationButton()->IsChecked());
    EXPECT_EQ(Armed(), &DrillForm::OnPickDestination);

    // The second point is 40 units further along x at the same y, on the same slice.
    ClickAxial(larynx.x + 40.0, larynx.y);
    EXPECT_EQ(form_->GetDestination(), Area().CursorPoint);
    EXPECT_FALSE(DestinationText().empty());
    EXPECT_FALSE(form_->GetDestinationButton()->IsChecked());
    EXPECT_EQ(Armed(), nullptr);
    // Both points are known now, so the probe must have taken the place of the markers.
    EXPECT_TRUE(HasProbe());
    EXPECT_EQ(form_->GetText(),
              "Length: " + FormatString("%1.5f", glm::distance(form_->GetOrigin(), form_->GetDestination())));
    // A probe across the larynx on the cursor's slice reports it.
    LoadDiagnosticInfo();
    Click(form_->GetReportButton());
    EXPECT_FALSE(report_->IsHidden());
    EXPECT_TRUE(ReportHas(atlas_mouse::LarynxId));
    // The next click belongs to the atlas again.
    const glm::dvec3 destination = form_->GetDestination();
    // Nothing is armed any more, so this click must leave the destination as it was.
    ClickAxial(larynx.x - 30.0, larynx.y);
    EXPECT_EQ(form_->GetDestination(), destination);
}

// The text follows the toggles: one for the origin checked, one for the destination checked, and
// the report hint when neither is. The hint depends on the toggles alone; no point has been set in
// this test.
TEST_F(DrillFormTest, TheInstructionsShowTheirThreeTextsInTurn) {
    LoadAtSlice();
    Click(form_->GetOriginButton());
    EXPECT_EQ(form_->GetInstructionsLabel()->GetText(), "Please select a location for the origin of the probe.");
    Click(form_->GetDestinationButton());
    EXPECT_EQ(form_->GetInstructionsLabel()->GetText(), "Please select a location for the destination of the probe.");
    EXPECT_FALSE(form_->GetOriginButton()->IsChecked()) << "the toggles exclude each other";
    EXPECT_EQ(Armed(), &DrillForm::OnPickDestination);
    // A second click on a checked toggle unchecks it, which also gives up its pick.
    Click(form_->GetDestinationButton());
    EXPECT_EQ(form_->GetInstructionsLabel()->GetText(), "Please click Report to pull up the intersections.");
    EXPECT_EQ(Armed(), nullptr);
    Click(form_->GetOriginButton());
    Click(form_->GetOriginButton());
    EXPECT_EQ(Armed(), nullptr) << "unchecking the origin toggle disarms";
}

// Without a body area the points are still stored and shown; nothing is built from them.
TEST_F(DrillFormTest, PointLabelsCutEachCoordinateTowardsZeroWithinThe32BitRange) {
    // The form has to be shown first, since a hidden one stores no points.
    form_->Show();
    struct Case {
        glm::dvec3 point;
        const char* label;
    };
    // Cutting towards zero turns -0.9 into 0 and -1.5 into -1. Values beyond the 32-bit range stop
    // at its ends, so 1e12 shows as 2147483647; converting such a double straight to an int would
    // be undefined in C++.
    const Case cases[] = {
        {{10.7, -3.2, 99.9}, "(10, -3, 99)"},
        {{-0.9, 0.9, -1.5}, "(0, 0, -1)"},
        {{1e12, -1e12, 2147483647.9}, "(2147483647, -2147483648, 2147483647)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        form_->SetOrigin(c.point.x, c.point.y, c.point.z);
        EXPECT_EQ(OriginText(), c.label);
        // The limits apply to the label; the stored point keeps its full value, even 1e12.
        EXPECT_EQ(form_->GetOrigin(), c.point);
        form_->SetDestination(c.point.x, c.point.y, c.point.z);
        EXPECT_EQ(DestinationText(), c.label);
    }
}

TEST_F(DrillFormTest, AHiddenFormStoresNoPointAndGivesUpThePick) {
    LoadAtSlice();
    form_->Hide();
    int calls = 0;
    // The lambda captures nothing, so it can serve as a plain function pointer, and its counter
    // travels as the user data. It plays another tool that has armed a pick of its own.
    Area().SetPointClickCallback([](void* user, double, double, double) { ++*static_cast<int*>(user); }, &calls);
    // A hidden form refuses the point and clears the area's callback without looking at whose it
    // is.
    form_->SetOrigin(4, 5, 6);
    EXPECT_EQ(Armed(), nullptr) << "cleared even though another tool armed it";
    EXPECT_EQ(form_->GetOrigin(), glm::dvec3(0.0));
    EXPECT_EQ(OriginText(), "");
    form_->SetDestination(4, 5, 6);
    EXPECT_EQ(form_->GetDestination(), glm::dvec3(0.0));
    EXPECT_EQ(DestinationText(), "");
    EXPECT_TRUE(DrillObjects().empty());
}

// The points come in the reverse of the picking order, destination first, to show that the probe
// needs both points but not a particular order.
TEST_F(DrillFormTest, TwoPointsBuildMarkersThenTheProbeAndShowTheLength) {
    LoadAtSlice();
    form_->SetDestination(3, 4, 0);
    // This copy of the list owns the objects, so the raw marker pointer taken from it below stays
    // valid while the copy lives.
    auto objects = DrillObjects();
    ASSERT_EQ(objects.size(), 1u);
    const auto* marker = dynamic_cast<Sphere*>(objects[0].get());
    ASSERT_NE(marker, nullptr) << "the destination alone places its marker";
    // Full red and no blue are what tell the destination's marker apart here.
    EXPECT_EQ(marker->shapeColor[0], 255);
    EXPECT_EQ(marker->shapeColor[2], 0);

    // From (0, 0, 0) to (3, 4, 0) the distance is sqrt(9 + 16) = 5, shown with five decimals. The
    // single probe replaces the marker checked above.
    form_->SetOrigin(0, 0, 0);
    EXPECT_EQ(form_->GetText(), "Length: 5.00000");
    EXPECT_TRUE(HasProbe());

    // "New" forgets both points and removes the probe; then the report asks for points.
    Click(form_->GetResetButton());
    EXPECT_EQ(OriginText(), "");
    EXPECT_EQ(DestinationText(), "");
    EXPECT_TRUE(DrillObjects().empty());
    // The log starts after the reset, so the caption and message found in it come from the report
    // request and not from an earlier step.
    TestLog log;
    Click(form_->GetReportButton());
    EXPECT_NE(log.Text().find("CAPTION = Drill Tool"), std::string::npos);
    EXPECT_NE(log.Text().find("MESSAGE = Please select an origin and a destination before requesting a report."),
              std::string::npos);
    EXPECT_TRUE(report_->IsHidden());
}

// Two equal points have a distance of 0 and give the probe no direction, so none is built and the
// title shows no length.
TEST_F(DrillFormTest, EqualPointsBuildNoProbe) {
    LoadAtSlice();
    form_->SetOrigin(5, 5, 5);
    form_->SetDestination(5, 5, 5);
    EXPECT_FALSE(HasProbe());
    EXPECT_EQ(form_->GetText().find("Length"), std::string::npos);
}

TEST_F(DrillFormTest, TheReportListsTheStructuresTheProbeMeetsOrHidesWhenItMeetsNone) {
    LoadAtSlice();
    LoadDiagnosticInfo();
    const auto larynx = atlas_mouse::OutlinesOf(atlas_mouse::LarynxId, 11).front().inside;
    // Down the larynx's axis from its top toward the feet.
    const glm::dvec3 from = Scene(larynx.x, larynx.y, 60), to = Scene(larynx.x, larynx.y, 35);
    // The setters take scene coordinates, which is why the points go through Scene first. The run
    // from z = 60 to z = 35 keeps x and y inside the larynx's outline.
    form_->SetOrigin(from.x, from.y, from.z);
    form_->SetDestination(to.x, to.y, to.z);
    Click(form_->GetReportButton());
    EXPECT_FALSE(report_->IsHidden());
    EXPECT_TRUE(ReportHas(atlas_mouse::LarynxId));

    // Far outside the body: nothing met, so the report form goes away.
    const glm::dvec3 away = Scene(-5000, -5000, 60), further = Scene(-5000, -5000, 35);
    // The same run moved to x = y = -5000. After the first call the form holds the new origin with
    // the old destination, so the report is requested only once both are replaced.
    form_->SetOrigin(away.x, away.y, away.z);
    form_->SetDestination(further.x, further.y, further.z);
    Click(form_->GetReportButton());
    // The report was visible a moment ago, so this shows that an empty result hides it, not merely
    // that it was never opened.
    EXPECT_TRUE(report_->IsHidden());
}

// No points are chosen either, yet the request for points must not appear: a missing report form
// ends the action before the points are looked at.
TEST_F(DrillFormTest, AReportWithoutTheReportFormDoesNothing) {
    LoadAtSlice();
    SetToolForm("DiagnosticForm", nullptr);
    TestLog log;
    Click(form_->GetReportButton());
    EXPECT_EQ(log.Text().find("MESSAGE ="), std::string::npos);
}

// A refusal must change nothing: not the points, not the labels and not the armed pick. This
// differs from a hidden form, which gives up the pick when it turns a point down.
TEST_F(DrillFormTest, PointsThatAreNotFiniteAreRefusedAndLogged) {
    LoadAtSlice();
    form_->SetOrigin(1, 2, 3);
    // The valid origin has moved the pick on to the destination, which gives the loop a known
    // state to compare with. If that did not happen the later checks would mean nothing, hence the
    // ASSERT.
    ASSERT_EQ(Armed(), &DrillForm::OnPickDestination);
    const std::string originText = OriginText();
    const glm::dvec3 points[] = {{NaN, 0, 0}, {0, Infinity, 0}, {0, 0, -Infinity}};
    for (const glm::dvec3& p : points) {
        SCOPED_TRACE(FormatPointText(p.x, p.y, p.z));
        // Each bad point goes to both setters, with NaN and the two infinities in different axes,
        // so six refusals are checked.
        for (const bool origin : {true, false}) {
            TestLog log;
            origin ? form_->SetOrigin(p.x, p.y, p.z) : form_->SetDestination(p.x, p.y, p.z);
            EXPECT_NE(log.Text().find("Drill Tool: refused a point that is not finite"), std::string::npos);
            EXPECT_EQ(OriginText(), originText);
            EXPECT_EQ(DestinationText(), "");
            EXPECT_EQ(form_->GetOrigin(), glm::dvec3(1, 2, 3));
            EXPECT_EQ(form_->GetDestination(), glm::dvec3(0.0));
            EXPECT_EQ(Armed(), &DrillForm::OnPickDestination) << "the pick stays as it was";
        }
    }
}

// The points are stored by the form itself and survive, but the buttons, the slider and the frame
// update need an area and must return early without a message.
TEST_F(DrillFormTest, WithoutABodyAreaEveryActionDoesNothing) {
    form_->Show();
    form_->SetOrigin(1, 2, 3);
    form_->SetDestination(4, 5, 6);
    // The title is taken after both points are set, so the comparison below covers the clicks and
    // the update, not the setters.
    const std::string title = form_->GetText();
    TestLog log;
    // The buttons need not share one class, so the list names their common base, Control,
    // explicitly.
    for (Control* control : std::initializer_list<Control*>{form_->GetResetButton(), form_->GetOriginButton(),
                                                            form_->GetDestinationButton(), form_->GetReportButton()})
        Click(control);
    // The slider's event is delivered by hand, which reaches the radius handling without moving
    // the slider.
    form_->EventOccured(form_->GetRadiusSlider());
    form_->OnUpdate();
    EXPECT_EQ(OriginText(), "(1, 2, 3)") << "\"New\" needs a body area";
    EXPECT_EQ(DestinationText(), "(4, 5, 6)");
    EXPECT_EQ(form_->GetInstructionsLabel()->GetText(), "");
    // The label still has its initial text: without an area the update does not write the radius
    // into it.
    EXPECT_EQ(form_->GetRadiusLabel()->GetText(), "Radius: ");
    EXPECT_EQ(form_->GetText(), title);
    EXPECT_EQ(log.Text().find("MESSAGE ="), std::string::npos);
    // The close box still closes it.
    form_->EventOccured(form_->GetCloseBox());
    EXPECT_TRUE(form_->IsHidden());
}

} // namespace
