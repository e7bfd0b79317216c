/*
 * Builds the alignment panel and turns its buttons into changes of the atlas view's draw settings,
 * body area and volume transform. OnUpdate points the three toggles at fields of the current
 * settings record, so EventOccured is left with the side effects, such as keeping align and pan
 * mode apart. Show and Hide each pair a main-thread part, which sets modes, structures and
 * displays, with the base form's own call. The automatic registration runs on a GL worker and
 * comes back through the main task queue just to enable its button again.
 */
#include "atlas_ui/KeyAlignForm.h"

#include <exception>

#include "atlas/AtlasHooks.h"
#include "atlas/AtlasSwitches.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas_ui/KeyControl3D.h"
#include "atlas_ui/KeyControlAxial.h"
#include "atlas_ui/KeyControlCoronal.h"
#include "atlas_ui/KeyControlSagittal.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/TaskQueue.h"
#include "gui/Font.h"
#include "gui/GLWorker.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "render/DrawSettings.h"
#include "render/VolumeTexture.h"

namespace {

constexpr int32_t StretchBothWays = 3;
// Only the size the keys are created with; the stretching layouts below resize them with the form.
constexpr int32_t KeySide = 256;
// Zooming out multiplies by the inverse, so one press each way goes from 1.0 to 1.1 and back to
// 1.0, apart from rounding.
constexpr double ZoomStep = 1.1;

// Falls back to 16 while there is no text font, which makes the column's buttons 64 by 48.
int32_t LineHeight() {
    return TextFont ? TextFont->lineHeight : 16;
}

std::shared_ptr<DrawSettings> CurrentSettings() {
    return AtlasView != nullptr ? AtlasView->GetDrawSettings() : nullptr;
}

std::shared_ptr<BodyArea> CurrentArea() {
    return AtlasView != nullptr ? AtlasView->GetBodyArea() : nullptr;
}

} // namespace

bool RunAutoRegistration() {
    try {
        if (AtlasView == nullptr)
            return false;
        // The local pointer keeps the volume set alive for the whole registration, even if the
        // view takes another set meanwhile.
        const std::shared_ptr<VolumeTexture> volume = AtlasView->GetVolume();
        return volume && volume->RegisterAffine(0, 1);
    } catch (const std::exception& error) {
        Log(std::string("Automatic registration failed: ") + error.what());
    } catch (...) {
        Log("Automatic registration failed");
    }
    return false;
}

KeyAlignForm::KeyAlignForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                           int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    const int32_t buttonWidth = 4 * LineHeight();
    const int32_t buttonHeight = 3 * LineHeight();
    auto toggle = [&](const char* text, uint16_t picture, const char* tip) {
        auto* button =
            new PictureToggleButton(this, "ButtonPanMode", 0, 0, buttonWidth, buttonHeight, picture, picture, text);
        button->SetToolTip(tip);
        return button;
    };
    auto button = [&](const char* name, const char* text, uint16_t picture, const char* tip) {
        auto* made = new PictureButton(this, name, 0, 0, buttonWidth, buttonHeight, picture, picture, text);
        made->SetToolTip(tip);
        return made;
    };
    recenterToggle_ = toggle("Recenter", 164, "Toggles re-centering the view whenever a new coordinate is chosen.");
    translateToggle_ = toggle("Translate", 149, "Toggles the ability to pan the views to center them.");
    zoomInButton_ = button("ButtonZoomIn", "Zoom In", 160, "Zoom in the views.");
    zoomOutButton_ = button("ButtonZoomOut", "Zoom Out", 161, "Zoom out the views.");
    alignToggle_ = toggle("Align", 150, "Toggles the ability to align or just view the alignment.");
    // Replaces the name that the lambda gives to each toggle it makes.
    alignToggle_->SetName("AlignModeButton");
    // Without the switch autoButton_ stays null, so the column, StartAutoRegistration and
    // EventOccured each test for that.
    if (SemiAutoRegistration)
        autoButton_ = button("ButtonAutoRegister", "Auto", 163, "Attempt to auto-register with the scans.");
    resetButton_ = button("ButtonReset", "Reset", 170, "Reset the current alignment to the original configuration.");

    key3D_ = new KeyControl3D(this, "Key3D", 0, 0, KeySide, KeySide);
    axialKey_ = new KeyControlAxial(this, "KeyAxial", 0, 0, KeySide, KeySide);
    sagittalKey_ = new KeyControlSagittal(this, "KeySagittal", 0, 0, KeySide, KeySide);
    coronalKey_ = new KeyControlCoronal(this, "KeyCoronal", 0, 0, KeySide, KeySide);

    // One spacer object serves for all the gaps, both within the column and between the column and
    // the grid.
    Spacer* spacer = DefaultSpacer();
    auto* column = new VerticalLayout();
    column->AddControls({recenterToggle_, spacer, translateToggle_, spacer, zoomInButton_, spacer, zoomOutButton_,
                         spacer, alignToggle_, spacer});
    if (autoButton_ != nullptr)
        column->AddControls({autoButton_, spacer});
    column->AddControl(resetButton_);
    // The keys form a two by two grid: axial and 3-D on top, sagittal and coronal below.
    auto* topRow = new EqualSizedLayout();
    topRow->SetFlags(EqualSizedLayout::SideBySide);
    topRow->AddControls({axialKey_, key3D_});
    auto* bottomRow = new EqualSizedLayout();
    bottomRow->SetFlags(EqualSizedLayout::SideBySide);
    bottomRow->AddControls({sagittalKey_, coronalKey_});
    auto* grid = new EqualSizedLayout();
    grid->SetFlags(EqualSizedLayout::Stacked);
    grid->AddLayout(topRow);
    grid->AddLayout(bottomRow);
    auto* row = new HorizontalLayout();
    row->AddLayout(column);
    row->AddControl(spacer);
    row->AddLayout(new StretchLayout(StretchBothWays, grid));
    auto* content = new VerticalLayout();
    content->AddLayout(new StretchLayout(StretchBothWays, row));
    contentLayout_ = content;
    contentLayout_->AttachItems();
    SetText("Alignment");
    Arrange(10, 10);
    // The base call is deliberate: this class's Hide would also run HideSteps, which would hide
    // the structures and clear the modes of the atlas view merely because the form was built.
    Control::Hide();
}

// Runs on the main thread. The displays are recorded before they are switched off, because
// HideSteps gives back exactly what the record holds.
void KeyAlignForm::ShowSteps() {
    Control::SetFocus(this);
    const auto settings = CurrentSettings();
    if (settings && CurrentArea()) {
        settings->AlignMode = false;
        settings->PanMode = false;
    }
    // The hover-text slot is set exactly while the root document exists.
    if (settings && GetAtlasHooks().hoverText) {
        // A second Show keeps what the first found, not the displays it switched off.
        if (!heldDisplays_)
            heldDisplays_ = HeldDisplays{settings, settings->Enabled2D, settings->Enabled3D};
        // With 2-D on and 3-D off at the first Show, the record holds true and false. Recording
        // again on a second Show would store false and false, and Hide would then leave the 2-D
        // display off.
        settings->Enabled2D = false;
        settings->Enabled3D = false;
    }
}

void KeyAlignForm::HideSteps() {
    if (const auto settings = CurrentSettings()) {
        settings->AlignMode = false;
        settings->PanMode = false;
    }
    if (const auto area = CurrentArea())
        area->ShowAllStructures(false, false);
    if (heldDisplays_) {
        // The record may have gone with its body area, and then there is nothing to give back. If
        // the view has moved on to other settings, those are left alone.
        if (const auto held = heldDisplays_->settings.lock()) {
            held->Enabled2D = heldDisplays_->enabled2D;
            held->Enabled3D = heldDisplays_->enabled3D;
        }
        // Emptied so that the next Show records the displays afresh.
        heldDisplays_.reset();
    }
}

void KeyAlignForm::Show() {
    if (IsMainThread())
        ShowSteps();
    else
        MainTaskQueue().Post([this] { ShowSteps(); });
    // Runs on the calling thread in either case, so from a worker the form can be shown before the
    // posted steps have run.
    Form::Show();
}

void KeyAlignForm::Hide() {
    if (IsMainThread())
        HideSteps();
    else
        MainTaskQueue().Post([this] { HideSteps(); });
    Form::Hide();
}

bool KeyAlignForm::OnKey(int32_t code) {
    // Going through EventOccured holds Escape to the same condition as the close box: without draw
    // settings the form stays open.
    if (code == EscapeKey)
        EventOccured(GetCloseBox());
    return true;
}

bool KeyAlignForm::SerializeState(bool, int32_t, TiXmlNode*) {
    return true;
}

void KeyAlignForm::OnUpdate() {
    if (const auto settings = CurrentSettings()) {
        // The toggles keep raw pointers into this record, so the form must own a share of it.
        // Binding on each update follows a newly loaded body area; without settings the old record
        // and the old pointers stay together.
        bound_ = settings;
        alignToggle_->BindValue(&settings->AlignMode, false);
        translateToggle_->BindValue(&settings->PanMode, false);
        recenterToggle_->BindValue(&settings->Recenter, false);
    }
    VolumeRenderingEnabled = false;
}

void KeyAlignForm::StartAutoRegistration() {
    if (autoButton_ == nullptr || autoButton_->IsDisabled())
        return;
    // Disabled here, on the main thread, so a second press in the same frame starts nothing.
    autoButton_->Disable();
    // The worker's lambda takes the button alone and does not reach through the form.
    PictureButton* button = autoButton_;
    // The result is not used, so the button comes back after a failed registration too. Enable is
    // posted because controls are changed on the main thread.
    const WorkerHandle worker = StartGLWorker("AutoRegistration", [button] {
        RunAutoRegistration();
        MainTaskQueue().Post([button] { button->Enable(); });
    });
    // A worker that did not start will never post the Enable, so it is done here.
    if (!worker.IsValid())
        autoButton_->Enable();
}

void KeyAlignForm::Reset() {
    if (AtlasView == nullptr)
        return;
    const std::shared_ptr<VolumeTexture> volume = AtlasView->GetVolume();
    if (volume && !volume->GetVolumes().empty())
        volume->SetTransform(glm::dmat4(1.0));
    // The totals are the angles that a right click on a rotate handle turns back. Once the
    // transform is the identity again, an old total of 15 would turn the volume by 15 degrees
    // instead of undoing anything.
    axialKey_->SetRotationTotal(0.0f);
    sagittalKey_->SetRotationTotal(0.0f);
    coronalKey_->SetRotationTotal(0.0f);
    if (const auto area = CurrentArea()) {
        area->KeyViewZoom = 1.0;
        area->KeyViewPan = glm::dvec3(0.0);
    }
}

void KeyAlignForm::EventOccured(Control* sender) {
    const auto settings = CurrentSettings();
    const auto area = CurrentArea();
    // The null test matters here and for autoButton_: a null sender would otherwise match a button
    // that does not exist.
    if (sender != nullptr && sender == GetCloseBox()) {
        if (settings)
            Hide();
    } else if (sender == alignToggle_) {
        // Align mode shows the structures on both sides and leaving it hides them again. Switching
        // align on ends pan mode, and the translate branch does the reverse, so a press leaves at
        // most one of the two on.
        const bool on = alignToggle_->IsChecked();
        if (area)
            area->ShowAllStructures(on, on);
        if (on && settings)
            settings->PanMode = false;
    } else if (sender == translateToggle_) {
        if (translateToggle_->IsChecked() && settings)
            settings->AlignMode = false;
    } else if (sender == zoomInButton_) {
        if (area)
            area->KeyViewZoom *= ZoomStep;
    } else if (sender == zoomOutButton_) {
        if (area)
            area->KeyViewZoom *= 1.0 / ZoomStep;
    } else if (sender != nullptr && sender == autoButton_) {
        StartAutoRegistration();
    } else if (sender == resetButton_) {
        Reset();
    } else if (sender != recenterToggle_) {
        Form::EventOccured(sender);
    }
}
