// The sagittal orientation key: the cut at the sagittal cut position, y to the right and z upwards.
#pragma once

#include "atlas_ui/KeyControlBase.h"

class KeyControlSagittal : public KeyControlBase {
  public:
    KeyControlSagittal(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height);
};
