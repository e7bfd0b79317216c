/*
 * Keeps the received points and their rows in step, and loads the ticked points into the
 * navigation scene. A delivery enters through PointsCallback, is stored under dataLock_ by
 * ReceivePoints, and is then turned into rows under rowsLock_. A click travels the other way: the
 * row reports to the list, the list to this page, and EventOccured reads the toggles back through
 * GetVisiblePoints.
 */
#include "navigation/IGTLPointForm.h"

#include "gui/SubView.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLPointListItem.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationRowSupport.h"
#include "navigation/SessionLogLine.h"

namespace {

// Exact comparison of the coordinates alone: two points at (1, 2, 3) match even if name or colour
// differ, while 3.0001 in one axis makes them different.
bool SamePosition(const NavigationPoint& a, const NavigationPoint& b) {
    return a.Position[0] == b.Position[0] && a.Position[1] == b.Position[1] && a.Position[2] == b.Position[2];
}

} // namespace

IGTLPointForm::IGTLPointForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height)
    : Panel(parent, name, top, left, width, height) {
    const PageHeadingList parts = AddHeadingAndList(this, "LabelPoints", "Points", "ListPoints");
    heading_ = parts.heading;
    list_ = parts.list;
    // Records can arrive from the session thread at once: the list they fill exists first.
    InstallSessionCallback(&IGTLInterface::SetPointsCallback, this, &IGTLPointForm::PointsCallback);
    PointPage.store(this);
}

IGTLPointForm::~IGTLPointForm() {
    // The callback is cleared before the list is released, since a delivery would otherwise
    // rebuild rows in a list that is going away.
    ForgetPage(PointPage, this);
    ClearSessionCallback(&IGTLInterface::SetPointsCallback);
    ReleasePageList(this, list_);
}

void IGTLPointForm::PointsCallback(void* context, std::vector<NavigationPoint> points) {
    if (context)
        static_cast<IGTLPointForm*>(context)->ReceivePoints(std::move(points));
}

void IGTLPointForm::SetPoints(std::vector<NavigationPoint> points) {
    ScopedLock lock(dataLock_);
    points_ = std::move(points);
}

std::vector<NavigationPoint> IGTLPointForm::GetPoints() {
    ScopedLock lock(dataLock_);
    return points_;
}

std::vector<NavigationPoint> IGTLPointForm::GetVisiblePoints() {
    return VisibleRowRecords(list_, &IGTLPointListItem::GetPoint);
}

void IGTLPointForm::ReceivePoints(std::vector<NavigationPoint> points) {
    if (!FindIGTLInterface())
        return;
    SetPoints(std::move(points));
    // Works on a copy so that dataLock_ is free again during the rebuild.
    const std::vector<NavigationPoint> copy = GetPoints();
    ScopedLock rows(rowsLock_);
    // GetVisiblePoints is evaluated before the call starts, so the ticks are read while the old
    // rows still exist.
    RebuildToggleRows<IGTLPointListItem>(list_, "IGTLPointListItem", copy, GetVisiblePoints(), SamePosition,
                                         "IGTLPointForm::ReceivePoints", "Added New Point: ");
}

void IGTLPointForm::EventOccured(Control* sender) {
    if (!FindIGTLInterface() || sender != list_)
        return;
    // With no toggle on, the empty list still goes to LoadPoints. A missing scene is logged as a
    // failed load.
    const std::vector<NavigationPoint> points = GetVisiblePoints();
    const std::shared_ptr<IGTLSet> scene = NavigationScene();
    if (!scene || !scene->LoadPoints(points))
        LogSessionLine("IGTLPointForm::EventOccured", 235, "Load Points Failed");
    else
        LogSessionLine("IGTLPointForm::EventOccured", 233, "Load Points Successful");
}

void IGTLPointForm::OnUpdate() {
    UpdateListEnabled(list_);
}
