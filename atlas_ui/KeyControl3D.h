// The 3-D orientation key: the body area's 3-D view drawn into the control's own viewport,
// with the 3-D view's mouse handling and a wheel that changes the viewing distance. Main
// thread.
#pragma once

#include "gui/Control.h"

class KeyControl3D : public Control {
  public:
    KeyControl3D(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);

    // Switches volume rendering off: the key shows the template alone.
    void OnUpdate() override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    // Shift steps the distance by the wheel amount, otherwise by five times it; always handled.
    void OnMouseWheel(MouseEventArgs& event) override;
};

struct DrawSettings;
// The 3-D key's wheel on the viewing distance, clamped to its limits.
void StepKeyDistance(DrawSettings& settings, double wheel, bool shift);
