// A row of the tracking page: a copy of one instrument's newest record with its "Visible"
// toggle (the session's enable flag of the instrument), colour field, name, tip coordinates
// and type. The page offers every record of every frame to its rows in order; the row whose
// instrument it is takes it (name Light Green), the others before it turn Light Grey.
//
// Threads: Update on the receive, playback or dialog threads under the page's rows lock; the
// rest on the main thread. recordLock_ guards the record and is a leaf: the labels' own locks
// are taken after it is released.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Locks.h"
#include "gui/Panel.h"
#include "navigation/NavigationRowSupport.h"
#include "navigation/NavigationTrackingData.h"

class ColorSelector;
class Label;
class ToggleButton;

// The distance between two tips as the rows measure it: each difference rounded to float, the
// sum of squares rounded to float, its root rounded to float.
float TrackerTipDistance(const std::array<float, 4>& from, const std::array<float, 4>& to);

class IGTLTrackerListItem : public Panel {
  public:
    IGTLTrackerListItem(Control* parent, const std::string& name, const NavigationTrackingData& record);
    ~IGTLTrackerListItem() override;

    // Takes the record when it is this row's instrument: the distance moved into both, the tip
    // into the row, the row's colour into the record. Any thread.
    bool Update(NavigationTrackingData& record);

    void EventOccured(Control* sender) override;
    void OnUpdate() override;

    NavigationTrackingData GetRecord();
    bool IsEnabledChecked() const { return enabled_; }

    ToggleButton* GetToggle() const { return toggle_; }
    ColorSelector* GetColorSelector() const { return colorSelector_; }
    Label* GetNameLabel() const { return nameLabel_; }
    Label* GetTypeLabel() const { return typeLabel_; }
    Label* GetCoordinatesLabel() const { return coordinatesLabel_; }
    ColorRGBA GetColor() { return *color_.Value(); }

  private:
    // Copies between the row's colour and its source: the scene object of the instrument while
    // the atlas view shows the scene, else the record. A picked colour also goes into the
    // record, so it travels with the next frames.
    void ExchangeColor();

    bool enabled_ = false; // main thread
    CriticalSection recordLock_;
    NavigationTrackingData record_;
    ToggleButton* toggle_ = nullptr;
    ColorSelector* colorSelector_ = nullptr;
    Label* nameLabel_ = nullptr;
    Label* typeLabel_ = nullptr;
    Label* coordinatesLabel_ = nullptr;
    RowColor color_;
};
