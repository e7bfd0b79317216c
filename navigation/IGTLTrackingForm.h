// The "Pointers" page of the navigation window: starts and stops the tracking stream, keeps one
// row per instrument seen, publishes every frame for the proximity worker, hands it to the
// scene and lets the atlas cursor follow an enabled instrument. It also turns a text log of
// instrument descriptions (".log") into a ".TrackingData.ihst" list file.
//
// Threads:
//   ReceiveTrackingData: the receive thread or the playback thread (both at once allowed),
//   under the session's callback lock, which the main thread never takes while holding
//   GuiTreeLock. LoadHistoryRows: the manifest dialog's worker. ImportPointerHistory: this
//   page's dialog worker. Events and per-frame updates: the main thread.
// Locks:
//   rowsLock_ (the page's own) -> GuiTreeLock (adding a row) and the rows' label and record
//   locks. The main thread never takes rowsLock_.
//   dataLock_, latestLock_ and the cursor slot's lock are leaves.
// The atlas cursor moves on the main thread only: a frame leaves its point in the cursor slot
// and posts one task to MainTaskQueue when the slot was empty; the task moves the cursor to the
// newest point.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "gui/Panel.h"
#include "navigation/NavigationTrackingData.h"

class Button;
class FileDialog;
class IGTLTrackerListItem;
class Label;
class SubView;
class ToggleButton;

// True when a is not a "Tracker" (type 1) and moved less than b. Not a strict weak ordering:
// sort only with StableSortByTrackingDataLess.
bool TrackingDataLess(const NavigationTrackingData& a, const NavigationTrackingData& b);
// Stable insertion sort by TrackingDataLess: an element moves only past elements it is
// strictly less than, so the result is defined for any input and no record is less than the
// one before it.
void StableSortByTrackingDataLess(std::vector<NavigationTrackingData>& frame);

class IGTLTrackingForm : public Panel {
  public:
    IGTLTrackingForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                     int32_t height);
    ~IGTLTrackingForm() override;

    static void TrackingDataCallback(void* context, std::vector<NavigationTrackingData> frame);
    void ReceiveTrackingData(std::vector<NavigationTrackingData> frame);
    void SetTrackingData(std::vector<NavigationTrackingData> frame);
    std::vector<NavigationTrackingData> GetTrackingData();
    // Offers the record to the rows in order, adding a row when none takes it.
    void UpdateTracker(NavigationTrackingData& record);
    // The newest frame with the rows' distances and colours; empty without the page.
    static std::vector<NavigationTrackingData> GetLatestTracking();
    // Offers every record of the session's tracking history to the rows.
    static void LoadHistoryRows();
    void ImportPointerHistory(std::string path);

    void EventOccured(Control* sender) override;
    void OnUpdate() override;

    // The tracking flag the page's and the proximity page's Track toggles show. Main thread.
    bool* GetTrackingFlag() { return &tracking_; }
    bool IsTrackingChecked() const { return tracking_; }
    // A copy under the rows lock: never call it holding GuiTreeLock.
    std::vector<std::shared_ptr<IGTLTrackerListItem>> GetRows();
    SubView* GetList() const { return list_; }
    ToggleButton* GetTrackToggle() const { return trackToggle_; }
    Button* GetLoadButton() const { return loadButton_; }
    FileDialog* GetDialog() const { return dialog_.get(); }

  private:
    struct CursorSlot {
        std::mutex mutex;
        std::optional<std::array<double, 3>> point;
    };
    void PostCursor(const std::array<double, 3>& point);

    CriticalSection dataLock_;
    std::vector<NavigationTrackingData> frame_;
    CriticalSection latestLock_;
    std::vector<NavigationTrackingData> latest_;
    bool tracking_ = false;
    Label* heading_ = nullptr;
    SubView* list_ = nullptr;
    ToggleButton* trackToggle_ = nullptr;
    Button* loadButton_ = nullptr;
    CriticalSection rowsLock_;
    std::vector<std::shared_ptr<IGTLTrackerListItem>> rows_;
    std::unique_ptr<FileDialog> dialog_;
    // Shared with the posted cursor task, which may run after the page is gone.
    std::shared_ptr<CursorSlot> cursor_ = std::make_shared<CursorSlot>();
};
