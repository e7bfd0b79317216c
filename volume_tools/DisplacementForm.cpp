/*
 * Holds the settings of the displacement tool: an on/off switch, a centre picked in the atlas, and
 * two strengths set by sliders. The controls are bound to the form's members, and the atlas reads
 * those through a hook that calls GetState. Picking works through the loaded body area's
 * point-click callback, which carries this form as its user data. That callback is a single slot
 * shared with other tools, so the form claims it again on each update while selection is on.
 */
#include "volume_tools/DisplacementForm.h"

#include <memory>

#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "foundation/Log.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "navigation/VectorText.h"
#include "volume_tools/DrillForm.h"

namespace {

constexpr uint16_t OffPicture = 195;
constexpr uint16_t OnPicture = 194;
constexpr uint16_t SelectPicture = 165;
constexpr uint16_t SelectCheckedPicture = 166;
constexpr int32_t SliderHeight = 16;
constexpr int32_t PositionWidth = 160;
// Upper end of the infiltration slider, 1/32, against 1 for the mass effect.
constexpr float MaximumInfiltration = 0.03125f;

// Null when there is no atlas view or it has no body area, so callers test the result before use.
std::shared_ptr<BodyArea> LoadedArea() {
    return AtlasView != nullptr ? AtlasView->GetBodyArea() : nullptr;
}

// The buttons are sized in text lines, 4 wide and 3 high; without a font a line counts as 16,
// which makes them 64 by 48.
int32_t LineHeight() {
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 16;
}

// The slider stretches over the width that the caption and the spacer leave.
StretchLayout* SliderRow(Label* caption, Slider* slider) {
    auto* row = new HorizontalLayout();
    row->AddControl(caption);
    row->AddControl(DefaultSpacer());
    row->AddLayout(
        new AlignLayout(AlignLayout::CentreVertically, new StretchLayout(StretchLayout::Horizontally, slider)));
    return new StretchLayout(StretchLayout::Horizontally, row);
}

} // namespace

DisplacementForm::DisplacementForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                   int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    const int32_t line = LineHeight();
    enable_ =
        new PictureToggleButton(this, "EnableDisplacement", 0, 0, 4 * line, 3 * line, OffPicture, OnPicture, "On/Off");
    enable_->BindValue(&enabled_, false);
    select_ = new PictureToggleButton(this, "ButtonSelect", 0, 0, 4 * line, 3 * line, SelectPicture,
                                      SelectCheckedPicture, "Select");
    select_->BindValue(&selecting_, false);
    position_ = new Label(this, "SelectPositionLabel", 0, 0, PositionWidth, "", LabelAlignLeft);
    amplitudeLabel_ = new Label(this, "LabelAmplitude", 0, 0, 0, "Mass Effect: ", LabelAlignLeft);
    infiltrationLabel_ = new Label(this, "LabelSlopeEdge", 0, 0, 0, "Infiltration: ", LabelAlignLeft);
    amplitudeSlider_ = new Slider(this, "Amplitude", 0, 0, 200, SliderHeight, true);
    amplitudeSlider_->SetToolTip("This controls how much mass effect the displacement exhibits.");
    amplitudeSlider_->BindValue(&amplitude_, 0.0f, 0.0f, 1.0f);
    infiltrationSlider_ = new Slider(this, "Infiltration", 0, 0, 200, SliderHeight, true);
    infiltrationSlider_->SetToolTip("This controls how much infiltration the displacement exhibits.");
    infiltrationSlider_->BindValue(&infiltration_, 0.0f, 0.0f, MaximumInfiltration);

    contentLayout_ = new VerticalLayout();
    auto* topRow = new HorizontalLayout();
    topRow->AddControl(enable_);
    topRow->AddControl(DefaultSpacer());
    topRow->AddControl(select_);
    topRow->AddControl(DefaultSpacer());
    topRow->AddControl(position_);
    contentLayout_->AddLayout(topRow);
    contentLayout_->AddControl(DefaultSpacer());
    contentLayout_->AddLayout(SliderRow(amplitudeLabel_, amplitudeSlider_));
    contentLayout_->AddControl(DefaultSpacer());
    contentLayout_->AddLayout(SliderRow(infiltrationLabel_, infiltrationSlider_));
    contentLayout_->AttachItems();
    Arrange(10, 10);

    // The hook returns a copy of the current settings on each call, so the atlas needs no notice
    // when a slider moves. It captures a bare this and is therefore cleared in the destructor.
    GetAtlasHooks().displacement = [this]() -> std::optional<DisplacementState> { return GetState(); };
}

DisplacementForm::~DisplacementForm() {
    GetAtlasHooks().displacement = nullptr;
    // Another tool may have taken the callback since, so it is cleared only if it still carries
    // this form; otherwise that tool would lose its pick.
    if (const std::shared_ptr<BodyArea> area = LoadedArea())
        if (area->GetPointClickUserData() == this)
            area->ClearPointClickCallback();
}

DisplacementState DisplacementForm::GetState() const {
    return DisplacementState{enabled_, centre_, amplitude_, infiltration_};
}

// A plain function for the callback slot, which hands back as form the pointer that ArmPick
// registered.
void DisplacementForm::OnPickDisplacementCentre(void* form, double x, double y, double z) {
    if (form != nullptr)
        static_cast<DisplacementForm*>(form)->SetDisplacementCentre(x, y, z);
}

void DisplacementForm::SetDisplacementCentre(double x, double y, double z) {
    // A refused point leaves the earlier centre and its label as they were.
    if (!AcceptToolPoint("Displacement Tool", x, y, z))
        return;
    // A callback armed before the form was hidden can still deliver a click. That click gives the
    // callback up and does not move the centre.
    if (IsHidden()) {
        if (const std::shared_ptr<BodyArea> area = LoadedArea())
            area->ClearPointClickCallback();
        return;
    }
    Log(FormatPointText(x, y, z));
    // Selection stays on after a pick, so each further accepted click moves the centre again.
    centre_ = glm::dvec3(x, y, z);
    position_->SetText(FormatPointLabel(x, y, z));
}

void DisplacementForm::ArmPick() {
    if (const std::shared_ptr<BodyArea> area = LoadedArea())
        area->SetPointClickCallback(&DisplacementForm::OnPickDisplacementCentre, this);
}

void DisplacementForm::OnUpdate() {
    Form::OnUpdate();
    // Re-armed every frame: a pick another tool took over or cleared comes back here.
    if (!IsHidden() && selecting_)
        ArmPick();
}

void DisplacementForm::EventOccured(Control* sender) {
    if (sender == select_) {
        // Arming here makes the pick ready without waiting for the next update. Switching
        // selection off has to clear the callback as well, because OnUpdate merely stops renewing
        // it.
        if (selecting_) {
            ArmPick();
        } else if (const std::shared_ptr<BodyArea> area = LoadedArea()) {
            area->ClearPointClickCallback();
        }
        return;
    }
    Form::EventOccured(sender);
}
