/*
 * Keeps the rows of the trajectory page in step with the records the client delivers. A delivery
 * enters through the static callback with the page as its context, is stored under dataLock_, and
 * is copied out again to rebuild the rows. In the other direction, an event the list reports
 * gathers the checked rows and loads their trajectories into the scene. Deliveries may come on
 * another thread, so the callback is installed after the list exists and cleared before the list
 * is released.
 */
#include "navigation/IGTLTrajectoryForm.h"

#include "gui/SubView.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLSet.h"
#include "navigation/IGTLTrajectoryListItem.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationRowSupport.h"
#include "navigation/SessionLogLine.h"

namespace {

// Handed to the row rebuild as its equality test: both ends must be equal component by component,
// with no tolerance, while name, colour and diameter play no part.
bool SameEnds(const NavigationTrajectory& a, const NavigationTrajectory& b) {
    return a.Entry == b.Entry && a.Target == b.Target;
}

} // namespace

IGTLTrajectoryForm::IGTLTrajectoryForm(Control* parent, const std::string& name, int32_t top, int32_t left,
                                       int32_t width, int32_t height)
    : Panel(parent, name, top, left, width, height) {
    const PageHeadingList parts = AddHeadingAndList(this, "LabelTrajectories", "Trajectories", "ListTrajectories");
    heading_ = parts.heading;
    list_ = parts.list;
    // Records can arrive from the session thread at once: the list they fill exists first.
    InstallSessionCallback(&IGTLInterface::SetTrajectoriesCallback, this, &IGTLTrajectoryForm::TrajectoriesCallback);
    TrajectoryPage.store(this);
}

IGTLTrajectoryForm::~IGTLTrajectoryForm() {
    ForgetPage(TrajectoryPage, this);
    // Cleared before the list goes, since a delivery rebuilds the rows inside list_.
    ClearSessionCallback(&IGTLInterface::SetTrajectoriesCallback);
    ReleasePageList(this, list_);
}

void IGTLTrajectoryForm::TrajectoriesCallback(void* context, std::vector<NavigationTrajectory> trajectories) {
    if (context)
        static_cast<IGTLTrajectoryForm*>(context)->ReceiveTrajectories(std::move(trajectories));
}

void IGTLTrajectoryForm::SetTrajectories(std::vector<NavigationTrajectory> trajectories) {
    ScopedLock lock(dataLock_);
    trajectories_ = std::move(trajectories);
}

std::vector<NavigationTrajectory> IGTLTrajectoryForm::GetTrajectories() {
    ScopedLock lock(dataLock_);
    return trajectories_;
}

std::vector<NavigationTrajectory> IGTLTrajectoryForm::GetVisibleTrajectories() {
    return VisibleRowRecords(list_, &IGTLTrajectoryListItem::GetTrajectory, "IGTLTrajectoryListItem");
}

void IGTLTrajectoryForm::ReceiveTrajectories(std::vector<NavigationTrajectory> trajectories) {
    // Without a client the delivered records are dropped, neither stored nor shown.
    if (!FindIGTLInterface())
        return;
    SetTrajectories(std::move(trajectories));
    // Working on a copy keeps dataLock_ free during the rebuild, which takes GuiTreeLock.
    const std::vector<NavigationTrajectory> copy = GetTrajectories();
    ScopedLock rows(rowsLock_);
    // GetVisibleTrajectories() is evaluated as an argument, so the checked rows are collected
    // before the rebuild deletes them.
    RebuildToggleRows<IGTLTrajectoryListItem>(list_, "IGTLTrajectoryListItem", copy, GetVisibleTrajectories(), SameEnds,
                                              "IGTLTrajectoryForm::ReceiveTrajectories", "Added New Trajectory: ");
}

void IGTLTrajectoryForm::EventOccured(Control* sender) {
    if (!FindIGTLInterface() || sender != list_)
        return;
    const std::vector<NavigationTrajectory> trajectories = GetVisibleTrajectories();
    const std::shared_ptr<IGTLSet> scene = NavigationScene();
    // A missing scene is logged like a refused load; an empty selection is still passed on.
    if (!scene || !scene->LoadTrajectories(trajectories))
        LogSessionLine("IGTLTrajectoryForm::EventOccured", 233, "Load Trajectories Failed");
    else
        LogSessionLine("IGTLTrajectoryForm::EventOccured", 231, "Load Trajectories Successful");
}

void IGTLTrajectoryForm::OnUpdate() {
    UpdateListEnabled(list_);
}
