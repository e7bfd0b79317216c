#include "navigation/IGTLTrajectoryForm.h"

#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLSet.h"
#include "navigation/IGTLTrajectoryListItem.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationRowSupport.h"
#include "navigation/SessionLogLine.h"

namespace {

constexpr int32_t StretchWidth = 2;
constexpr int32_t StretchBoth = 3;

bool SameEnds(const NavigationTrajectory& a, const NavigationTrajectory& b) {
    return a.Entry == b.Entry && a.Target == b.Target;
}

} // namespace

IGTLTrajectoryForm::IGTLTrajectoryForm(Control* parent, const std::string& name, int32_t top, int32_t left,
                                       int32_t width, int32_t height)
    : Panel(parent, name, top, left, width, height) {
    if (const auto session = GetIGTLInterface())
        session->SetTrajectoriesCallback(this, &IGTLTrajectoryForm::TrajectoriesCallback);
    heading_ = new Label(this, "LabelTrajectories", 0, 0, 100, "Trajectories", LabelAlignRight);
    list_ = new SubView(this, "ListTrajectories", 0, 0, 300, 200, false, 0, 0);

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
    TrajectoryPage.store(this);
}

IGTLTrajectoryForm::~IGTLTrajectoryForm() {
    IGTLTrajectoryForm* self = this;
    TrajectoryPage.compare_exchange_strong(self, nullptr);
    if (const auto session = FindIGTLInterface())
        session->SetTrajectoriesCallback(nullptr, nullptr);
    list_->DeleteChildren();
    if (layout_)
        layout_->ReleaseItems(true);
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
    std::vector<NavigationTrajectory> visible;
    ScopedLock tree(GuiTreeLock);
    for (Control* child : list_->GetChildren())
        if (auto* row = dynamic_cast<IGTLTrajectoryListItem*>(child);
            row && row->GetName() == "IGTLTrajectoryListItem" && row->IsVisibleChecked())
            visible.push_back(row->GetTrajectory());
    return visible;
}

void IGTLTrajectoryForm::ReceiveTrajectories(std::vector<NavigationTrajectory> trajectories) {
    if (!FindIGTLInterface())
        return;
    SetTrajectories(std::move(trajectories));
    const std::vector<NavigationTrajectory> copy = GetTrajectories();
    ScopedLock rows(rowsLock_);
    const std::vector<NavigationTrajectory> visible = GetVisibleTrajectories();
    list_->DeleteChildren();
    for (const NavigationTrajectory& trajectory : copy) {
        LogSessionLine("IGTLTrajectoryForm::ReceiveTrajectories", 281, "Added New Trajectory: " + trajectory.GetKey());
        auto* row = new IGTLTrajectoryListItem(list_, "IGTLTrajectoryListItem", trajectory);
        for (const NavigationTrajectory& old : visible) {
            if (SameEnds(old, trajectory)) {
                // Before the row is listed: no other thread sees it yet.
                row->SetVisibleChecked(true);
                break;
            }
        }
        list_->AddControl(row);
    }
}

void IGTLTrajectoryForm::EventOccured(Control* sender) {
    if (!FindIGTLInterface() || sender != list_)
        return;
    const std::vector<NavigationTrajectory> trajectories = GetVisibleTrajectories();
    const std::shared_ptr<IGTLSet> scene = NavigationScene();
    if (!scene || !scene->LoadTrajectories(trajectories))
        LogSessionLine("IGTLTrajectoryForm::EventOccured", 233, "Load Trajectories Failed");
    else
        LogSessionLine("IGTLTrajectoryForm::EventOccured", 231, "Load Trajectories Successful");
}

void IGTLTrajectoryForm::OnUpdate() {
    UpdateListEnabled(list_);
}
