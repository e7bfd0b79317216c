// A row of the "Points" page: a copy of one point with its "Visible" toggle, colour field,
// name and position, and, when the proximity form existed as the row was made, a "Proximity"
// button. Main thread, except construction (any thread).
#pragma once

#include <cstdint>
#include <string>

#include "gui/Panel.h"
#include "navigation/NavigationPoint.h"
#include "navigation/NavigationRowSupport.h"

class Button;
class ColorSelector;
class Label;
class ToggleButton;

class IGTLPointListItem : public Panel {
  public:
    IGTLPointListItem(Control* parent, const std::string& name, const NavigationPoint& point);
    ~IGTLPointListItem() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;

    const NavigationPoint& GetPoint() const { return point_; }
    // Under GuiTreeLock (the toggle's state is the main thread's).
    bool IsVisibleChecked() const;
    void SetVisibleChecked(bool checked);

    ToggleButton* GetToggle() const { return toggle_; }
    ColorSelector* GetColorSelector() const { return colorSelector_; }
    Label* GetNameLabel() const { return nameLabel_; }
    Label* GetLocationLabel() const { return locationLabel_; }
    Button* GetProximityButton() const { return proximityButton_; }
    bool HasProximityButton() const { return proximityPlaced_; }
    ColorRGBA GetColor() { return *color_.Value(); }

  private:
    NavigationPoint point_;
    ToggleButton* toggle_ = nullptr;
    ColorSelector* colorSelector_ = nullptr;
    Label* nameLabel_ = nullptr;
    Label* locationLabel_ = nullptr;
    Button* proximityButton_ = nullptr;
    bool proximityPlaced_ = false;
    RowColor color_;
};
