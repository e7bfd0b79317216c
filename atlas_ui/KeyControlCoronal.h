// The coronal orientation key: the cut at the coronal cut position, x to the right and z upwards.
#pragma once

#include "atlas_ui/KeyControlBase.h"

class KeyControlCoronal : public KeyControlBase {
  public:
    KeyControlCoronal(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                      int32_t height);
};
