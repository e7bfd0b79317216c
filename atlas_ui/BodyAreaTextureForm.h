// BodyAreaTextureForm: the "3D View" window, the body area's 3-D view in a control of its own
// beside the slice views. While it is shown the atlas view draws no 3-D view itself, and the
// view in the form stays centred, orbit-controlled and without volume rendering. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Control.h"
#include "gui/Form.h"

class BodyAreaTextureControl : public Control {
  public:
    BodyAreaTextureControl(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                           int32_t height);

    // Zeroes the 3-D panning, clears the camera's free mode and switches volume rendering off.
    void OnUpdate() override;
    // The body area's 3-D view in the control's own viewport and perspective.
    void DrawContent() override;
    // Turns the view as the atlas view's right drag does.
    void OnRightDrag(MouseEventArgs& event) override;
    // The viewing distance, five times the wheel without Shift, within the settings' limits.
    void OnMouseWheel(MouseEventArgs& event) override;
    int32_t GetFixedWidth() override { return 256; }
    int32_t GetFixedHeight() override { return 256; }
};

class BodyAreaTextureForm : public Form {
  public:
    BodyAreaTextureForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height);
    ~BodyAreaTextureForm() override;

    BodyAreaTextureControl* TextureControl() const { return control_; }

  private:
    BodyAreaTextureControl* control_ = nullptr;
};
