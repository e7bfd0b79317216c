/*
 * Builds the controls of one instrument's row and keeps them in step with three sources: the
 * records offered through Update, the session's enable flags and the colour of the instrument's
 * scene object. Update feeds the labels from whichever thread delivers a frame, while OnUpdate
 * polls flag and colour on the main thread. Clicks go back through EventOccured. The threads share
 * record_, so its parts are copied out under recordLock_ and no session or scene call is made
 * while holding it.
 */
#include "navigation/IGTLTrackerListItem.h"

#include <cmath>

#include "gui/ColorForm.h"
#include "gui/ColorSelector.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "navigation/VectorText.h"
#include "render/AtlasViewLink.h"
#include "render/VolumeTextureObject.h"

namespace {

// The match is exact and case-sensitive; a name that is not in the table gives opaque white.
ColorRGBA NamedColorOf(const char* name) {
    for (const NamedColor& named : NamedColors)
        if (std::string(named.name) == name)
            return named.color;
    return ColorRGBA{255, 255, 255, 255};
}

std::string CoordinatesText(const std::array<float, 4>& tip) {
    return FormatVector3f(tip[0], tip[1], tip[2], "(%x, %y, %z)");
}

} // namespace

float TrackerTipDistance(const std::array<float, 4>& from, const std::array<float, 4>& to) {
    // The fourth element of the tips is left out. From (0, 0, 0) to (3, 4, 0) the differences are
    // -3, -4 and 0, the sum 25 and the result 5.
    double sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float difference = static_cast<float>(static_cast<double>(from[axis]) - static_cast<double>(to[axis]));
        sum += static_cast<double>(difference) * static_cast<double>(difference);
    }
    const float squared = static_cast<float>(sum);
    return static_cast<float>(std::sqrt(static_cast<double>(squared)));
}

IGTLTrackerListItem::IGTLTrackerListItem(Control* parent, const std::string& name, const NavigationTrackingData& record)
    : Panel(parent, name, 0, 0, 0, 0), record_(record) {
    SetDrawBorder(false);
    // Set first, so that the selector, which is handed a pointer to the row's colour, starts with
    // the record's.
    color_.Set(record_.RGBA);
    toggle_ = new ToggleButton(this, "TrackerVisible", 0, 0, "Visible");
    toggle_->BindValue(&enabled_, false);
    colorSelector_ = new ColorSelector(this, "TrackerColor", 0, 0, 20, 20, color_.Value());
    nameLabel_ = new Label(this, "TrackerName", 0, 0, 125, record_.Name, LabelAlignLeft);
    coordinatesLabel_ = new Label(this, "TrackerCoordinates", 0, 0, 250, CoordinatesText(record_.Tip), LabelAlignLeft);
    typeLabel_ = new Label(this, "TrackerType", 0, 0, 125, GetTrackerTypeName(static_cast<uint32_t>(record_.Type)),
                           LabelAlignLeft);

    auto* row = new HorizontalLayout();
    row->AddControl(toggle_);
    row->AddControl(DoubleSpacer());
    row->AddControl(colorSelector_);
    row->AddControl(DoubleSpacer());
    row->AddControl(nameLabel_);
    row->AddControl(DoubleSpacer());
    row->AddControl(coordinatesLabel_);
    row->AddControl(DoubleSpacer());
    row->AddControl(typeLabel_);
    SetLayout(row);
    row->AttachItems();
    ArrangeDefault();
    ArrangeDefault();
}

IGTLTrackerListItem::~IGTLTrackerListItem() {
    if (layout_)
        layout_->ReleaseItems(true);
}

NavigationTrackingData IGTLTrackerListItem::GetRecord() {
    ScopedLock lock(recordLock_);
    return record_;
}

bool IGTLTrackerListItem::Update(NavigationTrackingData& record) {
    bool taken = false;
    {
        ScopedLock lock(recordLock_);
        if (record.GetKey() == record_.GetKey()) {
            // Measured before the row's tip is overwritten, or old and new tip would be the same
            // and the distance 0. A tip going from (0, 0, 0) to (3, 4, 0) gives 5; offered again
            // unchanged, it gives 0. Name and Type stay those of the record the row was made from.
            const double distance = TrackerTipDistance(record_.Tip, record.Tip);
            record_.Distance = distance;
            record.Distance = distance;
            record_.Tip = record.Tip;
            record.RGBA = record_.RGBA;
            taken = true;
        }
    }
    if (taken) {
        coordinatesLabel_->SetText(CoordinatesText(record.Tip));
        // Looked up once, at first use, and then shared by the rows.
        static const ColorRGBA lightGreen = NamedColorOf("Light Green");
        nameLabel_->SetTextColor(lightGreen);
    } else {
        static const ColorRGBA lightGrey = NamedColorOf("Light Grey");
        nameLabel_->SetTextColor(lightGrey);
    }
    return taken;
}

void IGTLTrackerListItem::ExchangeColor() {
    if (!TrackingPage.load())
        return;
    const std::shared_ptr<IGTLSet> scene = NavigationScene();
    if (!scene)
        return;
    std::string key;
    {
        ScopedLock lock(recordLock_);
        key = record_.GetKey();
    }
    // Rebuilt by the scene at every processed frame: only this update's pointer is used.
    if (const auto object = scene->FindObjectByName(key)) {
        color_.Exchange(object->color);
        if (color_.IsPicking()) {
            ScopedLock lock(recordLock_);
            record_.RGBA = object->color;
        }
        return;
    }
    // No object bears this key, so the record's own colour is the source. The lock is held through
    // Exchange because Update reads record_.RGBA on another thread.
    ScopedLock lock(recordLock_);
    color_.Exchange(record_.RGBA);
}

void IGTLTrackerListItem::OnUpdate() {
    const auto session = FindIGTLInterface();
    if (!session)
        return;
    const std::map<std::string, bool> flags = session->GetTrackerFlags();
    std::string name;
    {
        ScopedLock lock(recordLock_);
        name = record_.Name;
    }
    // The flags are kept by Name, while Update tells rows apart by GetKey. An instrument without a
    // flag shows as off. enabled_ is overwritten at each pass, so a click lasts only because
    // EventOccured hands it to the session.
    const auto found = flags.find(name);
    enabled_ = found != flags.end() && found->second;
    if (AtlasViewShowsScene(GetAtlasViewLink(), NavigationScene()))
        ExchangeColor();
}

void IGTLTrackerListItem::EventOccured(Control* sender) {
    if (sender == colorSelector_) {
        ExchangeColor();
        return;
    }
    if (sender == toggle_) {
        if (const auto session = FindIGTLInterface())
            session->SetTrackerEnabled(GetRecord().Name, enabled_);
    }
}
