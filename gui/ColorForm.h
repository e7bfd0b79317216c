// The one shared colour picker: the hue wheel, brightness and opacity sliders, the previous and
// new colour with its components, and a column of named colours. Every change reaches the bound
// colour variable at once; Save confirms and calls back, the close box puts the opening colour
// back; either forgets the variable. Main thread.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "gui/Form.h"

class Button;
class ColorExample;
class ColorKey;
class Label;
class Slider;

struct NamedColor {
    const char* name;
    ColorRGBA color;
};
// The picker's named colours, in the order it shows them.
extern const std::array<NamedColor, 18> NamedColors;

class ColorForm : public Form {
  public:
    using Callback = std::function<void(Control* requester, ColorRGBA* color)>;

    ColorForm(Control* parent, const std::string& name, int32_t top, int32_t left);
    // The controls go with the content layout (the Form part).
    ~ColorForm() override;

    // Binds the variable (null: none, black as the previous colour), sets wheel and sliders from
    // it, remembers requester and callback, keeps the form on screen, shows and raises it.
    void Open(ColorRGBA* color, Control* requester, Callback callback);
    // When the form is bound to the variable (which is about to go): unbinds it and hides the form.
    void Release(const ColorRGBA* color);
    // The new colour, its component labels and the bound variable take the colour.
    void SetColor(const ColorRGBA& color);
    // Always opaque: the GUI alpha is 255 while the form draws, restored after (also on a throw).
    void Draw() override;
    void EventOccured(Control* sender) override;

    ColorKey* GetWheel() const { return wheel_; }
    ColorExample* GetPreviousColor() const { return previous_; }
    ColorExample* GetNewColor() const { return new_; }
    Slider* GetBrightnessSlider() const { return brightness_; }
    Slider* GetOpacitySlider() const { return opacity_; }
    Label* GetComponentLabel(int32_t index) const { return components_[static_cast<size_t>(index)]; }
    const std::vector<ColorExample*>& GetSwatches() const { return swatches_; }
    Button* GetSaveButton() const { return save_; }
    ColorRGBA* GetBoundColor() const { return bound_; }

  private:
    ColorKey* wheel_ = nullptr;
    ColorExample* previous_ = nullptr;
    ColorExample* new_ = nullptr;
    Label* brightnessLabel_ = nullptr;
    Slider* brightness_ = nullptr;
    Label* opacityLabel_ = nullptr;
    Slider* opacity_ = nullptr;
    std::array<Label*, 3> components_{};
    std::vector<ColorExample*> swatches_;
    Button* save_ = nullptr;
    ColorRGBA* bound_ = nullptr;
    Control* requester_ = nullptr;
    Callback callback_;
};

// The shell's shared picker (null until it makes one); ColorSelector opens it.
ColorForm* SharedColorForm();
void SetSharedColorForm(ColorForm* form);
