// The volume list's row of one mesh object of the current set: the common row with the object's
// name and kind text, its colour always shown. It holds the object weakly.
//
// The colour picker binds a ColorRGBA, which an object's colour (four bytes) is not; and the
// object may go while the picker is open. So every object row opens the picker on one shared
// record and remembers the object weakly: the volume form copies the record into that object
// each frame while the picker is bound to it, and Save copies it once more. The picker never
// points into an object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/GuiTheme.h"
#include "volume_tools/VolumeObjectProtector.h"
#include "volume_tools/VolumeTextureInfo.h"

class Label;
class VolumeTextureObject;

class ObjectVolumeTextureInfo : public VolumeTextureInfo, public VolumeObjectProtector {
  public:
    // Requires an object.
    ObjectVolumeTextureInfo(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                            int32_t height, const std::shared_ptr<VolumeTextureObject>& object);
    ~ObjectVolumeTextureInfo() override;

    // The colour preview, the border of the current object and the toggle's copy of the flag.
    void OnUpdate() override;
    void EventOccured(Control* sender) override;

    // The picked colour becomes the object's colour (nothing for a gone object or no colour).
    static void OnColorPicked(const std::weak_ptr<VolumeTextureObject>& object, const ColorRGBA* color);
    // Yes (1) removes the object from its set; any other answer keeps it.
    static void OnConfirmRemove(const std::weak_ptr<VolumeTextureObject>& object, int32_t button);
    // The record the picker is bound to for object rows, and the object it was opened for.
    static ColorRGBA& PickerRecord();
    static std::weak_ptr<VolumeTextureObject>& PickerObject();
    // While the shared picker is shown and bound to the record: the record into the object, when
    // that still exists. Main thread, every frame.
    static void FollowPicker();

    Label* GetNameLabel() const { return name_; }
    Label* GetTypeLabel() const { return type_; }

  private:
    Label* name_ = nullptr;
    Label* type_ = nullptr;
};
