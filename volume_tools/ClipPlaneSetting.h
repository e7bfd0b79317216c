// One row of the clip-plane panel: the check box that switches its plane on and the slider of
// the plane's fraction along its axis (shown only while the box is checked). A change computes
// the plane's cap corners and equation into its record and tells the panel.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Control.h"

class CheckBox;
class Slider;
struct ClipPlaneRecord;

class ClipPlaneSetting : public Control {
  public:
    static constexpr int32_t RowHeight = 24;
    static constexpr int32_t SliderHeight = 20;

    ClipPlaneSetting(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                     ClipPlaneRecord* record, int32_t glPlane, int32_t axis, int32_t side);
    ~ClipPlaneSetting() override;

    void OnUpdate() override;
    void EventOccured(Control* sender) override;
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;

    CheckBox* GetEnabledBox() const { return enabled_; }
    Slider* GetFractionSlider() const { return slider_; }
    ClipPlaneRecord* GetRecord() const { return record_; }
    int32_t GetGLPlane() const { return glPlane_; }
    int32_t GetAxis() const { return axis_; }
    int32_t GetSide() const { return side_; }
    float GetFraction() const { return fraction_; }

  private:
    ClipPlaneRecord* record_ = nullptr;
    int32_t glPlane_ = 0;
    int32_t axis_ = 0;
    int32_t side_ = 0;
    float fraction_ = 0.5f;
    CheckBox* enabled_ = nullptr;
    Slider* slider_ = nullptr;
};
