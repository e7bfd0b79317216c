// The horizontal rule: a 2-unit white line across the control at half its height, drawn
// between groups of rows (volume list, knowledge pages). It never takes mouse input.
#pragma once

#include <string>

#include "gui/Control.h"

class HR : public Control {
  public:
    HR(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    // Always false: a click over the line reaches what lies behind it.
    bool Contains(const MouseEventArgs& event) override;
    void DrawContent() override;
};
