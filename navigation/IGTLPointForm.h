// The "Points" page of the navigation window: one row per received point, a "Visible" toggle
// per row choosing the points loaded into the navigation scene, their colours, and a
// "Proximity" button that sends a point to the proximity form.
//
// Locks, in this order:
//   rowsLock_ (the page's own, taken only by ReceivePoints on the receive or session-load
//   thread, for the whole rebuild) -> GuiTreeLock (taken per step: collecting the visible
//   points, deleting the rows, adding each row).
// The main thread never takes rowsLock_: it runs its passes and clicks under GuiTreeLock, and
// GetVisiblePoints takes GuiTreeLock alone, so no thread waits for rowsLock_ while holding
// GuiTreeLock. dataLock_ guards the stored list and is a leaf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "gui/Panel.h"
#include "navigation/NavigationPoint.h"

class Label;
class SubView;

class IGTLPointForm : public Panel {
  public:
    IGTLPointForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~IGTLPointForm() override;

    static void PointsCallback(void* context, std::vector<NavigationPoint> points);
    // Any thread: stores the list and rebuilds the rows.
    void ReceivePoints(std::vector<NavigationPoint> points);
    void SetPoints(std::vector<NavigationPoint> points);
    std::vector<NavigationPoint> GetPoints();
    // The rows' points whose toggle is on, in row order.
    std::vector<NavigationPoint> GetVisiblePoints();

    // The list's second report of a row's toggle loads the visible points into the scene.
    void EventOccured(Control* sender) override;
    void OnUpdate() override;

    SubView* GetList() const { return list_; }

  private:
    CriticalSection dataLock_;
    std::vector<NavigationPoint> points_;
    CriticalSection rowsLock_;
    Label* heading_ = nullptr;
    SubView* list_ = nullptr;
};
