// The displacement's tool window: a switch, a centre picked in the atlas's axial view, and the
// mass effect and infiltration with which the atlas drawing is deformed around the centre.
// The form only holds the values; the element program's set-up reads them every frame through
// the atlas hooks' displacement slot, which this form fills while it exists. Main thread.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

#include "atlas/AtlasHooks.h"
#include "gui/Form.h"

class Label;
class PictureToggleButton;
class Slider;

class DisplacementForm : public Form {
  public:
    // Fills the atlas hooks' displacement slot.
    DisplacementForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                     int32_t height);
    // Empties the slot and gives up the body area's pick when it still points here.
    ~DisplacementForm() override;

    // The centre in the atlas's scene coordinates; a hidden form gives up the pick instead. A
    // point with a coordinate that is not finite is refused (logged) and changes nothing.
    void SetDisplacementCentre(double x, double y, double z);
    // The body area's pick callback; the user data is the form.
    static void OnPickDisplacementCentre(void* form, double x, double y, double z);
    // What the element program reads.
    DisplacementState GetState() const;

    // Keeps picking armed while "ButtonSelect" is checked.
    void OnUpdate() override;
    void EventOccured(Control* sender) override;

    const glm::dvec3& GetCentre() const { return centre_; }
    PictureToggleButton* GetEnableButton() const { return enable_; }
    PictureToggleButton* GetSelectButton() const { return select_; }
    Label* GetPositionLabel() const { return position_; }
    Slider* GetAmplitudeSlider() const { return amplitudeSlider_; }
    Slider* GetInfiltrationSlider() const { return infiltrationSlider_; }

  private:
    void ArmPick();

    bool enabled_ = false;
    glm::dvec3 centre_{0.0};
    bool selecting_ = false;
    float amplitude_ = 0.0f;
    float infiltration_ = 0.0f;
    // Owned through the content layout.
    PictureToggleButton* enable_ = nullptr;
    PictureToggleButton* select_ = nullptr;
    Label* position_ = nullptr;
    Label* amplitudeLabel_ = nullptr;
    Label* infiltrationLabel_ = nullptr;
    Slider* amplitudeSlider_ = nullptr;
    Slider* infiltrationSlider_ = nullptr;
};
