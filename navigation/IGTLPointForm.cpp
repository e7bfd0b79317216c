#include "navigation/IGTLPointForm.h"

#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLPointListItem.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationRowSupport.h"
#include "navigation/SessionLogLine.h"

namespace {

constexpr int32_t StretchWidth = 2;
constexpr int32_t StretchBoth = 3;

bool SamePosition(const NavigationPoint& a, const NavigationPoint& b) {
    return a.Position[0] == b.Position[0] && a.Position[1] == b.Position[1] && a.Position[2] == b.Position[2];
}

} // namespace

IGTLPointForm::IGTLPointForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height)
    : Panel(parent, name, top, left, width, height) {
    if (const auto session = GetIGTLInterface())
        session->SetPointsCallback(this, &IGTLPointForm::PointsCallback);
    heading_ = new Label(this, "LabelPoints", 0, 0, 100, "Points", LabelAlignRight);
    list_ = new SubView(this, "ListPoints", 0, 0, 300, 200, false, 0, 0);

    auto* headingRow = new HorizontalLayout();
    headingRow->AddControl(heading_);
    headingRow->AddControl(DefaultSpacer());
    auto* page = new VerticalLayout();
    page->AddLayout(new StretchLayout(StretchWidth, headingRow));
    page->AddControl(DefaultSpacer());
    page->AddLayout(new StretchLayout(StretchBoth, list_));
    SetLayout(page);
    page->AttachItems();
    ArrangeDefault();
    ArrangeDefault();
    PointPage.store(this);
}

IGTLPointForm::~IGTLPointForm() {
    IGTLPointForm* self = this;
    PointPage.compare_exchange_strong(self, nullptr);
    if (const auto session = FindIGTLInterface())
        session->SetPointsCallback(nullptr, nullptr);
    list_->DeleteChildren();
    if (layout_)
        layout_->ReleaseItems(true);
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
    std::vector<NavigationPoint> visible;
    ScopedLock tree(GuiTreeLock);
    for (Control* child : list_->GetChildren())
        if (auto* row = dynamic_cast<IGTLPointListItem*>(child); row && row->IsVisibleChecked())
            visible.push_back(row->GetPoint());
    return visible;
}

void IGTLPointForm::ReceivePoints(std::vector<NavigationPoint> points) {
    if (!FindIGTLInterface())
        return;
    SetPoints(std::move(points));
    const std::vector<NavigationPoint> copy = GetPoints();
    ScopedLock rows(rowsLock_);
    const std::vector<NavigationPoint> visible = GetVisiblePoints();
    list_->DeleteChildren();
    for (const NavigationPoint& point : copy) {
        LogSessionLine("IGTLPointForm::ReceivePoints", 281, "Added New Point: " + point.GetKey());
        auto* row = new IGTLPointListItem(list_, "IGTLPointListItem", point);
        for (const NavigationPoint& old : visible) {
            if (SamePosition(old, point)) {
                // Before the row is listed: no other thread sees it yet.
                row->SetVisibleChecked(true);
                break;
            }
        }
        list_->AddControl(row);
    }
}

void IGTLPointForm::EventOccured(Control* sender) {
    if (!FindIGTLInterface() || sender != list_)
        return;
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
