// A row of the proximity form and the proximity page: a structure's distance, coloured by its
// band, and its name. Pointing at it highlights the structure; a click opens its page, or with
// Shift switches it on or off on both sides; a right click opens the element menu. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Panel.h"

class Label;
struct Element;

class ProximityLink : public Panel {
  public:
    ProximityLink(Control* parent, const std::string& name, int32_t elementId, double distance);
    ~ProximityLink() override;

    // The row itself: its labels never receive mouse events.
    Control* FindControlAt(const MouseEventArgs& event) override;
    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    // A drag that arrives with its button released is that button's click.
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;

    int32_t GetElementId() const { return elementId_; }
    Element* GetElement() const { return element_; }
    double GetDistance() const { return distance_; }
    Label* GetDistanceLabel() const { return distanceLabel_; }
    Label* GetStructureLabel() const { return structureLabel_; }

  private:
    // Clears the highlights, highlights the element and names it in the key form.
    void HighlightElement();
    // Shown on neither side: shown on both; otherwise hidden on both. Raises the scene counter.
    void ToggleShown();

    int32_t elementId_ = 0;
    double distance_ = 0;
    Element* element_ = nullptr;
    Label* distanceLabel_ = nullptr;
    Label* structureLabel_ = nullptr;
};
