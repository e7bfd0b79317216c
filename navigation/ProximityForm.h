// The "ProximityForm" tool window: lists the atlas structures nearest a location (clicked in a
// slice view while "Select" is on, or sent by a point row's "Proximity" button), nearest first,
// up to 50 away, one ProximityLink row each.
//
// Main thread. The form lock guards the pending result; the rows lock guards the rows and is
// taken inside the form lock; no other thread takes either.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/Locks.h"
#include "gui/Form.h"
#include "navigation/ProximitySearch.h"

class Label;
class PictureToggleButton;
class SubView;

class ProximityForm : public Form {
  public:
    ProximityForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~ProximityForm() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    // Shown inside the window, wherever it was placed or saved, so its close box can be reached.
    void Show() override;

    void SetLocation(double x, double y, double z);
    static void LocationCallback(void* context, double x, double y, double z);

    std::array<double, 3> GetLocation() const { return location_; }
    PictureToggleButton* GetTrackToggle() const { return track_; }
    Label* GetInstructions() const { return instructions_; }
    Label* GetLocationLabel() const { return locationLabel_; }
    SubView* GetList() const { return list_; }
    // Rows made since construction: a test's count of rebuilds.
    int32_t RebuildCount() const { return rebuilds_; }

  private:
    std::array<double, 3> location_{0, 0, 0};
    CriticalSection formLock_;
    ProximityOrderedResult pending_;
    CriticalSection rowsLock_;
    PictureToggleButton* track_ = nullptr;
    Label* instructions_ = nullptr;
    Label* locationLabel_ = nullptr;
    SubView* list_ = nullptr;
    int32_t rebuilds_ = 0;
};

// The location label's coordinate: clamped to the 32-bit range, then truncated toward zero;
// not a number reads 0.
int32_t ProximityCoordinate(double value);
