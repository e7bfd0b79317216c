// The hue and saturation wheel of the colour picker: the hue is the marker's angle, the
// saturation its distance from the centre as a fraction of the radius; value (brightness) and
// alpha come from the picker's sliders.
#pragma once

#include "gui/Control.h"

struct HsvColor {
    double hue = 0.0; // degrees
    double saturation = 0.0;
    double value = 0.0;
};

// r, g, b in 0 ... 1.
HsvColor RgbToHsv(double red, double green, double blue);

class ColorKey : public Control {
  public:
    // The radius is min(width / 2, height / 2), fixed here.
    ColorKey(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~ColorKey() override;

    void SetFromRGBA(const ColorRGBA& color);
    ColorRGBA GetRGBA() const;

    // The wheel: a disc in the text colour under three smooth fans of the hues, and the marker.
    void DrawContent() override;
    // Moves the marker to the point (clamped to the rim) and tells the parent.
    void OnLeftClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;

    float angle = 0.0f; // radians; the hue is 360 degrees minus the angle
    float saturation = 0.0f;
    float value = 1.0f;
    float alpha = 0.0f;
    int32_t GetRadius() const { return radius_; }

  private:
    int32_t radius_ = 0;
};
