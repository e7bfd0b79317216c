// KeyControlBase: the shared part of the three orientation key cuts (axial, sagittal,
// coronal): a small view of the atlas view's current body area that draws one cut through the
// body area's own drawing and hands the mouse, mapped into body coordinates, to the body
// area's handlers. In align mode it also shows the rotate and stretch handles with which the
// template is fitted to the scan; every handled action saves the alignment. Main thread.
//
// The body area is taken at each use (AtlasView->GetBodyArea()): events arrive between frames
// and a new selection frees the old area.
#pragma once

#include <glm/mat4x4.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "atlas_ui/KeyCutGeometry.h"
#include "gui/Control.h"

class BodyArea;
class DragButton;

class KeyControlBase : public Control {
  public:
    KeyControlBase(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
                   KeyCut cut);
    ~KeyControlBase() override;

    void OnUpdate() override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;

    // The event (parent's coordinates) in body coordinates; nothing without a body area or
    // with a degenerate one.
    std::optional<MouseEventArgs> ToBodyEvent(const MouseEventArgs& event);

    KeyCut GetCut() const { return cut_; }
    DragButton* GetHandle(KeyHandle handle) const { return handles_[handle]; }
    const glm::dmat4& GetViewTransform() const { return viewTransform_; }
    float GetRotationTotal() const { return rotationTotal_; }
    void SetRotationTotal(float total) { rotationTotal_ = total; }

  protected:
    // The atlas view's current body area; empty without one.
    static std::shared_ptr<BodyArea> CurrentArea();
    // The table's per-cut values: the template translation and scale of the plane's axes.
    double& TemplateTranslation(BodyArea& area, bool vertical) const;
    double& TemplateScale(BodyArea& area, bool vertical) const;
    double& ViewPan(BodyArea& area, bool vertical) const;

    // A body area's handler of one cut's events (its member functions fit).
    using AreaHandler = std::function<void(BodyArea&, MouseEventArgs&)>;
    // Hands an event not yet handled to the current body area's handler of this cut, in body
    // coordinates (inBody) or as it came; nothing without a body area or with a degenerate one.
    void ToArea(MouseEventArgs& event, const AreaHandler& axial, const AreaHandler& sagittal,
                const AreaHandler& coronal, bool inBody = true);
    void Hover(MouseEventArgs& event);
    void Click(MouseEventArgs& event);

    void OnRotateDrag(DragButton* button, MouseEventArgs* event);
    void OnRotateReset(DragButton* button, MouseEventArgs* event);
    void OnStretchDrag(DragButton* button, MouseEventArgs* event);
    void OnStretchReset(DragButton* button, MouseEventArgs* event);
    void OnHandleClick(DragButton* button, MouseEventArgs* event);

    KeyCut cut_;
    glm::dmat4 viewTransform_{1.0};
    std::array<DragButton*, HandleCount> handles_{};
    float rotationTotal_ = 0.0f;
};

// Raises the cut change counter, then writes the body area's alignment file when there is a
// body area.
void SaveKeyAlignment();
