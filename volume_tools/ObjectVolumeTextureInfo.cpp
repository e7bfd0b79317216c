#include "volume_tools/ObjectVolumeTextureInfo.h"

#include "gui/ArrowButtons.h"
#include "gui/Button.h"
#include "gui/ColorExample.h"
#include "gui/ColorForm.h"
#include "gui/Label.h"
#include "gui/MessageBoxForm.h"
#include "gui/ToggleButton.h"
#include "render/VolumeTexture.h"
#include "render/VolumeTextureObject.h"

namespace {

ColorRGBA ToRGBA(const std::array<uint8_t, 4>& color) {
    return ColorRGBA{color[0], color[1], color[2], color[3]};
}

} // namespace

ObjectVolumeTextureInfo::ObjectVolumeTextureInfo(Control* parent, const std::string& name, int32_t top, int32_t left,
                                                 int32_t width, int32_t height,
                                                 const std::shared_ptr<VolumeTextureObject>& object)
    : VolumeTextureInfo(parent, name, top, left, width, height), VolumeObjectProtector(object) {
    name_ = new Label(this, "ImageName", 0, 0, 0, "Name: \t" + object->displayName, LabelAlignLeft);
    type_ = new Label(this, "ImageType", 0, 0, 0, "Type: \t" + object->description, LabelAlignLeft);
    ShowHiddenFlag(object->hidden.load());
    colorPreview_->color = ToRGBA(object->color);

    LayOutRow({visible_, delete_}, {name_, type_});
}

ObjectVolumeTextureInfo::~ObjectVolumeTextureInfo() {
    alive_.reset();
    VolumeObjectProtector::SetObject(nullptr);
}

void ObjectVolumeTextureInfo::OnUpdate() {
    Panel::OnUpdate();
    const auto object = GetObject();
    if (!object)
        return;
    colorPreview_->color = ToRGBA(object->color);
    ShowHiddenFlag(object->hidden.load());
    if (const auto set = object->GetParent())
        SetDrawBorder(set->GetCurrentObject() == object);
}

void ObjectVolumeTextureInfo::EventOccured(Control* sender) {
    const auto object = GetObject();
    const auto set = object ? object->GetParent() : nullptr;
    const std::weak_ptr<VolumeTextureObject> weak = object;
    if (sender == moveUp_) {
        if (set)
            set->MoveObjectUp(object);
    } else if (sender == moveDown_) {
        if (set)
            set->MoveObjectDown(object);
    } else if (sender == visible_) {
        if (object)
            object->hidden = HiddenFlagOfToggle();
        else
            UndoToggle();
    } else if (sender == colorPreview_) {
        ColorForm* picker = SharedColorForm();
        if (picker && object) {
            PickerRecord() = ToRGBA(object->color);
            PickerObject() = object;
            picker->Open(&PickerRecord(), this, [weak](Control*, ColorRGBA* picked) { OnColorPicked(weak, picked); });
        }
    } else if (sender == delete_) {
        AskRemoval(
            "object", [weak] { OnConfirmRemove(weak, MessageBoxYes); },
            [this] { VolumeObjectProtector::SetObject(nullptr); });
    }
    if (set)
        set->SelectObject(object);
}

void ObjectVolumeTextureInfo::OnColorPicked(const std::weak_ptr<VolumeTextureObject>& weak, const ColorRGBA* color) {
    const auto object = weak.lock();
    if (!object || !color)
        return;
    object->color = {color->red, color->green, color->blue, color->alpha};
}

void ObjectVolumeTextureInfo::OnConfirmRemove(const std::weak_ptr<VolumeTextureObject>& weak, int32_t button) {
    if (button != MessageBoxYes)
        return;
    const auto object = weak.lock();
    if (const auto set = object ? object->GetParent() : nullptr)
        set->RemoveObject(object);
}

ColorRGBA& ObjectVolumeTextureInfo::PickerRecord() {
    static ColorRGBA record;
    return record;
}

std::weak_ptr<VolumeTextureObject>& ObjectVolumeTextureInfo::PickerObject() {
    static std::weak_ptr<VolumeTextureObject> object;
    return object;
}

void ObjectVolumeTextureInfo::FollowPicker() {
    ColorForm* picker = SharedColorForm();
    if (!picker || picker->IsHidden() || picker->GetBoundColor() != &PickerRecord())
        return;
    if (const auto object = PickerObject().lock())
        object->color = {PickerRecord().red, PickerRecord().green, PickerRecord().blue, PickerRecord().alpha};
}
