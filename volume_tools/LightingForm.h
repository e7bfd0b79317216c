// The lighting values of the 3-D volume rendering: three sliders bound every frame to the atlas
// view's ambient, diffuse and specular strengths, and a box for the specular shininess. The
// form keeps no copy: the ray caster reads the same fields at its next draw.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Form.h"

class Label;
class Slider;
class TextBox;

class LightingForm : public Form {
  public:
    LightingForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~LightingForm() override;

    void OnUpdate() override;
    void EventOccured(Control* sender) override;

    Slider* GetAmbientSlider() const { return ambient_; }
    Slider* GetDiffuseSlider() const { return diffuse_; }
    Slider* GetSpecularSlider() const { return specular_; }
    TextBox* GetShininessBox() const { return shininess_; }

  private:
    // Owned through the content layout.
    Label* ambientLabel_ = nullptr;
    Label* diffuseLabel_ = nullptr;
    Label* specularLabel_ = nullptr;
    Label* shininessLabel_ = nullptr;
    Slider* ambient_ = nullptr;
    Slider* diffuse_ = nullptr;
    Slider* specular_ = nullptr;
    TextBox* shininess_ = nullptr;
};

// The shininess a box text gives: a number above 0 and finite; false leaves the value alone
// (a pasted "-5" or a run of digits beyond a float would make the specular term infinite).
bool ShininessFromText(const std::string& text, float& shininess);
