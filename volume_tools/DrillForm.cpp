/*
 * Turns clicks in the atlas view into two end points and keeps the body area's drill in step with
 * them. EventOccured passes a toggle's click to SelectOrigin or SelectDestination, which arm or
 * clear the body area's click callback; the pick comes back through a static function to SetOrigin
 * or SetDestination. Those store the point, write its label and call UpdateDrill, which shows
 * whatever the labels say is set. An origin pick arms the destination pick at once, so both points
 * can be chosen in one pass. The body area is fetched anew for each use, since there may be none.
 */
#include "volume_tools/DrillForm.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <memory>
#include <vector>

#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas_ui/DiagnosticForm.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/MessageBoxForm.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "navigation/ProximityForm.h"
#include "navigation/VectorText.h"

namespace {

constexpr uint16_t SelectPicture = 165;
constexpr uint16_t SelectCheckedPicture = 166;
constexpr uint16_t ResetPicture = 175;
constexpr uint16_t ReportPicture = 169;
constexpr int32_t SliderHeight = 16;
// A fixed width, because the position labels start empty and get their text only from a pick.
constexpr int32_t PositionWidth = 160;
constexpr int32_t RadiusWidth = 180;
constexpr ColorRGBA OriginColor{0, 0, 255, 255};
constexpr ColorRGBA DestinationColor{255, 0, 0, 255};

const char* const OriginTip = "Sets the origin for the Drill Tool.";
const char* const DestinationTip = "Sets the destination for the Drill Tool.";
const char* const RadiusTip = "Sets the radius of the Drill Tool.";

// Null without an atlas view; callers also take null to mean that no body area is loaded. The
// shared pointer keeps the area alive while the caller works with it.
std::shared_ptr<BodyArea> LoadedArea() {
    return AtlasView != nullptr ? AtlasView->GetBodyArea() : nullptr;
}

// Without a text font the height falls back to 16, which makes the Select toggles 4 * 16 = 64 wide
// and 3 * 16 = 48 high.
int32_t LineHeight() {
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 16;
}

Label* MakeLabel(Control* parent, const char* name, int32_t width, const char* text, const char* tip) {
    auto* label = new Label(parent, name, 0, 0, width, text, LabelAlignLeft);
    if (tip != nullptr)
        label->SetToolTip(tip);
    return label;
}

HorizontalLayout* PointRow(Label* caption, Label* position, Control* button) {
    auto* row = new HorizontalLayout();
    row->AddControl(caption);
    row->AddControl(DefaultSpacer());
    row->AddControl(position);
    row->AddControl(DefaultSpacer());
    row->AddControl(button);
    return row;
}

} // namespace

// The text is coarser than the stored point: (12.7, -3.2, 40) reads "(12, -3, 40)", while the
// drill is built from the doubles. It is never empty, which is what lets a filled label stand for
// a set point.
std::string FormatPointLabel(double x, double y, double z) {
    return FormatVector3i(ProximityCoordinate(x), ProximityCoordinate(y), ProximityCoordinate(z), "(%x, %y, %z)");
}

// The setters call this before they touch any state. A NaN compares unequal to everything, itself
// included, so it would pass their origin_ != destination_ test and reach the body area.
bool AcceptToolPoint(const std::string& tool, double x, double y, double z) {
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z))
        return true;
    Log(tool + ": refused a point that is not finite: " + FormatPointText(x, y, z));
    return false;
}

DrillForm::DrillForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    const int32_t line = LineHeight();
    instructions_ = MakeLabel(this, "InstructionsLabel", 400, "", nullptr);
    originLabel_ = MakeLabel(this, "OriginLabel", 0, "Origin: ", OriginTip);
    originPosition_ = MakeLabel(this, "OriginPositionLabel", PositionWidth, "", OriginTip);
    originButton_ = new PictureToggleButton(this, "OriginButton", 0, 0, 4 * line, 3 * line, SelectPicture,
                                            SelectCheckedPicture, "Select");
    originButton_->SetToolTip(OriginTip);
    // The toggle is bound to the member itself: SelectOrigin reads the flag to learn what a click
    // did, and SetOrigin releases the toggle by assigning false.
    originButton_->BindValue(&selectingOrigin_, false);
    destinationLabel_ = MakeLabel(this, "DestinationLabel", 0, "Destination: ", DestinationTip);
    destinationPosition_ = MakeLabel(this, "DestinationPositionLabel", PositionWidth, "", DestinationTip);
    destinationButton_ = new PictureToggleButton(this, "DestinationButton", 0, 0, 4 * line, 3 * line, SelectPicture,
                                                 SelectCheckedPicture, "Select");
    destinationButton_->SetToolTip(DestinationTip);
    destinationButton_->BindValue(&selectingDestination_, false);
    // Wide enough for the longest text the frames put there, "Radius (15.00000 mm):".
    radiusLabel_ = MakeLabel(this, "RadiusLabel", RadiusWidth, "Radius: ", RadiusTip);
    // The name repeats the destination toggle's: nothing looks the slider up by name.
    radiusSlider_ = new Slider(this, "DestinationButton", 0, 0, 200, SliderHeight, true);
    radiusSlider_->SetToolTip(RadiusTip);
    // RadiusWidth is sized for the 15 mm upper end, so a wider range may need a wider label.
    radiusSlider_->BindValue(&radius_, 5.0f, 0.005f, 15.0f);
    resetButton_ = new PictureButton(this, "ResetButton", 0, 0, 0, 0, ResetPicture, ResetPicture, "New");
    resetButton_->SetToolTip("Clears the Drill Tool and associated reports.");
    reportButton_ = new PictureButton(this, "DrillButton", 0, 0, 0, 0, ReportPicture, ReportPicture, "Report");
    reportButton_->SetToolTip("Analyzes the current Drill Tool and generates a report.");

    contentLayout_ = new VerticalLayout();
    // The instructions lead the form, so the texts the Select toggles set are seen.
    contentLayout_->AddControl(instructions_);
    contentLayout_->AddControl(DefaultSpacer());
    contentLayout_->AddLayout(PointRow(originLabel_, originPosition_, originButton_));
    contentLayout_->AddControl(DefaultSpacer());
    contentLayout_->AddLayout(PointRow(destinationLabel_, destinationPosition_, destinationButton_));
    contentLayout_->AddControl(DefaultSpacer());
    auto* radiusRow = new HorizontalLayout();
    radiusRow->AddControl(radiusLabel_);
    radiusRow->AddControl(DefaultSpacer());
    radiusRow->AddLayout(
        new AlignLayout(AlignLayout::CentreVertically, new StretchLayout(StretchLayout::Horizontally, radiusSlider_)));
    contentLayout_->AddLayout(new StretchLayout(StretchLayout::Horizontally, radiusRow));
    contentLayout_->AddControl(DefaultSpacer());
    auto* buttons = new HorizontalLayout();
    buttons->AddControl(resetButton_);
    buttons->AddControl(DefaultSpacer());
    buttons->AddControl(reportButton_);
    contentLayout_->AddLayout(new AlignLayout(AlignLayout::Right, buttons));
    contentLayout_->AttachItems();
    Arrange(10, 10);
}

// The callback holds a bare pointer to this form, so it has to go before the form does. Comparing
// the user data leaves a pick armed by another tool in place.
DrillForm::~DrillForm() {
    if (const std::shared_ptr<BodyArea> area = LoadedArea())
        if (area->GetPointClickUserData() == this)
            area->ClearPointClickCallback();
}

// The body area passes the form back as a void pointer, so a static function has to restore its
// type; a null form is ignored.
void DrillForm::OnPickOrigin(void* form, double x, double y, double z) {
    if (form != nullptr)
        static_cast<DrillForm*>(form)->SetOrigin(x, y, z);
}

void DrillForm::OnPickDestination(void* form, double x, double y, double z) {
    if (form != nullptr)
        static_cast<DrillForm*>(form)->SetDestination(x, y, z);
}

void DrillForm::SetOrigin(double x, double y, double z) {
    if (!AcceptToolPoint("Drill Tool", x, y, z))
        return;
    if (const std::shared_ptr<BodyArea> area = LoadedArea()) {
        // A hidden form gives up the pick, even one another tool armed.
        if (IsHidden())
            area->ClearPointClickCallback();
        else
            area->SetPointClickCallback(&DrillForm::OnPickDestination, this);
    }
    if (IsHidden())
        return;
    Log(FormatPointText(x, y, z));
    origin_ = glm::dvec3(x, y, z);
    originPosition_->SetText(FormatPointLabel(x, y, z));
    // The flags follow the pick armed above: the origin is done and the next click is for the
    // destination.
    selectingOrigin_ = false;
    selectingDestination_ = true;
    // The destination starts at (0, 0, 0), so a first origin of (10, 20, 30) differs from it and
    // gets its marker at once; the probe waits until the destination label is filled too.
    if (origin_ != destination_)
        UpdateDrill();
}

// Ends the picking. The callback is cleared before the hidden check, so a hidden form gives it up
// as well, but then stores nothing.
void DrillForm::SetDestination(double x, double y, double z) {
    if (!AcceptToolPoint("Drill Tool", x, y, z))
        return;
    if (const std::shared_ptr<BodyArea> area = LoadedArea())
        area->ClearPointClickCallback();
    if (IsHidden())
        return;
    Log(FormatPointText(x, y, z));
    destination_ = glm::dvec3(x, y, z);
    destinationPosition_->SetText(FormatPointLabel(x, y, z));
    selectingDestination_ = false;
    if (origin_ != destination_)
        UpdateDrill();
}

void DrillForm::OnUpdate() {
    Form::OnUpdate();
    if (IsHidden() || !LoadedArea())
        return;
    // The slider writes radius_ directly, so the text is rebuilt each frame and set only when it
    // differs; a radius of 5 gives "Radius (5.00000 mm):".
    const std::string text = "Radius (" + FormatString("%1.5f", double(radius_)) + " mm):";
    if (radiusLabel_->GetText() != text)
        radiusLabel_->SetText(text);
}

void DrillForm::EventOccured(Control* sender) {
    // The close box works with or without a body area, so the form can always be closed.
    if (sender != nullptr && sender == static_cast<Control*>(GetCloseBox())) {
        Form::EventOccured(sender);
        return;
    }
    // SelectOrigin and SelectDestination use the body area without checking it, so they rely on
    // this return.
    if (!LoadedArea())
        return;
    if (sender == resetButton_) {
        // Emptying a label is what unsets its point. origin_ and destination_ keep their last
        // values, so neither may be taken as set without looking at its label.
        originPosition_->SetText("");
        destinationPosition_->SetText("");
        UpdateDrill();
    } else if (sender == originLabel_ || sender == originButton_ || sender == originPosition_) {
        SelectOrigin();
        UpdateDrill();
    } else if (sender == destinationLabel_ || sender == destinationButton_ || sender == destinationPosition_) {
        SelectDestination();
        UpdateDrill();
    } else if (sender == radiusSlider_) {
        UpdateDrill();
    } else if (sender == reportButton_ && dynamic_cast<DiagnosticForm*>(FindToolForm("DiagnosticForm")) != nullptr) {
        // Reached only while a DiagnosticForm exists; without one the click goes to the base
        // class.
        Report();
    } else {
        Form::EventOccured(sender);
    }
}

// Works from the flag as the click left it, not from the sender, so a click on the caption or the
// position label applies the present state again.
void DrillForm::SelectOrigin() {
    if (selectingOrigin_) {
        // Only one pick can be armed at a time, so choosing the origin releases the destination
        // toggle.
        selectingDestination_ = false;
        instructions_->SetText("Please select a location for the origin of the probe.");
        Arrange(10, 10);
    }
    if (selectingDestination_) {
        instructions_->SetText("Please select a location for the destination of the probe.");
        Arrange(10, 10);
    }
    const std::shared_ptr<BodyArea> area = LoadedArea();
    if (selectingOrigin_)
        area->SetPointClickCallback(&DrillForm::OnPickOrigin, this);
    else
        area->ClearPointClickCallback();
}

void DrillForm::SelectDestination() {
    if (selectingDestination_) {
        selectingOrigin_ = false;
        instructions_->SetText("Please select a location for the destination of the probe.");
    } else {
        // Shown whenever the toggle is released, whether or not both points are set; Report makes
        // that check itself.
        instructions_->SetText("Please click Report to pull up the intersections.");
    }
    Arrange(10, 10);
    const std::shared_ptr<BodyArea> area = LoadedArea();
    if (selectingDestination_)
        area->SetPointClickCallback(&DrillForm::OnPickDestination, this);
    else
        area->ClearPointClickCallback();
}

void DrillForm::Report() {
    // The test is on the labels because the coordinates cannot tell: (0, 0, 0) is the initial
    // value but also a valid point.
    if (originPosition_->GetText().empty() || destinationPosition_->GetText().empty()) {
        ShowMessage("Please select an origin and a destination before requesting a report.", "Drill Tool");
        return;
    }
    // Brings the probe up to date with the present points and radius before its intersections are
    // collected.
    UpdateDrill();
    auto* report = dynamic_cast<DiagnosticForm*>(FindToolForm("DiagnosticForm"));
    const std::shared_ptr<BodyArea> area = LoadedArea();
    if (report == nullptr || !area)
        return;
    // The list is held by reference, so area must stay in scope until CreateReport is done with
    // it. An empty list hides the report, so that no earlier result stays on view.
    std::vector<ReportEntry>& entries = area->CollectDrillIntersections();
    if (!entries.empty())
        report->CreateReport(entries);
    else
        report->Hide();
}

void DrillForm::UpdateDrill() {
    const std::shared_ptr<BodyArea> area = LoadedArea();
    // Equal points leave markers, title and probe as they were: a segment of no length has no
    // direction to build a probe along.
    if (!area || origin_ == destination_)
        return;
    const bool originSet = !originPosition_->GetText().empty();
    const bool destinationSet = !destinationPosition_->GetText().empty();
    if (originSet)
        area->SetDrillEndpoint(radius_, OriginColor, origin_);
    if (destinationSet)
        area->SetDrillEndpoint(radius_, DestinationColor, destination_);
    if (originSet && destinationSet) {
        // The title shows the straight distance in scene units: (0, 0, 0) to (3, 4, 0) gives
        // "Length: 5.00000".
        SetText("Length: " + FormatString("%1.5f", glm::distance(origin_, destination_)));
        area->BuildDrill(radius_, origin_, destination_);
    } else if (!originSet && !destinationSet) {
        area->ClearDrill();
    }
}
