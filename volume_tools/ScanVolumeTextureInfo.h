// The volume list's row of one volume of the current set: the common row with "Align" and the
// name, size, dimensions and type of the volume. It holds the volume weakly; the question and
// the colour picker it opens call back with the volume's weak reference, never with the row,
// because the list may rebuild (and delete the row) while either is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/GuiTheme.h"
#include "volume_tools/BasicVolumeTextureProtector.h"
#include "volume_tools/VolumeTextureInfo.h"

class BasicVolumeTexture;
class Label;
class VolumeTexture;

// "Scan", "ROI", "DTI" for kinds 0, 1, 2; empty for any other.
std::string VolumeKindText(int32_t kind);
// The set a volume belongs to (empty when it has none or the set is gone).
std::shared_ptr<VolumeTexture> SetOfVolume(const std::shared_ptr<BasicVolumeTexture>& volume);

class ScanVolumeTextureInfo : public VolumeTextureInfo, public BasicVolumeTextureProtector {
  public:
    // Requires a volume; the labels take its texts once.
    ScanVolumeTextureInfo(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                          int32_t height, const std::shared_ptr<BasicVolumeTexture>& volume);
    ~ScanVolumeTextureInfo() override;

    // The colour preview (kind 1 only), the border of the current volume, "Align" hidden on the
    // set's first volume, and the toggle's copy of the hidden flag.
    void OnUpdate() override;
    void EventOccured(Control* sender) override;

    // The picked colour becomes the volume's transfer-function colour and its table is rebuilt;
    // nothing for a gone volume or a null colour.
    static void OnColorPicked(const std::weak_ptr<BasicVolumeTexture>& volume, const ColorRGBA* color);
    // Yes (1) removes the volume from its set; any other answer keeps it.
    static void OnConfirmRemove(const std::weak_ptr<BasicVolumeTexture>& volume, int32_t button);

    Button* GetAlignButton() const { return align_; }
    Label* GetNameLabel() const { return name_; }
    Label* GetSizeLabel() const { return size_; }
    Label* GetDimensionsLabel() const { return dimensions_; }
    Label* GetTypeLabel() const { return type_; }

  private:
    Button* align_ = nullptr;
    Label* name_ = nullptr;
    Label* size_ = nullptr;
    Label* dimensions_ = nullptr;
    Label* type_ = nullptr;
    // Lets a removal answered while the row still exists clear the row's reference.
};
