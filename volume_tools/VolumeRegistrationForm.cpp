/*
 * Lets the user compare a moving volume with the first volume of its set by drawing them through
 * two registration tables in three views. AlignVolume lends the tables and sets what is shown; the
 * close box has the volumes rebuild their own tables and hides the form. Pan mode and zoom are
 * static members of the view base class, so one button acts on all three views and the values do
 * not belong to this form.
 */
#include "volume_tools/VolumeRegistrationForm.h"

#include "atlas/DataSynk.h"
#include "gui/Font.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeTexture.h"
#include "volume_tools/RegistrationTransferFunctions.h"
#include "volume_tools/RegistrationVolumeViewAxial.h"
#include "volume_tools/RegistrationVolumeViewCoronal.h"
#include "volume_tools/RegistrationVolumeViewSagittal.h"

namespace {

constexpr int32_t StretchBothWays = 3;
constexpr int32_t ViewSide = 150;

// Without a font the height is 16, and the buttons are then asked to be 64 wide and 48 high.
int32_t LineHeight() {
    return TextFont ? TextFont->lineHeight : 16;
}

} // namespace

VolumeRegistrationForm::VolumeRegistrationForm(Control* parent, const std::string& name, int32_t top, int32_t left,
                                               int32_t width, int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    const int32_t buttonWidth = 4 * LineHeight();
    const int32_t buttonHeight = 3 * LineHeight();
    panToggle_ = new PictureToggleButton(this, "ButtonPanMode", 0, 0, buttonWidth, buttonHeight, 149, 149, "Translate");
    panToggle_->SetToolTip("Toggles the ability to pan the views to center them.");
    zoomIn_ = new PictureButton(this, "ButtonZoomIn", 0, 0, buttonWidth, buttonHeight, 160, 160, "Zoom In");
    zoomIn_->SetToolTip("Zoom in the views.");
    zoomOut_ = new PictureButton(this, "ButtonZoomOut", 0, 0, buttonWidth, buttonHeight, 161, 161, "Zoom Out");
    zoomOut_->SetToolTip("Zoom out the views.");
    axial_ = new RegistrationVolumeViewAxial(this, "VolumeAxial", 0, 0, ViewSide, ViewSide);
    sagittal_ = new RegistrationVolumeViewSagittal(this, "VolumeSagittal", 0, 0, ViewSide, ViewSide);
    coronal_ = new RegistrationVolumeViewCoronal(this, "VolumeCoronal", 0, 0, ViewSide, ViewSide);

    auto* column = new VerticalLayout();
    column->AddControls({panToggle_, zoomIn_, zoomOut_});
    auto* views = new EqualSizedLayout();
    views->SetFlags(EqualSizedLayout::SideBySide);
    // The list type is spelled out because the three views have different pointer types, so no
    // common one could be deduced.
    for (Control* view : std::initializer_list<Control*>{axial_, sagittal_, coronal_})
        views->AddLayout(new StretchLayout(StretchBothWays, view));
    auto* row = new HorizontalLayout();
    row->AddLayout(column);
    row->AddControl(DefaultSpacer());
    row->AddLayout(new StretchLayout(StretchBothWays, views));
    auto* content = new VerticalLayout();
    content->AddLayout(row);
    contentLayout_ = content;
    contentLayout_->AttachItems();
    SetResizable(true, true, true, true);
    Arrange(10, 10);
}

void VolumeRegistrationForm::OnUpdate() {
    panToggle_->BindValue(&RegistrationVolumeViewBase::PanMode, false);
}

void VolumeRegistrationForm::EventOccured(Control* sender) {
    if (sender != nullptr && sender == GetCloseBox()) {
        if (AtlasView != nullptr) {
            if (const auto set = AtlasView->GetVolume()) {
                // Both volumes may carry a registration table. When the current volume is also the
                // first, it is simply updated twice.
                if (const auto current = set->GetCurrentVolume())
                    current->UpdateTransferFunction();
                if (const auto first = set->GetFirstVolume())
                    first->UpdateTransferFunction();
            }
        }
        Hide();
        return;
    }
    // The close box is handled above this test, so the form can be closed without an atlas view.
    if (AtlasView == nullptr)
        return;
    // The factors are reciprocal, so a step in and a step out lead back to the start: 2.0 becomes
    // 2.2, then 2.0 again up to rounding.
    if (sender == zoomIn_)
        RegistrationVolumeViewBase::Zoom = RegistrationVolumeViewBase::Zoom * ZoomInFactor;
    else if (sender == zoomOut_)
        RegistrationVolumeViewBase::Zoom = ZoomOutFactor * RegistrationVolumeViewBase::Zoom;
}

void VolumeRegistrationForm::AlignVolume(const std::shared_ptr<BasicVolumeTexture>& moving) {
    // The cast gives null when the parent is not a VolumeTexture; the form then opens with its
    // views unchanged.
    const auto set = moving ? std::dynamic_pointer_cast<VolumeTexture>(moving->GetParent()) : nullptr;
    if (set) {
        RegistrationTransferFunctions.fixed.UpdateLookupTable();
        RegistrationTransferFunctions.moving.UpdateLookupTable();
        // The current volume gets its own table back before the registration tables are handed
        // out. Done later, this would wipe a table just copied whenever the current volume is also
        // the first or the moving one.
        if (const auto current = set->GetCurrentVolume()) {
            current->UpdateTransferFunction();
            set->HideVolume(current);
        }
        set->HideVolumes(false);
        // Showing comes after the hiding calls, which would otherwise undo it.
        if (const auto first = set->GetFirstVolume()) {
            first->CopyLookupTable(RegistrationTransferFunctions.fixed);
            set->ShowVolume(first);
        }
        moving->CopyLookupTable(RegistrationTransferFunctions.moving);
        set->ShowVolume(moving);
        axial_->SetVolume(moving);
        sagittal_->SetVolume(moving);
        coronal_->SetVolume(moving);
    }
    Show();
    BringToFront();
}
