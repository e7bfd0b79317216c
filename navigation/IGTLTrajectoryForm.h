// The "Trajectories" page of the navigation window: one row per received trajectory, a
// "Visible" toggle per row choosing the trajectories loaded into the navigation scene, their
// colours, and a "Drill" button that hands a trajectory to the drill window.
//
// Locks, in this order:
//   rowsLock_ (the page's own, taken only by ReceiveTrajectories on the receive or session-load
//   thread, for the whole rebuild) -> GuiTreeLock (taken per step: collecting the visible
//   trajectories, deleting the rows, adding each row).
// The main thread never takes rowsLock_: it runs its passes and clicks under GuiTreeLock, and
// GetVisibleTrajectories takes GuiTreeLock alone, so no thread waits for rowsLock_ while holding
// GuiTreeLock. dataLock_ guards the stored list and is a leaf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "gui/Panel.h"
#include "navigation/NavigationTrajectory.h"

class Label;
class SubView;

class IGTLTrajectoryForm : public Panel {
  public:
    IGTLTrajectoryForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height);
    ~IGTLTrajectoryForm() override;

    static void TrajectoriesCallback(void* context, std::vector<NavigationTrajectory> trajectories);
    // Any thread: stores the list and rebuilds the rows.
    void ReceiveTrajectories(std::vector<NavigationTrajectory> trajectories);
    void SetTrajectories(std::vector<NavigationTrajectory> trajectories);
    std::vector<NavigationTrajectory> GetTrajectories();
    // The rows' trajectories whose toggle is on, in row order.
    std::vector<NavigationTrajectory> GetVisibleTrajectories();

    // The list's second report of a row's toggle loads the visible trajectories into the scene.
    void EventOccured(Control* sender) override;
    void OnUpdate() override;

    SubView* GetList() const { return list_; }

  private:
    CriticalSection dataLock_;
    std::vector<NavigationTrajectory> trajectories_;
    CriticalSection rowsLock_;
    Label* heading_ = nullptr;
    SubView* list_ = nullptr;
};
