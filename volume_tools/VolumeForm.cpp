/*
 * Joins a list of volumes and objects, a slice view and a histogram in one window around the atlas
 * view's set. A change of the current volume reaches the window through the update, which reads it
 * anew each time and hands it to the view. Events go the other way: a report from the histogram
 * applies its transfer function, and one from the close box hides the window.
 */
#include "volume_tools/VolumeForm.h"

#include "atlas/DataSynk.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeTexture.h"
#include "volume_tools/MultiVolumeView.h"
#include "volume_tools/ObjectVolumeTextureInfo.h"
#include "volume_tools/VolumeList.h"
#include "volume_tools/WindowHistogram.h"

VolumeForm::VolumeForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    list_ = new VolumeList(this, "Volumes", 0, 0, 768, 768);
    all_ = new ToggleButton(this, "ToggleAll", 0, 0, "All");
    // The view has to exist before the switch made above can be bound to its flag.
    view_ = new MultiVolumeView(this, "Volume2D", 0, 0, 512, 512);
    // Down exactly while the view draws every volume of the set; the view starts with one.
    all_->BindValue(&view_->single, true);
    histogram_ = new WindowHistogram(this, "Histogram", 0, 0, 512, 100);

    auto* column = new VerticalLayout();
    column->AddControl(all_);
    column->AddControl(view_);
    column->AddControl(DoubleSpacer());
    column->AddLayout(new StretchLayout(StretchLayout::Vertically, histogram_));
    auto* sides = new HorizontalLayout();
    sides->AddLayout(column);
    sides->AddControl(DoubleSpacer());
    sides->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, list_));
    contentLayout_ = new VerticalLayout();
    contentLayout_->AddLayout(sides);
    contentLayout_->AttachItems();
    SetText("Image Sets");
    SetResizable(true, true, false, true);
    Arrange(10, 10);
}

VolumeForm::~VolumeForm() {
    if (view_)
        view_->SetVolume(nullptr);
}

void VolumeForm::OnUpdate() {
    Form::OnUpdate();
    // Comes before the test for a set, so a colour being picked is still followed when there is
    // none.
    ObjectVolumeTextureInfo::FollowPicker();
    DataSynk* view = AtlasView;
    const auto set = view ? view->GetVolume() : nullptr;
    if (!set)
        return;
    const auto current = set->GetCurrentVolume();
    view_->SetVolume(current);
    // No current volume gives kind -1, which is neither 0 nor 2, so the histogram hides; kind 1
    // hides it too.
    const int32_t kind = current ? current->GetKind() : -1;
    if (kind == 0 || kind == 2)
        histogram_->Show();
    else
        histogram_->Hide();
}

void VolumeForm::EventOccured(Control* sender) {
    // A null sender is ruled out first, as it would equal a histogram pointer that is null.
    if (sender && sender == histogram_) {
        histogram_->ApplyTransferFunction();
        return;
    }
    if (sender && sender == static_cast<Control*>(GetCloseBox())) {
        Hide();
        return;
    }
}
