// The "Volume Visualization" tool window: volume ray casting on or off, the ray-casting method,
// the "Confocal" sampling offset, the clip-plane window, 4-D playback with its rate and
// transfer-function synchronisation, and below them the histogram. It keeps no state of its
// own: every frame it binds its controls to the atlas view's current set and frame again.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Form.h"

class DropDownBox;
class Label;
class Slider;
class TextBox;
class ToggleButton;
class WindowHistogram;

class WindowingForm : public Form {
  public:
    WindowingForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~WindowingForm() override;

    void OnUpdate() override;
    void EventOccured(Control* sender) override;

    WindowHistogram* GetHistogram() const { return histogram_; }
    Label* GetSBandLabel() const { return label_; }
    Slider* GetSBandSlider() const { return slider_; }
    ToggleButton* GetVolumeRenderToggle() const { return volumeRender_; }
    ToggleButton* GetClipToggle() const { return clipToggle_; }
    ToggleButton* GetPlayToggle() const { return play_; }
    ToggleButton* GetSynchronizeToggle() const { return synchronize_; }
    TextBox* GetRateBox() const { return rate_; }
    DropDownBox* GetMethodList() const { return methods_; }

  private:
    // Owned through the content layout.
    WindowHistogram* histogram_ = nullptr;
    Label* label_ = nullptr;
    Slider* slider_ = nullptr;
    ToggleButton* volumeRender_ = nullptr;
    ToggleButton* clipToggle_ = nullptr;
    ToggleButton* play_ = nullptr;
    ToggleButton* synchronize_ = nullptr;
    TextBox* rate_ = nullptr;
    DropDownBox* methods_ = nullptr;
};
