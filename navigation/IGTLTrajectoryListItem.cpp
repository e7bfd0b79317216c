/*
 * Shows one trajectory as a row of controls and turns the row's events into actions. The
 * constructor copies the record and builds every control from that copy, so the row does not
 * depend on the page's stored list. Each update lets the row follow its scene object, found by the
 * trajectory's key. The drill button and the colour field are handled within the row, while other
 * events climb to the parent with the row as sender. The drill path converts diameter and ends
 * into the drill window's terms.
 */
#include "navigation/IGTLTrajectoryListItem.h"

#include <algorithm>

#include "foundation/StringHelpers.h"
#include "gui/Button.h"
#include "gui/ColorSelector.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationToolLinks.h"
#include "navigation/VectorText.h"
#include "render/AtlasViewLink.h"
#include "render/VolumeTextureObject.h"

// Zero and negative diameters also fall below the limit: 0.005 and 0 both show "1.00000". Only the
// text is replaced; the stored diameter stays as received.
std::string TrajectoryDiameterText(float diameter) {
    return diameter < 0.01f ? std::string("1.00000") : ToString(static_cast<double>(diameter));
}

// A diameter of 3 gives 1.5, while 0.6 would give 0.3 and is raised to 0.5. A diameter of 0 also
// gives 0.5, which agrees with the 1.00000 its label shows.
double TrajectoryDrillRadius(float diameter) {
    return std::max(static_cast<double>(diameter) / 2.0, 0.5);
}

IGTLTrajectoryListItem::IGTLTrajectoryListItem(Control* parent, const std::string& name,
                                               const NavigationTrajectory& trajectory)
    : Panel(parent, name, 0, 0, 0, 0), trajectory_(trajectory) {
    SetDrawBorder(false);
    // Filled before the colour selector is made, because the selector is handed a pointer to this
    // value.
    color_.Set(trajectory_.RGBA);
    toggle_ = new ToggleButton(this, "TrajectoryVisible", 0, 0, "Visible");
    colorSelector_ = new ColorSelector(this, "TrajectoryColor", 0, 0, 20, 20, color_.Value());
    nameLabel_ = new Label(this, "TrajectoryName", 0, 0, 250, trajectory_.Name, LabelAlignLeft);
    diameterLabel_ =
        new Label(this, "TrajectoryDiameter", 0, 0, 75, TrajectoryDiameterText(trajectory_.Diameter), LabelAlignLeft);
    const auto& entry = trajectory_.Entry;
    const auto& target = trajectory_.Target;
    entryLabel_ = new Label(this, "TrajectoryEntry", 0, 0, 250,
                            FormatVector3f(entry[0], entry[1], entry[2], "(%x, %y, %z)"), LabelAlignLeft);
    targetLabel_ = new Label(this, "TrajectoryTarget", 0, 0, 250,
                             FormatVector3f(target[0], target[1], target[2], "(%x, %y, %z)"), LabelAlignLeft);
    drillButton_ = new Button(this, "ButtonDrill", 0, 0, "Drill");

    // Two vertical stacks, toggle with drill button and entry with target, are nested in one
    // horizontal row that also holds the colour, name and diameter.
    auto* buttons = new VerticalLayout();
    buttons->AddControl(toggle_);
    buttons->AddControl(DefaultSpacer());
    buttons->AddControl(drillButton_);
    auto* ends = new VerticalLayout();
    ends->AddControl(entryLabel_);
    ends->AddControl(DefaultSpacer());
    ends->AddControl(targetLabel_);
    auto* row = new HorizontalLayout();
    row->AddLayout(buttons);
    row->AddControl(DefaultSpacer());
    row->AddControl(colorSelector_);
    row->AddControl(DefaultSpacer());
    row->AddControl(nameLabel_);
    row->AddControl(DefaultSpacer());
    row->AddControl(diameterLabel_);
    row->AddControl(DefaultSpacer());
    row->AddLayout(ends);
    SetArrangedLayout(this, row);
}

IGTLTrajectoryListItem::~IGTLTrajectoryListItem() {
    if (layout_)
        layout_->ReleaseItems(true);
}

bool IGTLTrajectoryListItem::IsVisibleChecked() const {
    return toggle_->IsChecked();
}

void IGTLTrajectoryListItem::SetVisibleChecked(bool checked) {
    SetToggleChecked(toggle_, checked);
}

void IGTLTrajectoryListItem::OnUpdate() {
    // Without a registered page the row leaves its colour and toggle as they are.
    if (!TrajectoryPage.load())
        return;
    FollowSceneObject(trajectory_.GetKey(), color_, trajectory_.RGBA, toggle_);
}

void IGTLTrajectoryListItem::EventOccured(Control* sender) {
    if (sender == drillButton_) {
        SendToDrill();
        return;
    }
    // A colour event ends here even when no page is registered; it never reaches the list.
    if (sender == colorSelector_) {
        if (TrajectoryPage.load())
            TakePickedColor(trajectory_.GetKey(), color_, trajectory_.RGBA);
        return;
    }
    // Passing the row instead of the toggle tells the parent which trajectory the event belongs
    // to.
    if (Control* parent = GetParent())
        parent->EventOccured(this);
}

// Everything the hand-over depends on is checked first, so a missing window, link, body area or
// scene leaves the drill settings untouched. After that each link is optional by itself: an empty
// one skips its own step and the rest still run.
void IGTLTrajectoryListItem::SendToDrill() {
    const NavigationToolLinks& links = GetNavigationToolLinks();
    const std::shared_ptr<AtlasViewLink> link = GetAtlasViewLink();
    const std::shared_ptr<IGTLSet> scene = NavigationScene();
    if (!DrillExists() || !FindNavigationWindow() || !link || !link->HasBodyArea() || !scene)
        return;
    if (links.ShowDrill)
        links.ShowDrill();
    const float radius = static_cast<float>(TrajectoryDrillRadius(trajectory_.Diameter));
    if (Slider* slider = links.DrillRadiusSlider ? links.DrillRadiusSlider() : nullptr) {
        // The bound variable gets the radius itself and the slider gets the matching position
        // within its range; both are set so that the value and the shown position agree.
        if (float* bound = slider->GetBoundValue())
            *bound = radius;
        slider->SetPosition(SliderPositionOf(radius, slider->GetMinimum(), slider->GetMaximum()));
    }
    const std::array<double, 3> size = link->GetBodyAreaSize();
    // Maps an end of the trajectory into drill coordinates. The fourth component is 1 so that the
    // translation of the transform applies. The result is centred on the body, and adding half the
    // size moves zero to the corner: with a size of 200, a centred x of -100 becomes 0 and 30
    // becomes 130.
    const auto place = [&](const std::array<float, 3>& point) {
        const std::array<double, 4> p = TransformPoint(point[0], point[1], point[2], 1.0, *scene);
        return std::array<double, 3>{p[0] + size[0] / 2, p[1] + size[1] / 2, p[2] + size[2] / 2};
    };
    const std::array<double, 3> origin = place(trajectory_.Entry);
    if (links.SetDrillOrigin)
        links.SetDrillOrigin(origin[0], origin[1], origin[2]);
    const std::array<double, 3> destination = place(trajectory_.Target);
    if (links.SetDrillDestination)
        links.SetDrillDestination(destination[0], destination[1], destination[2]);
}
