// The progress form without GL: the fill, the moving block on a clock of the test's own, the
// widening text, and workers making, updating and dropping forms while the main thread runs.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StandardControls.h"
#include "foundation/TaskQueue.h"
#include "gui/ControlLifetime.h"
#include "gui/GuiClock.h"
#include "gui/ProgressBarForm.h"

namespace {

// Atomic because the main thread advances it while worker threads are using forms.
std::atomic<int64_t> fakeMilliseconds{0};
int64_t FakeClock() {
    return fakeMilliseconds.load();
}

using Spans = std::vector<std::pair<int32_t, int32_t>>;

class ProgressBarFormTest : public StandardControlTest {
  protected:
    void SetUp() override {
        StandardControlTest::SetUp();
        fakeMilliseconds = 1000;
        SetGuiClock(&FakeClock);
        // Bars share one step time that outlives a single test, so it is reset on both sides to
        // keep one test's clock from affecting the next.
        ResetProgressStepTime();
    }
    void TearDown() override {
        SetGuiClock(nullptr);
        ResetProgressStepTime();
        // Runs what is still queued while root exists; as a member of the fixture it is destroyed
        // only after TearDown.
        MainTaskQueue().RunAll();
        StandardControlTest::TearDown();
    }

    TestRoot root{1280, 1024};
};

TEST_F(ProgressBarFormTest, TheFormHoldsItsBarUnderTheTitle) {
    ProgressBarForm form(&root, "Progress", 100, 200);
    EXPECT_EQ(form.GetText(), "Loading, Please Wait...");
    EXPECT_TRUE(form.IsHidden());
    EXPECT_EQ(form.GetWidth(), 300);
    EXPECT_GE(form.GetHeight(), 2 * 16 + 50);
    EXPECT_EQ(form.GetBar()->GetName(), "Progress");
    EXPECT_EQ(form.GetBar()->GetWidth(), 300 - 20);
    EXPECT_FALSE(form.IsResizableLeft() || form.IsResizableRight() || form.IsResizableTop() ||
                 form.IsResizableBottom());
}

TEST_F(ProgressBarFormTest, CountsFillTheirShareAndASecondJobStartsEmpty) {
    ProgressBarForm form(&root, "Progress", 100, 200);
    ProgressBarControl& bar = *form.GetBar();
    form.Open(10);
    EXPECT_FALSE(form.IsHidden());
    for (int i = 0; i < 4; ++i)
        bar.Increment();
    // 4 of 10 counts fill 80 of 200 units, as one span from the left edge.
    EXPECT_EQ(ProgressBarControl::FillSpans(bar.IsIndeterminate(), bar.GetPosition(), bar.GetTotal(), 200),
              (Spans{{0, 80}}));
    form.Open(10);
    EXPECT_EQ(bar.GetPosition(), 0);
    // Past the total the fill is not clamped.
    for (int i = 0; i < 15; ++i)
        bar.Increment();
    EXPECT_EQ(ProgressBarControl::FillSpans(false, bar.GetPosition(), 10, 200), (Spans{{0, 300}}));
}

// A step needs more than 10 ms since the last step of any bar, and the first bar updated after
// that takes it. At 10 ms nobody moves; at 11 ms the first form's bar moves and uses up the step,
// so the second stays at 0. After 11 ms more the second is updated first and gets its turn.
TEST_F(ProgressBarFormTest, MovingBlockStepsOncePerTenMillisecondsAcrossBarsAndWraps) {
    ProgressBarForm first(&root, "First", 0, 0);
    ProgressBarForm second(&root, "Second", 0, 0);
    first.Open(0);
    second.Open(0);
    ProgressBarControl& a = *first.GetBar();
    ProgressBarControl& b = *second.GetBar();
    a.Update();
    b.Update();
    fakeMilliseconds += 10;
    a.Update();
    b.Update();
    EXPECT_EQ(a.GetPosition() + b.GetPosition(), 0);
    fakeMilliseconds += 1;
    a.Update();
    b.Update();
    EXPECT_EQ(a.GetPosition(), 1);
    EXPECT_EQ(b.GetPosition(), 0);
    fakeMilliseconds += 11;
    b.Update();
    a.Update();
    EXPECT_EQ(a.GetPosition(), 1);
    EXPECT_EQ(b.GetPosition(), 1);

    first.Open(0);
    // 99 counts bring the block to its last position, so the next timed step wraps it to 0.
    for (int i = 0; i < 99; ++i)
        a.Increment();
    fakeMilliseconds += 11;
    a.Update();
    EXPECT_EQ(a.GetPosition(), 0);
    // A determinate bar does not move on its own.
    first.Open(5);
    fakeMilliseconds += 50;
    a.Update();
    EXPECT_EQ(a.GetPosition(), 0);

    // The block is a quarter of the width, 50 of 200, and its position is a percentage. At 80 it
    // starts at 160 and would end at 210, so the last 10 reappear at the left. At 10 it runs from
    // 20 to 70 in one piece.
    EXPECT_EQ(ProgressBarControl::FillSpans(true, 80, 0, 200), (Spans{{0, 10}, {160, 200}}));
    EXPECT_EQ(ProgressBarControl::FillSpans(true, 10, 0, 200), (Spans{{20, 70}}));
}

TEST_F(ProgressBarFormTest, AWideTextWidensTheFormWithinTheGui) {
    ProgressBarForm form(&root, "Progress", 100, 200);
    form.SetText(std::string(100, 'x'));
    // 100 characters still fit the initial width. 500 of them need 500 plus 20, hence 520 below.
    EXPECT_EQ(form.GetWidth(), 300);
    EXPECT_EQ(form.GetBar()->GetText(), std::string(100, 'x'));
    form.SetText(std::string(500, 'x'));
    EXPECT_EQ(form.GetWidth(), 520);
    EXPECT_EQ(form.GetLeft(), 200);

    ResetGuiState(400, 300);
    ProgressBarForm narrow(&root, "Narrow", 10, 100);
    narrow.SetText(std::string(500, 'x'));
    // In a GUI 400 wide the form stops at 376, and its left edge moves to 24 so that the right
    // edge meets the GUI's. The bar keeps the whole text.
    EXPECT_EQ(narrow.GetWidth(), 376);
    EXPECT_EQ(narrow.GetLeft(), 400 - 376);
    EXPECT_EQ(narrow.GetBar()->GetText(), std::string(500, 'x'));
}

TEST_F(ProgressBarFormTest, AWorkersTextWidensTheFormAtTheNextUpdate) {
    ProgressBarForm form(&root, "Progress", 100, 200);
    form.Open(0);
    // The text changes at once on the worker, but the width waits for the form's next Update, here
    // on the main thread.
    std::thread worker([&form] { form.SetText(std::string(500, 'x')); });
    worker.join();
    EXPECT_EQ(form.GetBar()->GetText(), std::string(500, 'x'));
    EXPECT_EQ(form.GetWidth(), 300);
    form.Update();
    EXPECT_EQ(form.GetWidth(), 520);
}

std::atomic<int> destroyedOnMain{0};
std::atomic<int> destroyedElsewhere{0};

class CountedProgressForm : public ProgressBarForm {
  public:
    using ProgressBarForm::ProgressBarForm;
    // Counts each destruction by the thread it runs on, which shows where the last reference to a
    // form really ends.
    ~CountedProgressForm() override { ++(IsMainThread() ? destroyedOnMain : destroyedElsewhere); }
};

TEST_F(ProgressBarFormTest, WorkersMakeUpdateAndDropFormsWhileTheMainThreadRuns) {
    destroyedOnMain = 0;
    destroyedElsewhere = 0;
    std::atomic<int> running{4};
    auto job = [this, &running](int worker) {
        for (int i = 0; i < 50; ++i) {
            auto form = MakeSharedControl<CountedProgressForm>(&root, "Job" + std::to_string(worker), 10, 10);
            // Odd rounds open the moving block, even ones a total of 10, so both kinds of bar run
            // side by side.
            form->Open(i % 2 ? 0 : 10);
            form->GetBar()->Increment();
            // The text grows to 497 characters in round 49, so the later forms need widening while
            // the main thread updates root.
            form->SetText("Step " + std::to_string(i) + std::string(static_cast<size_t>(i) * 10, '.'));
        }
        --running;
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back(job, w);
    // The main thread keeps updating and emptying its queue while workers run; 11 ms per pass is
    // just enough for a moving block to step.
    while (running.load() > 0) {
        fakeMilliseconds += 11;
        root.Update();
        MainTaskQueue().RunAll();
    }
    for (std::thread& worker : workers)
        worker.join();
    // Forms dropped near the end may still be waiting in the queue, so it is emptied once more
    // before counting 4 workers times 50 forms.
    MainTaskQueue().RunAll();
    EXPECT_EQ(destroyedOnMain.load(), 200);
    EXPECT_EQ(destroyedElsewhere.load(), 0);
}

} // namespace
