// A row of the "Trajectories" page: a copy of one trajectory with its "Visible" toggle, colour
// field, name, diameter, entry and target, and a "Drill" button that hands the trajectory to
// the drill window. Main thread, except construction (any thread).
#pragma once

#include <cstdint>
#include <string>

#include "gui/Panel.h"
#include "navigation/NavigationRowSupport.h"
#include "navigation/NavigationTrajectory.h"

class Button;
class ColorSelector;
class Label;
class ToggleButton;

// The diameter label's text: "%1.5f", and "1.00000" below 0.01.
std::string TrajectoryDiameterText(float diameter);
// The drill radius: half the diameter, at least 0.5.
double TrajectoryDrillRadius(float diameter);

class IGTLTrajectoryListItem : public Panel {
  public:
    IGTLTrajectoryListItem(Control* parent, const std::string& name, const NavigationTrajectory& trajectory);
    ~IGTLTrajectoryListItem() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;

    const NavigationTrajectory& GetTrajectory() const { return trajectory_; }
    // Under GuiTreeLock (the toggle's state is the main thread's).
    bool IsVisibleChecked() const;
    void SetVisibleChecked(bool checked);

    ToggleButton* GetToggle() const { return toggle_; }
    ColorSelector* GetColorSelector() const { return colorSelector_; }
    Label* GetNameLabel() const { return nameLabel_; }
    Label* GetDiameterLabel() const { return diameterLabel_; }
    Label* GetEntryLabel() const { return entryLabel_; }
    Label* GetTargetLabel() const { return targetLabel_; }
    Button* GetDrillButton() const { return drillButton_; }
    ColorRGBA GetColor() { return *color_.Value(); }

  private:
    void SendToDrill();

    NavigationTrajectory trajectory_;
    ToggleButton* toggle_ = nullptr;
    ColorSelector* colorSelector_ = nullptr;
    Label* nameLabel_ = nullptr;
    Label* diameterLabel_ = nullptr;
    Label* entryLabel_ = nullptr;
    Label* targetLabel_ = nullptr;
    Button* drillButton_ = nullptr;
    RowColor color_;
};
