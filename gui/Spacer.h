// An empty control of fixed size that keeps room free between the items of a layout; the
// only gaps layouts have. Four shared spacers serve the whole program.
#pragma once

#include "gui/Control.h"

class Spacer : public Control {
  public:
    Spacer(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);

    // A spacer keeps the size it was built with.
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    int32_t GetFixedWidth() override;
    int32_t GetFixedHeight() override;
};

// The shared spacers "TinySpacer" 2 x 2, "DefaultSpacer" 4 x 4, "DoubleSpacer" 8 x 8 and
// "QuadSpacer" 16 x 16, without parent at (0, 0). Layouts list the same instance in many
// places and never delete it. Made on first use and never destroyed.
Spacer* TinySpacer();
Spacer* DefaultSpacer();
Spacer* DoubleSpacer();
Spacer* QuadSpacer();
// Whether the control is one of the four shared spacers.
bool IsSharedSpacer(const Control* control);
