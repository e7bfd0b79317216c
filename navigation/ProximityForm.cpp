/*
 * Builds a window that turns a location into a list of nearby structures in two steps.
 * SetLocation, called directly or through LocationCallback while tracking is on, updates the
 * label, runs the search and parks the ordered result in pending_. A later OnUpdate takes that
 * result, highlights the nearest element, refills the list and empties pending_. The atlas view
 * link is fetched afresh for each use, and code that finds none, or one without a body area, does
 * without it.
 */
#include "navigation/ProximityForm.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Log.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"
#include "gui/ToggleButton.h"
#include "navigation/ProximityLink.h"
#include "navigation/VectorText.h"
#include "render/AtlasViewLink.h"
#include "render/ElementHooks.h"

namespace {

constexpr int32_t StretchWidth = 2;
constexpr int32_t StretchBoth = 3;
constexpr uint16_t TrackPicture = 165;
constexpr uint16_t TrackCheckedPicture = 166;

const char* const Instructions =
    "To track objects in proximity to the location of the pointer, enable the Track button and click anywhere on "
    "the axial, sagittal, or coronal views.  It will display any enabled objects and their distance from the "
    "selected location (up to 50 mm away).";

// Folds two cases into one null, no link at all and a link without a body area, so callers need a
// single test.
std::shared_ptr<AtlasViewLink> LinkWithBodyArea() {
    std::shared_ptr<AtlasViewLink> link = GetAtlasViewLink();
    return link && link->HasBodyArea() ? link : nullptr;
}

} // namespace

int32_t ProximityCoordinate(double value) {
    // std::clamp would pass NaN through, and casting NaN or an out-of-range double to int32_t is
    // undefined, so both are dealt with before the cast. -3.7 gives -3, and 1e12 gives 2147483647.
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::trunc(std::clamp(value, lowest, highest)));
}

ProximityForm::ProximityForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    const std::shared_ptr<Font> font = TextFont;
    // Without a font the line height falls back to 16, which makes the button's sizes 64 and 48.
    const int32_t line = font ? font->lineHeight : 16;
    track_ = new PictureToggleButton(this, "ButtonTrack", 0, 0, 4 * line, 3 * line, TrackPicture, TrackCheckedPicture,
                                     "Select");
    track_->SetToolTip("Toggles tracking of coordinates.");
    instructions_ = new Label(this, "InstructionsLabel", 0, 0, 400, Instructions, LabelAlignLeft);
    locationLabel_ = new Label(this, "LocationPositionLabel", 0, 0, 400, "", LabelAlignLeft);
    locationLabel_->SetToolTip("Shows the location of the tracking coordinates.");
    list_ = new SubView(this, "ProximityList", 0, 0, 300, 200, false, 0, 0);

    auto* texts = new VerticalLayout();
    texts->AddLayout(new StretchLayout(StretchWidth, instructions_));
    texts->AddControl(DefaultSpacer());
    texts->AddControl(locationLabel_);
    auto* topRow = new HorizontalLayout();
    topRow->AddControl(track_);
    topRow->AddControl(DefaultSpacer());
    topRow->AddLayout(texts);
    auto* page = new VerticalLayout();
    page->AddLayout(topRow);
    page->AddControl(DefaultSpacer());
    page->AddLayout(new StretchLayout(StretchBoth, list_));
    contentLayout_ = page;
    page->AttachItems();
    Arrange(10, 10);
    SetResizable(true, true, true, true);
}

ProximityForm::~ProximityForm() {
    // The body area must not call back into a form that is gone.
    if (track_ && track_->IsChecked())
        if (const auto link = LinkWithBodyArea())
            link->ClearLocationCallback();
}

void ProximityForm::Show() {
    Form::Show();
    // The inner min pulls the form back from the far edge; the outer max wins when the form is
    // larger than the window. In a window 1000 wide, a form 300 wide at left 900 moves to 700, and
    // a form 1200 wide goes to 0.
    SetLeft(std::max(0, std::min(GetLeft(), GuiSize.width - GetWidth())));
    SetTop(std::max(0, std::min(GetTop(), GuiSize.height - GetHeight())));
}

void ProximityForm::LocationCallback(void* context, double x, double y, double z) {
    if (context)
        static_cast<ProximityForm*>(context)->SetLocation(x, y, z);
}

void ProximityForm::EventOccured(Control* sender) {
    // The close box always hides the form, body area or not, so it can always be closed.
    if (sender && sender == static_cast<Control*>(GetCloseBox())) {
        Hide();
        return;
    }
    if (sender != track_)
        return;
    const std::shared_ptr<AtlasViewLink> link = LinkWithBodyArea();
    if (!link)
        return;
    if (track_->IsChecked())
        link->SetLocationCallback(this, &ProximityForm::LocationCallback);
    else
        link->ClearLocationCallback();
}

void ProximityForm::SetLocation(double x, double y, double z) {
    const std::shared_ptr<AtlasViewLink> link = LinkWithBodyArea();
    if (link && IsHidden()) {
        // A closed form gives up the callback at the first click after it was closed.
        link->ClearLocationCallback();
        return;
    }
    Log(FormatPointText(x, y, z));
    location_ = {x, y, z};
    // Set before the link is tested, so the label follows the location even when no search can
    // run.
    locationLabel_->SetText("Proximity Coordinate: " + FormatVector3i(ProximityCoordinate(x), ProximityCoordinate(y),
                                                                      ProximityCoordinate(z), "(%x, %y, %z)"));
    // Without a body area there is nothing to search: the rows stay.
    if (!link)
        return;
    ProximitySearchResult result;
    link->CollectNearbyElements(result, ProximitySearchLimit, {x, y, z});
    if (!result.empty()) {
        ProximityOrderedResult ordered = OrderProximityResult(result);
        ScopedLock lock(formLock_);
        // Rows are not built here. A newer result replaces one that OnUpdate has not yet taken, so
        // only the latest is shown.
        pending_ = std::move(ordered);
        return;
    }
    ScopedLock rows(rowsLock_);
    list_->DeleteChildren();
}

void ProximityForm::OnUpdate() {
    ScopedLock lock(formLock_);
    const std::shared_ptr<AtlasViewLink> link = LinkWithBodyArea();
    // Returning here keeps pending_, so a result whose body area has gone waits for a later
    // update.
    if (pending_.empty() || !list_ || !link)
        return;
    const ElementHooks& hooks = GetElementHooks();
    Element* nearest = LookupElement(pending_.begin()->second, true);
    std::optional<std::string> name;
    if (nearest) {
        if (hooks.highlight)
            hooks.highlight(nearest, true);
        if (hooks.name)
            name = hooks.name(*nearest);
    }
    // No element, no name hook or no name all end in an empty text, which replaces the hover text
    // of the previous location.
    link->SetHoverText(name.value_or(std::string()));
    {
        ScopedLock rows(rowsLock_);
        list_->DeleteChildren();
        for (const auto& [distance, id] : pending_)
            list_->AddControl(new ProximityLink(list_, "ProximityLink", id, distance));
        list_->Rearrange();
        // Counts one per refill, whatever number of rows it made.
        ++rebuilds_;
    }
    pending_.clear();
}
