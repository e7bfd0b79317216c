// The axial orientation key: the cursor's slice, x to the right and y downwards.
#pragma once

#include "atlas_ui/KeyControlBase.h"

class KeyControlAxial : public KeyControlBase {
  public:
    KeyControlAxial(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
};
