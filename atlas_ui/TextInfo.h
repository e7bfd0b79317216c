// A plain text line of a knowledge page: a label named "Label" with white as its highlight.
#pragma once

#include <string>

#include "gui/Label.h"

class TextInfo : public Label {
  public:
    TextInfo(Control* parent, int32_t top, int32_t left, int32_t width, const std::string& text);
    // Passed on to the page, so the page scrolls over text too.
    void OnMouseWheel(MouseEventArgs& event) override;
};
