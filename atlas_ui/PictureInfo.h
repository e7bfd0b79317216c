// A picture line of a knowledge page: an image file below the program folder, named by the
// page. Names that would leave the program folder are refused and the item stays empty.
#pragma once

#include <string>

#include "gui/PictureControl.h"

class PictureInfo : public PictureControl {
  public:
    PictureInfo(Control* parent, int32_t top, int32_t left, int32_t width, int32_t height);
    // Loads the named picture (main thread, context current); false when refused or unreadable.
    bool LoadPagePicture(const std::string& name, const std::string& programFolder);
    void OnMouseWheel(MouseEventArgs& event) override;
};
