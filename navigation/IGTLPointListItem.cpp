/*
 * Builds the row of one point and routes its events. A picked colour is handled here through the
 * point's key, and the proximity button opens the proximity form at the point's place in the body
 * area. Whatever else happens in the row goes to the parent with the row itself as sender, which
 * is how a toggle click gets to the page.
 */
#include "navigation/IGTLPointListItem.h"

#include "gui/AutoLayout.h"
#include "gui/Button.h"
#include "gui/ColorSelector.h"
#include "gui/Label.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "navigation/ProximityForm.h"
#include "navigation/VectorText.h"
#include "render/AtlasViewLink.h"
#include "render/VolumeTextureObject.h"

namespace {

ProximityForm* FindProximityForm() {
    return dynamic_cast<ProximityForm*>(FindToolForm("ProximityForm"));
}

} // namespace

IGTLPointListItem::IGTLPointListItem(Control* parent, const std::string& name, const NavigationPoint& point)
    : Panel(parent, name, 0, 0, 0, 0), point_(point) {
    SetDrawBorder(false);
    color_.Set(point_.RGBA);
    toggle_ = new ToggleButton(this, "PointVisible", 0, 0, "Visible");
    colorSelector_ = new ColorSelector(this, "PointColor", 0, 0, 20, 20, color_.Value());
    nameLabel_ = new Label(this, "PointName", 0, 0, 250, point_.Name, LabelAlignLeft);
    locationLabel_ = new Label(
        this, "PointLocation", 0, 0, 250,
        FormatVector3f(point_.Position[0], point_.Position[1], point_.Position[2], "(%x, %y, %z)"), LabelAlignLeft);
    // Created even when it is not placed, so GetProximityButton and the comparison in EventOccured
    // have a button either way.
    proximityButton_ = new Button(this, "ButtonProximity", 0, 0, "Proximity");
    // Decided once per row: the destructor relies on it to know who deletes the button, so it must
    // not change later. A row made before the proximity form stays without the button.
    proximityPlaced_ = FindProximityForm() != nullptr;

    std::vector<Control*> controls{toggle_, colorSelector_, nameLabel_, locationLabel_};
    if (proximityPlaced_)
        controls.push_back(proximityButton_);
    SetSpacedRow(this, controls);
}

IGTLPointListItem::~IGTLPointListItem() {
    if (layout_)
        layout_->ReleaseItems(true);
    // Outside the layout, the button is no child: it goes here.
    if (!proximityPlaced_)
        delete proximityButton_;
}

bool IGTLPointListItem::IsVisibleChecked() const {
    return toggle_->IsChecked();
}

void IGTLPointListItem::SetVisibleChecked(bool checked) {
    SetToggleChecked(toggle_, checked);
}

void IGTLPointListItem::OnUpdate() {
    if (!PointPage.load())
        return;
    FollowSceneObject(point_.GetKey(), color_, point_.RGBA, toggle_);
}

void IGTLPointListItem::EventOccured(Control* sender) {
    if (sender == proximityButton_) {
        ProximityForm* proximity = FindProximityForm();
        const std::shared_ptr<AtlasViewLink> link = GetAtlasViewLink();
        const std::shared_ptr<IGTLSet> scene = NavigationScene();
        // Everything needed is checked before Show, so the form does not open without a location
        // to display.
        if (!proximity || !FindNavigationWindow() || !link || !link->HasBodyArea() || !scene)
            return;
        proximity->Show();
        // The w of 1 lets the transform's translation take effect; with 0 only its rotation and
        // scale would.
        const std::array<double, 4> p =
            TransformPoint(point_.Position[0], point_.Position[1], point_.Position[2], 1.0, *scene);
        const std::array<double, 3> size = link->GetBodyAreaSize();
        // Adding half the size moves the origin from the middle of the body area to its corner:
        // with a width of 200, a transformed x of -30 becomes 70.
        proximity->SetLocation(p[0] + size[0] / 2, p[1] + size[1] / 2, p[2] + size[2] / 2);
        return;
    }
    // A colour pick ends here and is not passed on, so it does not make the page reload its
    // points.
    if (sender == colorSelector_) {
        if (PointPage.load())
            TakePickedColor(point_.GetKey(), color_, point_.RGBA);
        return;
    }
    if (Control* parent = GetParent())
        parent->EventOccured(this);
}
