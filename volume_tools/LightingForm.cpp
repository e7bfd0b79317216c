#include "volume_tools/LightingForm.h"

#include <cmath>

#include "atlas/DataSynk.h"
#include "foundation/StringHelpers.h"
#include "gui/CharacterFilters.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"
#include "render/DrawSettings.h"

namespace {

constexpr int32_t SliderHeight = 16;
constexpr int32_t LabelWidth = 90;

std::shared_ptr<DrawSettings> CurrentSettings() {
    return AtlasView != nullptr ? AtlasView->GetDrawSettings() : nullptr;
}

} // namespace

bool ShininessFromText(const std::string& text, float& shininess) {
    if (!IsNumber(text))
        return false;
    const float value = ToFloat(text);
    if (!std::isfinite(value) || !(value > 0.0f))
        return false;
    shininess = value;
    return true;
}

LightingForm::LightingForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                           int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    ambientLabel_ = new Label(this, "LabelAmbience", 0, 0, LabelWidth, "Ambience: ", LabelAlignLeft);
    diffuseLabel_ = new Label(this, "LabelDiffuse", 0, 0, LabelWidth, "Diffuse: ", LabelAlignLeft);
    specularLabel_ = new Label(this, "LabelSpecular", 0, 0, LabelWidth, "Specular: ", LabelAlignLeft);
    shininessLabel_ = new Label(this, "LabelShininess", 0, 0, LabelWidth, "Shininess: ", LabelAlignLeft);
    ambient_ = new Slider(this, "SliderAmbience", 0, 0, 200, SliderHeight, true);
    diffuse_ = new Slider(this, "SliderDiffuse", 0, 0, 200, SliderHeight, true);
    specular_ = new Slider(this, "SliderSpecular", 0, 0, 200, SliderHeight, true);
    shininess_ = new TextBox(this, "TextShininess", 0, 0, 100, false, false, 0);
    shininess_->SetCharacterFilter(IsNumberCharacter);
    shininess_->SetNotifyOnEdit(true);
    shininess_->SetText("32.0");

    contentLayout_ = new VerticalLayout();
    const std::pair<Label*, Slider*> rows[] = {
        {ambientLabel_, ambient_}, {diffuseLabel_, diffuse_}, {specularLabel_, specular_}};
    for (const auto& [label, slider] : rows) {
        auto* row = new HorizontalLayout();
        row->AddControl(label);
        row->AddLayout(
            new AlignLayout(AlignLayout::CentreVertically, new StretchLayout(StretchLayout::Horizontally, slider)));
        contentLayout_->AddLayout(new StretchLayout(StretchLayout::Horizontally, row));
    }
    auto* last = new HorizontalLayout();
    last->AddControl(shininessLabel_);
    last->AddControl(shininess_);
    contentLayout_->AddLayout(last);
    contentLayout_->AttachItems();
    SetResizable(true, true, false, false);
    Arrange(10, 10);
}

LightingForm::~LightingForm() = default;

void LightingForm::OnUpdate() {
    Form::OnUpdate();
    const auto settings = CurrentSettings();
    if (!settings)
        return;
    ambient_->BindValue(&settings->ElementLightA, 0.6f, 0.0f, 1.0f);
    diffuse_->BindValue(&settings->ElementLightB, 0.15f, 0.0f, 1.0f);
    specular_->BindValue(&settings->ElementLightC, 1.0f, 0.0f, 1.0f);
}

void LightingForm::EventOccured(Control* sender) {
    if (sender == shininess_) {
        if (const auto settings = CurrentSettings())
            ShininessFromText(shininess_->GetText(), settings->ElementShininess);
        return;
    }
    Form::EventOccured(sender);
}
