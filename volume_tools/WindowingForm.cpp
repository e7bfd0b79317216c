/*
 * Builds the volume visualisation window and ties its controls to the atlas view's current volume
 * set. The constructor creates the controls and nests them in layouts. OnUpdate then binds the
 * slider and the toggles directly to fields of the set, the current frame, the clip window and a
 * global flag, so those values change without a copy being kept here. EventOccured adds what a
 * changed value alone does not do, such as resetting playback or rebuilding tables, and handles
 * the method list and the rate box, which are not bound.
 */
#include "volume_tools/WindowingForm.h"

#include "atlas/AtlasSwitches.h"
#include "atlas/DataSynk.h"
#include "foundation/StringHelpers.h"
#include "gui/DropDownBox.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeRenderer.h"
#include "render/VolumeTexture.h"
#include "volume_tools/WindowHistogram.h"

namespace {

constexpr int32_t SliderHeight = 16;
constexpr double DefaultFrameRate = 10.0;
const char* const SBandTip = "Changes the sampling distance to start beyond the surface.";

std::shared_ptr<VolumeTexture> CurrentSet() {
    return AtlasView != nullptr ? AtlasView->GetVolume() : nullptr;
}

void SetEnabled(Control* control, bool enabled) {
    if (enabled)
        control->Enable();
    else
        control->Disable();
}

void HideClipPlaneForm() {
    if (Form* clip = FindToolForm("ClipPlaneForm"))
        clip->Hide();
}

} // namespace

WindowingForm::WindowingForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    histogram_ = new WindowHistogram(this, "HistogramView", 0, 0, 100, 100);
    label_ = new Label(this, "SBandText", 0, 0, 80, "Confocal: ", LabelAlignLeft);
    label_->SetToolTip(SBandTip);
    slider_ = new Slider(this, "SBandSlider", 0, 0, 100, SliderHeight, true);
    slider_->SetToolTip(SBandTip);
    volumeRender_ = new ToggleButton(this, "VolumeRender", 0, 0, "Volume");
    volumeRender_->SetToolTip("Turn Volume Rendering On/Off.");
    clipToggle_ = new ToggleButton(this, "ClipPlaneToggle", 0, 0, "Clip");
    clipToggle_->SetToolTip("Shows/Hides the Clip Plane Window.");
    play_ = new ToggleButton(this, "ButtonVideo", 0, 0, "Play");
    play_->SetToolTip("Turn Playing Volumes as a 4D data set On/Off.");
    synchronize_ = new ToggleButton(this, "ButtonSynchronize", 0, 0, "Synch");
    synchronize_->SetToolTip("Synchronize the TransferFunction across all of the frames.");
    rate_ = new TextBox(this, "TextVideoSpeed", 0, 0, 50, false, false, 0);
    // The same rate as DefaultFrameRate, to which EventOccured falls back when the text is not a
    // number.
    rate_->SetText("10.0");
    rate_->SetNotifyOnEdit(true);
    methods_ = new DropDownBox(this, "VolumeShaders", 0, 0, 100);
    methods_->SetToolTip("A list of the available Volume Rendering Methods.");
    // The second string is the mode number, which EventOccured converts to an integer for the
    // renderer's SetMode: choosing "MIP" sets mode 1. An entry whose value is not an integer would
    // be ignored there.
    methods_->AddItem(DropDownItem("MIP", "1"));
    methods_->AddItem(DropDownItem("Unmodified", "2"));
    methods_->AddItem(DropDownItem("Simple", "3"));
    methods_->SelectByValue("3");
    SetText("Volume Visualization");

    auto* sliderRow = new HorizontalLayout();
    sliderRow->AddControl(label_);
    sliderRow->AddControl(DefaultSpacer());
    sliderRow->AddLayout(new StretchLayout(StretchLayout::Horizontally, slider_));
    auto* buttonRow = new HorizontalLayout();
    for (Control* control :
         std::initializer_list<Control*>{volumeRender_, clipToggle_, methods_, play_, synchronize_, rate_}) {
        buttonRow->AddControl(control);
        buttonRow->AddControl(DefaultSpacer());
    }
    contentLayout_ = new VerticalLayout();
    contentLayout_->AddLayout(new StretchLayout(StretchLayout::Horizontally, sliderRow));
    contentLayout_->AddControl(DefaultSpacer());
    contentLayout_->AddLayout(buttonRow);
    contentLayout_->AddControl(DoubleSpacer());
    // The histogram is the only item stretched vertically, so it takes up the extra height when
    // the window is enlarged.
    contentLayout_->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, histogram_));
    contentLayout_->AttachItems();
    SetResizable(true, true, true, true);
    Arrange(10, 10);
}

WindowingForm::~WindowingForm() = default;

void WindowingForm::OnUpdate() {
    Form::OnUpdate();
    const auto set = CurrentSet();
    if (AtlasView == nullptr || !AtlasView->GetBodyArea() || histogram_ == nullptr || !set)
        return;
    if (const auto frame = set->GetCurrentVolume()) {
        // Bound again on every update because each frame has its own sBand and the current frame
        // changes, for instance when the view gets another set.
        slider_->BindValue(&frame->sBand, 0.01f, 0.0f, 1.0f);
    }
    volumeRender_->BindValue(&VolumeRenderingEnabled, false);
    const bool rendering = VolumeRenderingEnabled;
    SetEnabled(slider_, rendering);
    SetEnabled(label_, rendering);
    SetEnabled(methods_, rendering);
    if (Form* clip = FindToolForm("ClipPlaneForm")) {
        // The flag says hidden while the toggle stands for shown, hence true here where the other
        // toggles pass false.
        clipToggle_->BindValue(clip->HiddenFlag(), true);
        SetEnabled(clipToggle_, rendering);
    }
    play_->BindValue(&set->playAs4D, false);
    synchronize_->BindValue(&set->synchroniseFrames, false);
    // The rate can be edited only while 4-D playback is on.
    SetEnabled(rate_, set->playAs4D.load());
}

void WindowingForm::EventOccured(Control* sender) {
    if (sender == nullptr)
        return;
    // The set may be empty here. Each branch that needs it tests it separately, because switching
    // volume rendering and the base class's events work without one.
    const auto set = CurrentSet();
    if (sender == volumeRender_) {
        // The bound flag already holds its new value when the event arrives. OnUpdate disables the
        // clip toggle once rendering is off, so a clip window left open could no longer be hidden
        // with it.
        if (!VolumeRenderingEnabled)
            HideClipPlaneForm();
    } else if (sender == methods_) {
        const std::string value = methods_->GetSelectedValue();
        if (!set || !IsInteger(value))
            return;
        if (const auto renderer = set->GetRenderer())
            renderer->SetMode(ToInt(value));
    } else if (sender == play_) {
        // Continues only when playback has just been switched off: the set then goes back to its
        // start, with both the volume index and currentFrame at 0 and the first volume shown.
        if (!set || set->playAs4D.load())
            return;
        set->HideVolumes(false);
        set->SetCurrentVolumeIndex(0);
        set->currentFrame = 0;
        if (const auto first = set->GetFirstVolume())
            set->ShowVolume(first);
    } else if (sender == synchronize_) {
        // Continues only when synchronisation has just been switched off, and then rebuilds the
        // table of every frame, not just the current one.
        if (!set || set->synchroniseFrames.load())
            return;
        for (const auto& frame : set->GetVolumes())
            if (frame)
                frame->UpdateTransferFunction();
    } else if (sender == rate_) {
        if (!set)
            return;
        const std::string text = rate_->GetText();
        // The text "12.5" sets a rate of 12.5, while "fast" sets 10.
        set->frameRate = IsNumber(text) ? ToDouble(text) : DefaultFrameRate;
    } else {
        Form::EventOccured(sender);
    }
}
