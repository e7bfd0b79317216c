// A plain clickable colour swatch (the picker's named colours and previous/new colour, tool
// forms' swatches): a click tells the parent.
#pragma once

#include "gui/Control.h"

// The swatch quad of the colour controls: (0, 0)-(width, height) in the colour's R, G, B with
// the GUI alpha.
void FillColorSwatch(int32_t width, int32_t height, const ColorRGBA& color);

class ColorExample : public Control {
  public:
    ColorExample(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
                 const ColorRGBA& color, const std::string& toolTip);
    ~ColorExample() override;

    void DrawContent() override;
    void OnLeftClick(MouseEventArgs& event) override;
    // The release that ends a left drag acts as a click.
    void OnLeftDrag(MouseEventArgs& event) override;
    int32_t GetFixedWidth() override { return GetWidth(); }
    int32_t GetFixedHeight() override { return GetHeight(); }

    ColorRGBA color;
};
