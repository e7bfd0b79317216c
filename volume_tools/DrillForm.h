// The drill's tool window: an origin and a destination picked in the atlas's axial view (or
// handed over by the navigation pages), a radius, and the probe the body area builds between
// them; "Report" hands the structures the probe meets to the report form. The position labels
// record which points are set: a point counts as set while its label is not empty. Main thread.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

#include "gui/Form.h"

class Label;
class PictureButton;
class PictureToggleButton;
class Slider;

class DrillForm : public Form {
  public:
    DrillForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    // Gives up the body area's pick when it still points here.
    ~DrillForm() override;

    // Points in the atlas's scene coordinates. A point with a coordinate that is not finite is
    // refused (logged) and changes nothing.
    void SetOrigin(double x, double y, double z);
    void SetDestination(double x, double y, double z);
    // The body area's pick callbacks; the user data is the form.
    static void OnPickOrigin(void* form, double x, double y, double z);
    static void OnPickDestination(void* form, double x, double y, double z);

    // The radius label, while shown with a body area loaded.
    void OnUpdate() override;
    void EventOccured(Control* sender) override;

    const glm::dvec3& GetOrigin() const { return origin_; }
    const glm::dvec3& GetDestination() const { return destination_; }
    float GetRadius() const { return radius_; }
    Label* GetInstructionsLabel() const { return instructions_; }
    Label* GetOriginPositionLabel() const { return originPosition_; }
    Label* GetDestinationPositionLabel() const { return destinationPosition_; }
    Label* GetRadiusLabel() const { return radiusLabel_; }
    PictureToggleButton* GetOriginButton() const { return originButton_; }
    PictureToggleButton* GetDestinationButton() const { return destinationButton_; }
    Slider* GetRadiusSlider() const { return radiusSlider_; }
    PictureButton* GetResetButton() const { return resetButton_; }
    PictureButton* GetReportButton() const { return reportButton_; }

  private:
    void SelectOrigin();
    void SelectDestination();
    void Report();
    // Markers, title and probe from the points that are set.
    void UpdateDrill();

    glm::dvec3 origin_{0.0};
    glm::dvec3 destination_{0.0};
    float radius_ = 5.0f;
    // The Select toggles' states.
    bool selectingOrigin_ = false;
    bool selectingDestination_ = false;
    // Owned through the content layout.
    Label* instructions_ = nullptr;
    Label* originLabel_ = nullptr;
    Label* originPosition_ = nullptr;
    PictureToggleButton* originButton_ = nullptr;
    Label* destinationLabel_ = nullptr;
    Label* destinationPosition_ = nullptr;
    PictureToggleButton* destinationButton_ = nullptr;
    Label* radiusLabel_ = nullptr;
    Slider* radiusSlider_ = nullptr;
    PictureButton* resetButton_ = nullptr;
    PictureButton* reportButton_ = nullptr;
};

// A point's label text: "(x, y, z)", each coordinate clamped to the 32-bit range and cut
// towards zero.
std::string FormatPointLabel(double x, double y, double z);
// Whether every coordinate is a finite number; otherwise logs that the tool refused the point.
bool AcceptToolPoint(const std::string& tool, double x, double y, double z);
