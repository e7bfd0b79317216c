// The playback strip against the process-wide session with histories loaded from saved session
// files: the frame box, slider and buttons, the playback thread's steps on an injected clock,
// live tracking pausing it, and its idle cost and shutdown.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "IgtlTestServer.h"
#include "NavigationFormTesting.h"
#include "TestNavigationSession.h"
#include "gui/Button.h"
#include "gui/GuiClock.h"
#include "gui/Label.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLPlayback.h"

using igtl_test::WaitUntil;

namespace {

// Milliseconds, like the strip's step length. Atomic because the test moves the clock while the
// playback thread reads it. SetUp does not reset it, so a test may count on differences in time
// but not on the value it starts from.
std::atomic<int64_t> fakeNow{1000};
int64_t FakeClock() {
    return fakeNow.load();
}

// The frames the strip replayed, by their first tip's x (the frame number, from 1).
struct Replays {
    // Record runs on whichever thread delivers the replay while the test thread reads, so both
    // sides lock. Taken hands out a copy, which lets a test compare the frames without holding the
    // lock.
    std::mutex mutex;
    std::vector<int> frames;
    std::vector<int> Taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
};

// The context is the Replays given to SetTrackingDataCallback. An empty frame is noted as 0, which
// cannot be mistaken for a history frame, since those count from 1.
void Record(void* context, std::vector<NavigationTrackingData> frame) {
    auto* replays = static_cast<Replays*>(context);
    std::lock_guard<std::mutex> lock(replays->mutex);
    replays->frames.push_back(frame.empty() ? 0 : static_cast<int>(frame[0].Tip[0]));
}

class PlaybackTest : public NavigationFormTest {
  protected:
    void SetUp() override {
        NavigationFormTest::SetUp();
        SetGuiClock(&FakeClock);
        session_ = GetIGTLInterface();
        session_->SetTrackingDataCallback(&replays_, &Record);
    }
    void TearDown() override {
        // The strip goes first: its thread replays through the callback into replays_ and reads
        // the fake clock, so both must outlast it. The session is shared by the whole process, so
        // the callback, the enabled tool and the connection are undone here or they would reach
        // the next test.
        strip_.reset();
        session_->SetTrackingDataCallback(nullptr, nullptr);
        session_->SetTrackerEnabled(tool_, false);
        if (session_->IsConnected())
            session_->Disconnect();
        SetGuiClock(nullptr);
        NavigationFormTest::TearDown();
    }
    // A saved session of that many one-tool frames, loaded into the process-wide session.
    void LoadHistory(int frames, bool enabled = true) {
        // A separate session writes the manifest and the shared one loads it back. The folder name
        // carries the frame count, so a test that loads two histories, such as 1 and then 0
        // frames, keeps them apart.
        TestNavigationSession writer;
        const std::string name = "Play" + std::to_string(frames);
        writer.SetManifestName(name);
        for (int i = 1; i <= frames; ++i) {
            NavigationTrackingData record;
            record.Name = tool_;
            record.Type = 2;
            // The x coordinate carries the frame number that Record reads back: a history of three
            // frames replays as 1, 2, 3.
            record.Tip = {static_cast<float>(i), 0, 0, 1};
            writer.ReceiveTrackingFrame({record});
        }
        ASSERT_TRUE(writer.SaveManifest("Manifest.xml"));
        ASSERT_TRUE(session_->LoadManifest(folder_ / ("Images/" + name + "/Manifest.xml")));
        ASSERT_EQ(session_->GetTrackingFrameCount(), static_cast<uint32_t>(frames));
        session_->SetTrackerEnabled(tool_, enabled);
    }
    IGTLPlayback* MakeStrip() {
        strip_ = std::make_unique<IGTLPlayback>(&root_, "Playback", 0, 0, 400, 20);
        return strip_.get();
    }
    // The event is raised by hand after the text is set, with the box as its source, which is how
    // the strip learns which control changed.
    void Type(const std::string& text) {
        strip_->GetPositionBox()->SetText(text);
        strip_->EventOccured(strip_->GetPositionBox());
    }
    std::string Position() {
        strip_->OnUpdate();
        return strip_->GetPositionLabel()->GetText();
    }
    // The thread has looked at the state at least twice more.
    bool SeenTwice() {
        // Two passes, because one may be under way at the call and may have read the state before
        // the test changed it. With the count at 10, reaching 12 means that a whole pass lies
        // after the call. Tests use this to show that nothing was replayed, which waiting for a
        // replay cannot do.
        const uint64_t passes = strip_->Passes();
        return WaitUntil([&] { return strip_->Passes() >= passes + 2; });
    }
    bool WaitForReplays(size_t count) {
        return WaitUntil([&] { return replays_.Taken().size() >= count; });
    }
    // One millisecond past the step, so the next frame is due whether the strip compares with "at
    // least" or "more than".
    void Step() { fakeNow.fetch_add(IGTLPlayback::StepMilliseconds + 1); }

    std::shared_ptr<IGTLInterface> session_;
    Replays replays_;
    std::string tool_ = "PlaybackTool";
    std::unique_ptr<IGTLPlayback> strip_;
};

TEST_F(PlaybackTest, TheFrameBoxSelectsItsNumberAndOutOfRangeOrNonNumbersTheLastFrame) {
    LoadHistory(25, false);
    MakeStrip();
    EXPECT_EQ(strip_->GetPositionLabel()->GetText(), "0/0");
    struct Case {
        const char* typed;
        uint32_t index;
        const char* label;
    };
    // The box counts from 1 and the index from 0, so "7" selects index 6. Text is read as far as
    // it is a number: " 13x" gives 13 and so index 12, while "abc" gives none and falls to the
    // last frame.
    const std::vector<Case> cases = {{"7", 6, "7 of 25"},     {"30", 24, "25 of 25"}, {"1", 0, "1 of 25"},
                                     {"0", 24, "25 of 25"},   {"-3", 24, "25 of 25"}, {"abc", 24, "25 of 25"},
                                     {" 13x", 12, "13 of 25"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(c.typed);
        EXPECT_EQ(strip_->GetIndex(), c.index);
        EXPECT_EQ(Position(), c.label);
        // The slider divides by the last index, 24, not by the count: index 6 stands at 0.25,
        // index 12 at 0.5 and index 24 at the very end.
        EXPECT_FLOAT_EQ(strip_->GetSlider()->GetPosition(), static_cast<float>(c.index) / 24.0f);
    }
}

TEST_F(PlaybackTest, OneFrameLeavesTheSliderAndAnEmptyHistoryCountsOnWithoutReplaying) {
    LoadHistory(1);
    MakeStrip();
    Type("1");
    EXPECT_EQ(Position(), "1 of 1");
    // With one frame the last index is 0, so index over last index would be 0/0. The comparison
    // fails on a NaN, so this also checks that the division is avoided.
    EXPECT_FLOAT_EQ(strip_->GetSlider()->GetPosition(), 0.0f);
    ASSERT_TRUE(WaitForReplays(1)); // the paused frame, once
    strip_->GetPlayToggle()->PerformClick();
    Step();
    ASSERT_TRUE(WaitForReplays(2));
    strip_->OnUpdate();
    EXPECT_FLOAT_EQ(strip_->GetSlider()->GetPosition(), 0.0f);
    // The old strip is gone before the history is replaced, so its thread cannot add to the count
    // taken below as the baseline.
    strip_.reset();

    LoadHistory(0);
    const size_t replayed = replays_.Taken().size();
    MakeStrip();
    EXPECT_EQ(Position(), "1 of 0");
    strip_->GetNextButton()->PerformClick();
    // Next moves the index even with no frames to move through, and the label shows index plus one
    // against a count of 0.
    EXPECT_EQ(Position(), "2 of 0");
    Type("5"); // nothing to select
    EXPECT_EQ(strip_->GetIndex(), 1u);
    ASSERT_TRUE(SeenTwice());
    EXPECT_EQ(replays_.Taken().size(), replayed);
}

TEST_F(PlaybackTest, PlayingThreeFramesWrapsWithClockStepsAndPreviousOrNextStopIt) {
    LoadHistory(3);
    MakeStrip();
    ASSERT_TRUE(WaitForReplays(1));
    strip_->GetPlayToggle()->PerformClick();
    EXPECT_TRUE(strip_->IsPlaying());
    // Four steps after the paused frame carry three frames past their end: 1, then 2, 3, 1, 2. The
    // check before each step shows that passes of the thread alone, without clock time, replay
    // nothing.
    for (size_t count = 2; count <= 5; ++count) {
        // Not due yet: nothing more.
        ASSERT_TRUE(SeenTwice());
        EXPECT_EQ(replays_.Taken().size(), count - 1);
        Step();
        ASSERT_TRUE(WaitForReplays(count));
        strip_->OnUpdate();
        EXPECT_TRUE(strip_->GetPositionBox()->IsDisabled());
        EXPECT_TRUE(strip_->GetSlider()->IsDisabled());
        EXPECT_EQ(strip_->GetPositionBox()->GetText(), std::to_string(strip_->GetIndex() + 1));
        EXPECT_FLOAT_EQ(strip_->GetSlider()->GetPosition(), static_cast<float>(strip_->GetIndex()) / 2.0f);
    }
    EXPECT_EQ(replays_.Taken(), (std::vector<int>{1, 2, 3, 1, 2}));
    for (Button* button : {strip_->GetPreviousButton(), strip_->GetNextButton()}) {
        // The first round finds the strip still playing from the loop above; the second must start
        // it again, because Previous has just stopped it.
        if (!strip_->IsPlaying())
            strip_->GetPlayToggle()->PerformClick();
        ASSERT_TRUE(strip_->IsPlaying());
        button->PerformClick();
        EXPECT_FALSE(strip_->IsPlaying());
        EXPECT_FALSE(strip_->GetPlayToggle()->IsChecked());
        strip_->OnUpdate();
        EXPECT_FALSE(strip_->GetPositionBox()->IsDisabled());
    }
}

TEST_F(PlaybackTest, LiveTrackingHoldsThePlaybackWhilePlayingStaysSet) {
    igtl_test::IgtlTestServer server;
    LoadHistory(3);
    ASSERT_EQ(session_->Connect("127.0.0.1", server.GetServerPort()), 0);
    MakeStrip();
    ASSERT_TRUE(WaitForReplays(1));
    strip_->GetPlayToggle()->PerformClick();
    session_->StartTracking();
    ASSERT_TRUE(WaitUntil([&] { return session_->IsTracking(); }));
    // Counted once tracking is seen to run, so replays from before it do not matter. Each step
    // below makes a frame due, and the unchanged count shows that it was held back.
    const size_t before = replays_.Taken().size();
    for (int i = 0; i < 3; ++i) {
        Step();
        ASSERT_TRUE(SeenTwice());
    }
    EXPECT_EQ(replays_.Taken().size(), before);
    EXPECT_TRUE(strip_->IsPlaying());
    session_->StopTracking();
    ASSERT_TRUE(WaitUntil([&] { return !session_->IsTracking(); }));
    Step();
    EXPECT_TRUE(WaitForReplays(before + 1));
}

TEST_F(PlaybackTest, FramesWithOnlyDisabledInstrumentsAreSkippedPastTheCount) {
    LoadHistory(10, false);
    MakeStrip();
    strip_->GetPlayToggle()->PerformClick();
    Step();
    // Ten frames have indices 0 to 9, but with nothing enabled in them one step carries the index
    // on to 11. It stays there after a further step instead of wrapping to the start.
    ASSERT_TRUE(WaitUntil([&] { return strip_->GetIndex() == 11; }));
    Step();
    ASSERT_TRUE(SeenTwice());
    ASSERT_TRUE(SeenTwice());
    EXPECT_EQ(strip_->GetIndex(), 11u);
    EXPECT_TRUE(replays_.Taken().empty());
}

TEST_F(PlaybackTest, PausedAFrameChosenWithTheSliderIsReplayedOnce) {
    LoadHistory(25);
    MakeStrip();
    ASSERT_TRUE(WaitForReplays(1));
    // Half of the last index 24 is 12, shown as frame 13 in the box. The later clock step must not
    // replay it again, since a paused strip reacts to a changed choice and not to time.
    strip_->GetSlider()->MoveTo(0.5f);
    strip_->EventOccured(strip_->GetSlider());
    EXPECT_EQ(strip_->GetIndex(), 12u);
    EXPECT_EQ(strip_->GetPositionBox()->GetText(), "13");
    ASSERT_TRUE(WaitForReplays(2));
    Step();
    ASSERT_TRUE(SeenTwice());
    EXPECT_EQ(replays_.Taken(), (std::vector<int>{1, 13}));
}

TEST_F(PlaybackTest, APausedStripSleepsAndItsDestructionDuringAWaitIsPrompt) {
    LoadHistory(3);
    MakeStrip();
    ASSERT_TRUE(WaitForReplays(1));
    clockid_t clock{};
    // Measures the processor time of the strip's thread alone, so the test's own work does not
    // count. The first replay is awaited beforehand to keep it out of the window. A thread that
    // spun would use close to the full two seconds against the 200 ms allowed.
    ASSERT_EQ(pthread_getcpuclockid(strip_->ThreadHandle(), &clock), 0);
    const auto cpu = [&] {
        timespec time{};
        clock_gettime(clock, &time);
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    };
    const auto before = cpu();
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the window measured, not a wait for a result
    EXPECT_LT(cpu() - before, std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    strip_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

} // namespace
