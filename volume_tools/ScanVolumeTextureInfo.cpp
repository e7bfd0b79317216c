/*
 * Shows one volume as a list row and carries out the row's buttons on the set that owns the
 * volume. The constructor writes the texts once, while OnUpdate reads the kind, colour, hidden
 * flag and current volume anew, so changes made elsewhere appear. EventOccured turns the pressed
 * control into a call on the set and then selects the volume, with Align as the exception. Colour
 * and removal answers arrive later in static methods, which lock a weak reference and do nothing
 * once the volume is gone.
 */
#include "volume_tools/ScanVolumeTextureInfo.h"

#include "gui/ArrowButtons.h"
#include "gui/Button.h"
#include "gui/ColorExample.h"
#include "gui/ColorForm.h"
#include "gui/Label.h"
#include "gui/MessageBoxForm.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "navigation/VectorText.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeTexture.h"
#include "volume_tools/VolumeRegistrationForm.h"

std::string VolumeKindText(int32_t kind) {
    switch (kind) {
    case 0:
        return "Scan";
    case 1:
        return "ROI";
    case 2:
        return "DTI";
    default:
        return "";
    }
}

std::shared_ptr<VolumeTexture> SetOfVolume(const std::shared_ptr<BasicVolumeTexture>& volume) {
    // The cast also gives null when the parent is something other than a volume set.
    return volume ? std::dynamic_pointer_cast<VolumeTexture>(volume->GetParent()) : nullptr;
}

ScanVolumeTextureInfo::ScanVolumeTextureInfo(Control* parent, const std::string& name, int32_t top, int32_t left,
                                             int32_t width, int32_t height,
                                             const std::shared_ptr<BasicVolumeTexture>& volume)
    : VolumeTextureInfo(parent, name, top, left, width, height), BasicVolumeTextureProtector(volume) {
    align_ = new Button(this, "ButtonAlign", 0, 0, "Align");
    name_ = new Label(this, "ImageName", 0, 0, 0, "Name: \t" + volume->name, LabelAlignLeft);
    size_ =
        new Label(this, "ImageSize", 0, 0, 0,
                  "Size: \t" + FormatVector3d("%x mm x %y mm x %z mm", volume->size.x, volume->size.y, volume->size.z),
                  LabelAlignLeft);
    dimensions_ = new Label(this, "ImageDimensions", 0, 0, 0,
                            "Dims: \t" + FormatVector3i(volume->width, volume->height, volume->depth, "(%x, %y, %z)"),
                            LabelAlignLeft);
    type_ = new Label(this, "ImageType", 0, 0, 0, "Type: \t" + VolumeKindText(volume->GetKind()), LabelAlignLeft);
    const auto set = SetOfVolume(volume);
    // The set's answer takes precedence; the volume's own flag counts only when it has no set.
    // OnUpdate and the visibility toggle follow the same rule.
    ShowHiddenFlag(set ? set->IsVolumeHidden(volume) : volume->hidden);

    LayOutRow({visible_, align_, delete_}, {name_, size_, dimensions_, type_});
    // Starts hidden; OnUpdate shows it once it finds a volume of kind 1.
    colorPreview_->Hide();
}

ScanVolumeTextureInfo::~ScanVolumeTextureInfo() {
    alive_.reset();
    BasicVolumeTextureProtector::SetVolume(nullptr);
}

void ScanVolumeTextureInfo::OnUpdate() {
    Panel::OnUpdate();
    const auto volume = GetVolume();
    if (!volume)
        return;
    const int32_t kind = volume->GetKind();
    if (kind == 0 || kind == 2) {
        colorPreview_->Hide();
    } else if (kind == 1) {
        // Read on each update, so a colour picked after the row was built shows up here.
        const auto color = volume->GetColor();
        colorPreview_->color = ColorRGBA{color[0], color[1], color[2], color[3]};
        colorPreview_->Show();
    }
    const auto set = SetOfVolume(volume);
    ShowHiddenFlag(set ? set->IsVolumeHidden(volume) : volume->hidden);
    if (set) {
        SetDrawBorder(set->GetCurrentVolume() == volume);
        if (set->GetFirstVolume() == volume)
            align_->Hide();
    }
}

void ScanVolumeTextureInfo::EventOccured(Control* sender) {
    const auto volume = GetVolume();
    const auto set = SetOfVolume(volume);
    // The callbacks below capture this copy, because a captured shared pointer would keep a
    // removed volume alive while a dialog is open.
    const std::weak_ptr<BasicVolumeTexture> weak = volume;
    if (sender == align_) {
        // Aligning keeps the current volume: the registration form works on the one it is given.
        if (volume)
            if (auto* form = dynamic_cast<VolumeRegistrationForm*>(FindToolForm("VolumeRegistrationForm")))
                form->AlignVolume(volume);
        return;
    }
    if (sender == moveUp_) {
        // A set implies a volume, since SetOfVolume gives null for a null volume, so this one test
        // covers both.
        if (set)
            set->MoveVolumeUp(volume);
    } else if (sender == moveDown_) {
        if (set)
            set->MoveVolumeDown(volume);
    } else if (sender == visible_) {
        if (!volume) {
            // With no volume there is nothing to hide or show, so the toggle's change is taken
            // back.
            UndoToggle();
        } else if (set) {
            HiddenFlagOfToggle() ? set->HideVolume(volume) : set->ShowVolume(volume);
        } else {
            volume->hidden = HiddenFlagOfToggle();
        }
    } else if (sender == colorPreview_) {
        ColorForm* picker = SharedColorForm();
        if (picker && volume) {
            const auto color = volume->GetColor();
            // Starts the picker from the volume's present colour, not from the one its last user
            // left in the shared form.
            picker->SetColor(ColorRGBA{color[0], color[1], color[2], color[3]});
            picker->Open(nullptr, this, [weak](Control*, ColorRGBA* picked) { OnColorPicked(weak, picked); });
        }
    } else if (sender == delete_) {
        AskRemoval(
            "volume", [weak] { OnConfirmRemove(weak, MessageBoxYes); },
            [this] { BasicVolumeTextureProtector::SetVolume(nullptr); });
    }
    // Reached by every sender except Align, delete included, so the volume acted on also becomes
    // the selected one.
    if (set)
        set->SelectVolume(volume);
}

void ScanVolumeTextureInfo::OnColorPicked(const std::weak_ptr<BasicVolumeTexture>& weak, const ColorRGBA* color) {
    // The locked pointer keeps the volume alive through both calls below.
    const auto volume = weak.lock();
    if (!volume || !color)
        return;
    volume->SetColor({color->red, color->green, color->blue, color->alpha});
    // Must follow SetColor, since the rebuilt table takes its colour from the volume.
    volume->UpdateTransferFunction();
}

void ScanVolumeTextureInfo::OnConfirmRemove(const std::weak_ptr<BasicVolumeTexture>& weak, int32_t button) {
    if (button != MessageBoxYes)
        return;
    // Holds the volume through the removal, even if the set drops the last other reference; for a
    // volume already gone, SetOfVolume gives null and nothing happens.
    const auto volume = weak.lock();
    if (const auto set = SetOfVolume(volume))
        set->RemoveVolume(volume);
}
