/*
 * Searches for the structures near the enabled instruments on a worker thread and shows them as
 * rows on the main thread. Each tracking signal lets the worker take the latest frame, move the
 * tips into body area coordinates and collect what lies near them. SetResult leaves the outcome in
 * pending_ or clearPending_, and the next OnUpdate turns it into rows. The Track toggle starts and
 * stops the session's tracking. Teardown depends on its order: stop flag, wake-ups, join, then the
 * controls.
 */
#include "navigation/IGTLProximityForm.h"

#include <chrono>

#include "foundation/Log.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLPlayback.h"
#include "navigation/IGTLSet.h"
#include "navigation/IGTLTrackingForm.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "navigation/ProximityLink.h"
#include "navigation/SessionLogLine.h"
#include "render/AtlasViewLink.h"

namespace {

constexpr int32_t StretchWidth = 2;
constexpr int32_t StretchBoth = 3;
constexpr int32_t AlignRight = 8;
constexpr auto JoinBound = std::chrono::seconds(5);

} // namespace

IGTLProximityForm::IGTLProximityForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                     int32_t height)
    : Panel(parent, name, top, left, width, height) {
    heading_ = new Label(this, "LabelProximity", 0, 0, 100, "Closest Objects", LabelAlignLeft);
    trackToggle_ = new ToggleButton(this, "ButtonTrack", 0, 0, "Track");
    trackToggle_->BindValue(&ownTracking_, false);
    // The strip takes its height from the toggle, so the toggle has to be made first.
    playback_ = new IGTLPlayback(this, "Playback", 0, 0, 400, trackToggle_->GetHeight());
    list_ = new SubView(this, "ProximityList", 0, 0, 300, 200, false, 0, 0);

    auto* headingRow = new HorizontalLayout();
    headingRow->AddControl(heading_);
    auto* trackAlign = new AlignLayout(AlignRight, nullptr);
    trackAlign->AddControl(trackToggle_);
    headingRow->AddLayout(trackAlign);
    auto* page = new VerticalLayout();
    page->AddLayout(headingRow);
    page->AddControl(DefaultSpacer());
    page->AddLayout(new StretchLayout(StretchWidth, playback_));
    page->AddControl(DefaultSpacer());
    page->AddLayout(new StretchLayout(StretchBoth, list_));
    SetLayout(page);
    page->AttachItems();
    ArrangeDefault();
    ProximityPage.store(this);
    worker_ = std::thread([this] { ProximityThreadFunc(); });
}

IGTLProximityForm::~IGTLProximityForm() {
    // A local copy, because a failed exchange overwrites the expected value. The slot is emptied
    // only if it still holds this page, so another page stored there stays.
    IGTLProximityForm* self = this;
    ProximityPage.compare_exchange_strong(self, nullptr);
    // After the flag is set, napMutex_ is taken and released once. A worker that has just tested
    // the flag in Nap holds that mutex until it really sleeps, so the notification cannot fall
    // between its test and its sleep.
    running_.store(false);
    { std::lock_guard<std::mutex> lock(napMutex_); }
    napWake_.notify_all();
    // A worker waiting for a frame wakes and sees the flag.
    TrackingUpdateSemaphore().Signal();
    {
        // The bound only decides when the delay is logged; the join below waits however long the
        // worker takes.
        std::unique_lock<std::mutex> lock(doneMutex_);
        if (!doneChanged_.wait_for(lock, JoinBound, [this] { return done_; }))
            Log("IGTLProximityForm::~IGTLProximityForm: the proximity worker did not end within 5 s; waiting on");
    }
    if (worker_.joinable())
        worker_.join();
    // The strip is a child: its thread is joined as the controls go.
    if (layout_)
        layout_->ReleaseItems(true);
}

void IGTLProximityForm::Nap(int milliseconds) {
    std::unique_lock<std::mutex> lock(napMutex_);
    napWake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !running_.load(); });
}

void IGTLProximityForm::ProximityThreadFunc() {
    while (running_.load()) {
        // The try stands inside the loop, so a std::exception costs one pass and the worker goes
        // on with the next frame.
        try {
            IGTLForm* window = FindNavigationWindow();
            if (IsHidden() || !window || !TrackingPage.load()) {
                // Frames signalled meanwhile stay pending and are worked off once shown.
                Nap(HiddenSleepMilliseconds);
                continue;
            }
            // The destructor signals this semaphore too, so the flag is tested again before any
            // work is done.
            TrackingUpdateSemaphore().Wait();
            if (!running_.load())
                break;
            std::vector<NavigationTrackingData> frame = IGTLTrackingForm::GetLatestTracking();
            // Leaving the pass here, as at the other checks, keeps the rows as they are; only a
            // search that finds nothing clears them.
            if (frame.empty())
                continue;
            const std::shared_ptr<IGTLSet> scene = window->GetSet();
            if (!scene)
                continue;
            StableSortByTrackingDataLess(frame);
            const auto session = FindIGTLInterface();
            if (!session)
                continue;
            const std::map<std::string, bool> flags = session->GetTrackerFlags();
            const std::shared_ptr<AtlasViewLink> link = GetAtlasViewLink();
            // Without a body area there is nothing to search.
            if (!link || !link->HasBodyArea())
                continue;
            const std::array<double, 3> size = link->GetBodyAreaSize();
            // One result gathers the hits of all enabled instruments. With none enabled it stays
            // empty, and SetResult then has the rows cleared.
            ProximitySearchResult result;
            for (const NavigationTrackingData& record : frame) {
                // Looked up by name; an instrument without an entry counts as disabled.
                const auto found = flags.find(record.Name);
                if (found == flags.end() || !found->second)
                    continue;
                // Placed as a point: a live tip arrives with w = 0.
                const std::array<double, 4> p =
                    TransformPoint(record.Tip[0], record.Tip[1], record.Tip[2], 1.0, *scene);
                // Half the size shifts centred coordinates to the corner of the body area: with a
                // size of (200, 200, 100), a transformed tip of (10, -20, 5) is searched at (110,
                // 80, 55).
                link->CollectNearbyElements(result, ProximitySearchLimit,
                                            {p[0] + size[0] / 2, p[1] + size[1] / 2, p[2] + size[2] / 2});
            }
            // Tested again because the page may have been hidden or closed during the search; the
            // result is then dropped and not counted.
            if (!IsHidden() && running_.load()) {
                SetResult(result);
                searches_.fetch_add(1);
            }
        } catch (const std::exception& error) {
            Log(std::string("IGTLProximityForm::ProximityThreadFunc: ") + error.what());
        }
    }
    // Set under doneMutex_, so the destructor's timed wait cannot miss the change.
    std::lock_guard<std::mutex> lock(doneMutex_);
    done_ = true;
    doneChanged_.notify_all();
}

// Each call replaces what the main thread has not shown yet: after two searches between updates
// only the second appears. A clear mark and a pending result exclude each other.
void IGTLProximityForm::SetResult(const ProximitySearchResult& result) {
    if (result.empty()) {
        ScopedLock lock(pageLock_);
        pending_.clear();
        clearPending_ = true;
        return;
    }
    // Ordered before the lock is taken, so the main thread's update does not wait for the sorting.
    ProximityOrderedResult ordered = OrderProximityResult(result);
    ScopedLock lock(pageLock_);
    pending_ = std::move(ordered);
    clearPending_ = false;
}

void IGTLProximityForm::OnUpdate() {
    // Bound again on each update, since the tracking page may appear after this one.
    if (IGTLTrackingForm* tracking = TrackingPage.load())
        trackToggle_->BindValue(tracking->GetTrackingFlag(), false);
    ScopedLock lock(pageLock_);
    if (clearPending_) {
        list_->DeleteChildren();
        clearPending_ = false;
        return;
    }
    const std::shared_ptr<AtlasViewLink> link = GetAtlasViewLink();
    // Without a body area the pending result is kept, and a later update shows it unless a newer
    // one replaces it.
    if (pending_.empty() || !link || !link->HasBodyArea())
        return;
    list_->DeleteChildren();
    for (const auto& [distance, id] : pending_)
        list_->AddControl(new ProximityLink(list_, "ProximityLink", id, distance));
    // Arranged once after the last row rather than per row. Emptying pending_ afterwards keeps the
    // next update from building the same rows again.
    list_->Rearrange();
    pending_.clear();
}

void IGTLProximityForm::EventOccured(Control* sender) {
    const auto session = FindIGTLInterface();
    if (!session || sender != trackToggle_)
        return;
    // The toggle's state picks the action: checked starts tracking, unchecked stops it.
    if (trackToggle_->IsChecked()) {
        session->StartTracking();
        LogSessionLine(*session, "IGTLProximityForm::EventOccured", 274, "Started Tracking");
    } else {
        session->StopTracking();
        LogSessionLine(*session, "IGTLProximityForm::EventOccured", 279, "Stopped Tracking");
    }
}
