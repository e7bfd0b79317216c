/*
 * Plays recorded tracking frames back through the session, driven by a row of controls and a
 * worker thread. Events from the position box, slider and buttons become a zero-based frame index
 * and a playing flag, which the worker reads to choose the frame the session replays. While
 * playing, the worker advances the index itself and OnUpdate copies it back to the controls. The
 * worker touches no control directly: the two sides meet in atomics, and a wake-up counter cuts
 * its waits short.
 */
#include "navigation/IGTLPlayback.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "gui/Button.h"
#include "gui/GuiClock.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"

namespace {

constexpr int32_t StretchWidth = 2;
constexpr uint32_t NoFrameShown = UINT32_MAX;

// Needs a count above 1, as a single frame would divide 0 by 0. Index 5 of 11 frames gives 5 / 10
// = 0.5; the clamp holds an index past the end at 1.
float SliderPositionFor(uint32_t index, uint32_t count) {
    const float position = static_cast<float>(index) / static_cast<float>(count - 1);
    return std::clamp(position, 0.0f, 1.0f);
}

} // namespace

IGTLPlayback::IGTLPlayback(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                           int32_t height)
    : Panel(parent, name, top, left, width, height) {
    positionLabel_ = new Label(this, "LabelPosition", 0, 0, 125, "0/0", LabelAlignLeft);
    positionBox_ = new TextBox(this, "TextPosition", 0, 0, 75, false, false, 0);
    slider_ = new Slider(this, "SliderPosition", 0, 0, 100, positionBox_->GetHeight(), true);
    slider_->SetPosition(0);
    previousButton_ = new Button(this, "ButtonPrev", 0, 0, "<");
    nextButton_ = new Button(this, "ButtonNext", 0, 0, ">");
    playToggle_ = new ToggleButton(this, "ButtonPlay", 0, 0, "Play");
    playToggle_->BindValue(&playChecked_, false);

    auto* row = new HorizontalLayout();
    row->AddControl(positionLabel_);
    row->AddControl(DefaultSpacer());
    row->AddControl(previousButton_);
    row->AddControl(DefaultSpacer());
    row->AddControl(playToggle_);
    row->AddControl(DefaultSpacer());
    row->AddControl(nextButton_);
    row->AddControl(DefaultSpacer());
    row->AddControl(positionBox_);
    row->AddControl(DefaultSpacer());
    row->AddLayout(new StretchLayout(StretchWidth, slider_));
    SetLayout(row);
    row->AttachItems();
    ArrangeDefault();

    // The clock's start is read here, so a step is due 100 ms after construction whenever the
    // thread first runs.
    const int64_t start = GuiClockMilliseconds();
    thread_ = std::thread([this, start] { PlaybackThreadFunc(start); });
}

IGTLPlayback::~IGTLPlayback() {
    // Set before Wake, so the woken worker finds the flag and leaves its loop. The join has to
    // come before the members go, because the worker uses them until it returns.
    stop_.store(true);
    Wake();
    if (thread_.joinable())
        thread_.join();
    if (layout_)
        layout_->ReleaseItems(true);
}

void IGTLPlayback::Wake() {
    {
        // Counting under the mutex keeps a wake-up from falling between a waiter's test of the
        // counter and its sleep.
        std::lock_guard<std::mutex> lock(wakeMutex_);
        ++wakeups_;
    }
    woken_.notify_all();
}

void IGTLPlayback::WaitFor(int64_t milliseconds) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    const uint64_t seen = wakeups_;
    // The counter tells a real wake-up from a spurious one. A Wake that came before the counter
    // was sampled goes unnoticed here, but the upper clamp limits that delay to one step.
    woken_.wait_for(lock, std::chrono::milliseconds(std::clamp<int64_t>(milliseconds, 1, StepMilliseconds)),
                    [&] { return stop_.load() || wakeups_ != seen; });
}

void IGTLPlayback::SetIndex(uint32_t index) {
    index_.store(index);
    Wake();
}

// The toggle's bound value is written too: OnUpdate feeds it back in here, so a stop that changed
// only the atomic would be undone by the next update. Only a real change wakes the worker.
void IGTLPlayback::SetPlaying(bool playing) {
    playChecked_ = playing;
    if (playing_.exchange(playing) != playing)
        Wake();
}

void IGTLPlayback::PlaceSlider(uint32_t index, uint32_t count) {
    if (count > 1)
        slider_->MoveTo(SliderPositionFor(index, count));
}

void IGTLPlayback::OnUpdate() {
    const auto session = FindIGTLInterface();
    if (!session)
        return;
    SetPlaying(playChecked_);
    const bool playing = playing_.load();
    if (playing) {
        positionBox_->Disable();
        slider_->Disable();
    } else {
        positionBox_->Enable();
        slider_->Enable();
    }
    const uint32_t count = session->GetTrackingFrameCount();
    const uint32_t index = index_.load();
    const uint32_t shown = index + 1;
    positionLabel_->SetText(
        FormatString("%lu of %lu", static_cast<unsigned long>(shown), static_cast<unsigned long>(count)));
    // When paused, the box and slider are left alone, so an update does not overwrite what the
    // user is entering.
    if (playing) {
        positionBox_->SetText(FormatString("%lu", static_cast<unsigned long>(shown)));
        PlaceSlider(index, count);
    }
}

void IGTLPlayback::EventOccured(Control* sender) {
    const auto session = FindIGTLInterface();
    if (!session)
        return;
    const uint32_t count = session->GetTrackingFrameCount();
    if (sender == positionBox_) {
        if (count == 0)
            return;
        int number = 0;
        if (std::sscanf(positionBox_->GetText().c_str(), "%d", &number) != 1)
            number = 0;
        // The box counts from 1: typing 3 gives index 2, and 50 with 10 frames is cut to index 9.
        uint32_t index = static_cast<uint32_t>(number) - 1u;
        if (index != 0)
            index = std::min(index, count - 1);
        SetIndex(index);
        PlaceSlider(index, count);
        return;
    }
    if (sender == slider_) {
        // The cast rounds down: with 11 frames, position 0.57 gives 5.7, so index 5, shown as 6.
        if (count != 0)
            SetIndex(static_cast<uint32_t>(static_cast<float>(count - 1) * slider_->RefreshedPosition()));
        positionBox_->SetText(FormatString("%lu", static_cast<unsigned long>(index_.load() + 1u)));
        return;
    }
    if (sender == previousButton_) {
        SetPlaying(false);
        const uint32_t index = index_.load();
        if (index > 0)
            SetIndex(index - 1);
        return;
    }
    if (sender == nextButton_) {
        SetPlaying(false);
        const uint32_t index = index_.load();
        // With no frames, count - 1 is the largest value: the index still advances.
        if (index < count - 1u)
            SetIndex(index + 1);
        return;
    }
    if (sender == playToggle_)
        SetPlaying(playChecked_);
}

void IGTLPlayback::PlaybackThreadFunc(int64_t start) {
    int64_t last = start;
    uint32_t shown = NoFrameShown;
    while (!stop_.load()) {
        passes_.fetch_add(1);
        try {
            const auto session = FindIGTLInterface();
            if (!session) {
                WaitFor(StepMilliseconds);
                continue;
            }
            uint32_t count = session->GetTrackingFrameCount();
            // No replay while the session is connected and tracking.
            if (count == 0 || (session->IsConnected() && session->IsTracking())) {
                WaitFor(StepMilliseconds);
                continue;
            }
            if (playing_.load()) {
                const int64_t now = GuiClockMilliseconds();
                if (now - last <= StepMilliseconds) {
                    // A step needs more than StepMilliseconds to have passed, hence the extra 1:
                    // with a 100 ms step and 40 ms gone, the wait is 61 ms.
                    WaitFor(StepMilliseconds + 1 - (now - last));
                    continue;
                }
                uint32_t index = index_.load() + 1;
                if (index >= count)
                    index = 0;
                index_.store(index);
                int failed = 0;
                // A frame that cannot be replayed is skipped for the next one, up to
                // MaxSkippedFrames in a row. The count is read again because it may change
                // meanwhile.
                while (!stop_.load() && !session->ReplayTrackingFrame(index)) {
                    ++index;
                    if (++failed >= MaxSkippedFrames)
                        break;
                    count = session->GetTrackingFrameCount();
                    if (index > count)
                        break;
                }
                index_.store(index);
                last = GuiClockMilliseconds();
                continue;
            }
            const uint32_t index = index_.load();
            // Paused: each newly chosen index is replayed once. It is marked as shown even if the
            // replay fails, so a bad frame is not retried in a tight loop.
            if (index != shown) {
                session->ReplayTrackingFrame(index);
                shown = index;
                continue;
            }
            WaitFor(StepMilliseconds);
        } catch (const std::exception& error) {
            // An exception leaving the thread function would end the program. The wait keeps a
            // lasting failure from flooding the log.
            Log(std::string("IGTLPlayback::PlaybackThreadFunc: ") + error.what());
            WaitFor(StepMilliseconds);
        }
    }
}
