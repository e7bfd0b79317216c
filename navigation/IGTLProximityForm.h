// The "Proximity" page of the navigation window: the atlas structures nearest to the tips of
// the enabled instruments, nearest first, up to the search limit, as ProximityLink rows. A
// worker repeats the search after every tracking frame; the page also carries a Track toggle
// (the tracking page's flag) and the playback strip.
//
// Threads: the worker (ProximityThreadFunc, SetResult) is owned by the page, started by its
// constructor and joined by its destructor; everything else runs on the main thread.
// Locks: the worker takes only pageLock_, which guards the pending result and the clear mark.
// The main thread's update holds GuiTreeLock, then pageLock_, and rebuilds or clears the rows
// there: rows change only in OnUpdate, at most once a frame.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/Locks.h"
#include "gui/Panel.h"
#include "navigation/ProximitySearch.h"

class IGTLPlayback;
class Label;
class SubView;
class ToggleButton;

class IGTLProximityForm : public Panel {
  public:
    // How long the worker sleeps per pass while it has nothing to wait for.
    static constexpr int HiddenSleepMilliseconds = 50;

    IGTLProximityForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                      int32_t height);
    ~IGTLProximityForm() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;

    // The worker's: a non-empty result becomes the pending one; an empty one marks the rows to
    // be cleared by the next update.
    void SetResult(const ProximitySearchResult& result);

    SubView* GetList() const { return list_; }
    ToggleButton* GetTrackToggle() const { return trackToggle_; }
    IGTLPlayback* GetPlayback() const { return playback_; }
    std::thread::native_handle_type WorkerHandle() { return worker_.native_handle(); }
    // Searches the worker finished (a result handed over), for tests.
    uint64_t Searches() const { return searches_.load(); }

  private:
    void ProximityThreadFunc();
    // Sleeps up to the time, or until the destructor wakes it.
    void Nap(int milliseconds);

    CriticalSection pageLock_;
    ProximityOrderedResult pending_;
    bool clearPending_ = false;
    Label* heading_ = nullptr;
    ToggleButton* trackToggle_ = nullptr;
    bool ownTracking_ = false; // bound until the tracking page exists
    IGTLPlayback* playback_ = nullptr;
    SubView* list_ = nullptr;
    std::atomic<bool> running_{true};
    std::atomic<uint64_t> searches_{0};
    std::mutex napMutex_;
    std::condition_variable napWake_;
    std::mutex doneMutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
    // Last: started when every member above exists.
    std::thread worker_;
};
