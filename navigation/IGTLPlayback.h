// The playback strip of the proximity page: steps through the session's tracking history and
// replays one frame at a time through the session's tracking-data callback, as if it had just
// arrived. A frame number box, a slider, "<" and ">" and a Play toggle; its own thread plays at
// up to ten frames a second, skipping frames without an enabled instrument.
//
// Threads: the constructor, events and per-frame updates on the main thread; the playback
// thread is owned by the strip, started by its constructor and joined by its destructor. The
// index and the playing and stop flags are atomics shared by the two; the strip holds no lock
// while it replays (the session's history and callback locks are taken inside the replay).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "gui/Panel.h"

class Button;
class Label;
class Slider;
class TextBox;
class ToggleButton;

class IGTLPlayback : public Panel {
  public:
    // Never sleeps longer than this while idle or between steps (milliseconds).
    static constexpr int64_t StepMilliseconds = 100;
    static constexpr int MaxSkippedFrames = 250;

    IGTLPlayback(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~IGTLPlayback() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;

    uint32_t GetIndex() const { return index_.load(); }
    bool IsPlaying() const { return playing_.load(); }
    // The playback thread's native handle (its CPU clock in tests).
    std::thread::native_handle_type ThreadHandle() { return thread_.native_handle(); }
    // Passes of the playback loop.
    uint64_t Passes() const { return passes_.load(); }

    Label* GetPositionLabel() const { return positionLabel_; }
    TextBox* GetPositionBox() const { return positionBox_; }
    Slider* GetSlider() const { return slider_; }
    Button* GetPreviousButton() const { return previousButton_; }
    Button* GetNextButton() const { return nextButton_; }
    ToggleButton* GetPlayToggle() const { return playToggle_; }

  private:
    void PlaybackThreadFunc(int64_t start);
    // Wakes the thread to look at the index, the playing flag or stop.
    void Wake();
    // Waits up to the time, or until woken.
    void WaitFor(int64_t milliseconds);
    void SetIndex(uint32_t index);
    void SetPlaying(bool playing);
    void PlaceSlider(uint32_t index, uint32_t count);

    std::atomic<uint32_t> index_{0};
    Label* positionLabel_ = nullptr;
    TextBox* positionBox_ = nullptr;
    Slider* slider_ = nullptr;
    Button* previousButton_ = nullptr;
    Button* nextButton_ = nullptr;
    ToggleButton* playToggle_ = nullptr;
    bool playChecked_ = false; // the Play toggle's state, main thread
    std::atomic<bool> playing_{false};
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> passes_{0};
    std::mutex wakeMutex_;
    std::condition_variable woken_;
    uint64_t wakeups_ = 0; // under wakeMutex_
    // Last: started when every member above exists.
    std::thread thread_;
};
