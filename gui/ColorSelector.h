// A square swatch one text line high bound to a colour variable; a click opens the shared
// ColorForm on that variable, and its Save tells the selector's parent.
#pragma once

#include "gui/Control.h"

class ColorSelector : public Control {
  public:
    ColorSelector(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
                  ColorRGBA* boundColor);
    ~ColorSelector() override;

    void DrawContent() override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    // The GUI font's line height.
    int32_t GetFixedWidth() override;
    int32_t GetFixedHeight() override;

    // The callback the selector gives the form: the requester's parent hears of the change.
    static void ColorChosen(Control* requester, ColorRGBA* color);

    ColorRGBA* GetBoundColor() const { return bound_; }

  private:
    ColorRGBA* bound_ = nullptr;
};
