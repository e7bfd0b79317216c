/*
 * Puts eight pages into one window and switches between them by swapping the form's content
 * layout. Each page has its own vertical layout, made of the one shared toggle row and a stretched
 * page, and ShowPage selects the layout whose toggle was pressed. OnUpdate keeps trying to create
 * the scene until the atlas view can supply what it needs; after that GetSet hands it out under
 * the scene lock. Because the row is shared, the destructor takes the layouts apart by hand and
 * deletes the pieces itself, in an order that the pages' threads dictate.
 */
#include "navigation/IGTLForm.h"

#include "foundation/Log.h"
#include "gui/Layouts.h"
#include "gui/Panel.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLConnectionForm.h"
#include "navigation/IGTLImageForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLLogForm.h"
#include "navigation/IGTLObjectForm.h"
#include "navigation/IGTLPointForm.h"
#include "navigation/IGTLProximityForm.h"
#include "navigation/IGTLSet.h"
#include "navigation/IGTLTrackingForm.h"
#include "navigation/IGTLTrajectoryForm.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "render/AtlasViewLink.h"

namespace {

// The caption and control name of a toggle, with the control name of the page it opens.
struct PageRow {
    const char* toggleText;
    const char* toggleName;
    const char* pageName;
};

// In table order: the toggles, the pages as children and the page layouts follow it.
constexpr PageRow PageRows[IGTLForm::PageCount] = {
    {"Connect", "ButtonConnect", "IGTLConnectionForm"},    {"Images", "ButtonImages", "IGTLImageForm"},
    {"Objects", "ButtonObjects", "IGTLObjectForm"},        {"Points", "ButtonPoints", "IGTLPointForm"},
    {"Traj.", "ButtonTrajectories", "IGTLTrajectoryForm"}, {"Track", "ButtonTracking", "IGTLTrackingForm"},
    {"Proximity", "ButtonProximity", "IGTLProximityForm"}, {"Log", "ButtonLog", "IGTLLogForm"},
};
// Positions in PageRows. The constructor picks the class by these constants but the name and
// toggle by the table, so a reordered table needs the constants changed with it.
constexpr int ConnectionIndex = 0;
constexpr int ImageIndex = 1;
constexpr int ObjectIndex = 2;
constexpr int PointIndex = 3;
constexpr int TrajectoryIndex = 4;
constexpr int TrackingIndex = 5;
constexpr int ProximityIndex = 6;
constexpr int LogIndex = 7;
// Stretch to the full width and height.
constexpr int32_t StretchBoth = 3;

// The flag holds the raw state, which an inverted toggle shows the other way round: to appear
// checked, a normal toggle stores true and an inverted one false. Writing the flag raises no
// event, so ShowPage can call this without being entered again.
void SetChecked(ToggleButton* toggle, bool checked) {
    *toggle->GetFlag() = checked != toggle->IsInverted();
}

} // namespace

// Null until the window's constructor has nearly finished, so pages under construction do not find
// it, and null again from the start of its destructor.
IGTLForm* FindNavigationWindow() {
    return NavigationWindow.load();
}

IGTLForm::IGTLForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    interface_ = GetIGTLInterface();
    SetText("Navigation");

    // Creation order: connection, images, log, then the rest alphabetically by class.
    for (int index : {0, 1, 7, 2, 3, 6, 5, 4}) {
        const char* pageName = PageRows[index].pageName;
        if (index == ConnectionIndex) {
            auto* page = new IGTLConnectionForm(this, pageName, 0, 0, 400, 400);
            pages_[index] = page;
        } else if (index == ImageIndex) {
            pages_[index] = new IGTLImageForm(this, pageName, 0, 0, 400, 400);
        } else if (index == ObjectIndex) {
            pages_[index] = new IGTLObjectForm(this, pageName, 0, 0, 400, 400);
        } else if (index == PointIndex) {
            pages_[index] = new IGTLPointForm(this, pageName, 0, 0, 400, 400);
        } else if (index == TrajectoryIndex) {
            pages_[index] = new IGTLTrajectoryForm(this, pageName, 0, 0, 400, 400);
        } else if (index == ProximityIndex) {
            pages_[index] = new IGTLProximityForm(this, pageName, 0, 0, 400, 400);
        } else if (index == TrackingIndex) {
            pages_[index] = new IGTLTrackingForm(this, pageName, 0, 0, 400, 400);
        } else if (index == LogIndex) {
            pages_[index] = new IGTLLogForm(this, pageName, 0, 0, 400, 400);
        }
    }
    // Runs by table index, so the child order does not depend on the creation order above.
    for (Control* page : pages_)
        AddChild(page);

    toggleRow_ = new HorizontalLayout();
    for (int index = 0; index < PageCount; ++index) {
        toggles_[index] = new ToggleButton(this, PageRows[index].toggleName, 0, 0, PageRows[index].toggleText);
        toggleRow_->AddControl(toggles_[index]);
        toggleRow_->AddControl(TinySpacer());
    }
    toggleRow_->AttachItems();

    for (int index = 0; index < PageCount; ++index) {
        pageStretches_[index] = new StretchLayout(StretchBoth, pages_[index]);
        pageLayouts_[index] = new VerticalLayout();
        // Every page layout holds the same row object, so the toggles stay in place when the
        // content layout is swapped.
        pageLayouts_[index]->AddLayout(toggleRow_);
        pageLayouts_[index]->AddLayout(pageStretches_[index]);
    }
    // Arranging every page in turn grows the window to the largest of them.
    for (VerticalLayout* layout : pageLayouts_) {
        contentLayout_ = layout;
        Arrange(10, 10);
    }
    Arrange(10, 10);
    Arrange(10, 10);

    NavigationWindow.store(this);
    // The arranging loop left the last page, the log, as content; this selects the connection page
    // by the same path as a click.
    EventOccured(toggles_[ConnectionIndex]);
    SetResizable(true, true, true, true);
}

IGTLForm::~IGTLForm() {
    IGTLForm* self = this;
    NavigationWindow.compare_exchange_strong(self, nullptr);
    {
        // Other threads may be in GetSet, so the scene is dropped under its lock. Copies they
        // already hold stay valid.
        ScopedLock lock(sceneLock_);
        scene_.reset();
    }
    // The page layouts share the toggle row: take them apart here instead of letting the form
    // delete its content with every control it holds.
    contentLayout_ = nullptr;
    for (int index = 0; index < PageCount; ++index) {
        pageLayouts_[index]->Clear();
        pageStretches_[index]->Clear();
    }
    toggleRow_->Clear();
    // The proximity page goes before the tracking page: its worker and its playback strip's
    // thread reach the tracking page until they are joined.
    delete pages_[ProximityIndex];
    // Set to null so that the loop below, which deletes every page, does not delete this one
    // twice.
    pages_[ProximityIndex] = nullptr;
    for (int index = 0; index < PageCount; ++index) {
        delete pages_[index];
        delete toggles_[index];
        delete pageStretches_[index];
        delete pageLayouts_[index];
    }
    delete toggleRow_;
    // Released after the pages, whose destructors may still need the session, for instance to
    // remove their callbacks.
    interface_.reset();
}

// A press on one of the eight toggles ends here; other senders go to the base form. Without a
// session neither is handled.
void IGTLForm::EventOccured(Control* sender) {
    if (!interface_) {
        Log("No IGTLInterface Found!");
        return;
    }
    for (ToggleButton* toggle : toggles_) {
        if (sender == toggle) {
            ShowPage(sender);
            return;
        }
    }
    Form::EventOccured(sender);
}

// Makes the toggles act as a group: the pressed one is set to checked even if the click just
// cleared it, so the current page cannot be switched off. A control that is no page toggle
// unchecks all eight and leaves the content as it was.
void IGTLForm::ShowPage(Control* toggle) {
    // Hiding comes first because the toggle row belongs to every layout; hiding another layout
    // after Show would reach the row in use.
    for (VerticalLayout* layout : pageLayouts_)
        layout->Hide();
    for (int index = 0; index < PageCount; ++index) {
        if (toggles_[index] == toggle) {
            contentLayout_ = pageLayouts_[index];
            SetChecked(toggles_[index], true);
        } else {
            SetChecked(toggles_[index], false);
        }
    }
    if (contentLayout_)
        contentLayout_->Show();
    Arrange(10, 10);
}

int IGTLForm::ShownPage() const {
    for (int index = 0; index < PageCount; ++index)
        if (contentLayout_ == pageLayouts_[index])
            return index;
    return -1;
}

// Leaves early once a scene exists. Until then each missing piece just ends this attempt, and the
// next update tries again.
void IGTLForm::OnUpdate() {
    if (GetSet())
        return;
    const std::shared_ptr<AtlasViewLink> link = GetAtlasViewLink();
    if (!link)
        return;
    std::shared_ptr<DrawSettings> settings = link->GetDrawSettings();
    std::shared_ptr<Camera> camera = link->GetCamera();
    if (!settings || !camera)
        return;
    SetSet(std::make_shared<IGTLSet>(settings, camera));
}

// Returns a counted reference, so the caller's scene outlives a later SetSet or the window itself.
std::shared_ptr<IGTLSet> IGTLForm::GetSet() {
    ScopedLock lock(sceneLock_);
    return scene_;
}

void IGTLForm::SetSet(std::shared_ptr<IGTLSet> set) {
    ScopedLock lock(sceneLock_);
    scene_ = std::move(set);
}
