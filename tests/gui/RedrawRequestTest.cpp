// What a thread other than the main one changes in the tree or in a control's drawn state asks
// for a frame by itself; the same change on the main thread asks for none (its frame shows it).
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <string>
#include <thread>

#include "foundation/TaskQueue.h"
#include "gui/ControlLifetime.h"
#include "gui/Form.h"
#include "gui/GuiClock.h"
#include "gui/GuiState.h"
#include "gui/ListBox.h"
#include "gui/ProgressBarForm.h"
#include "gui/Redraw.h"

namespace {

struct Change {
    const char* name;
    std::function<void(Control& area, Control*& child)> make;
};

const Change TreeAndStateChanges[] = {
    {"AddChild", [](Control& area, Control*& child) { area.AddChild(child); }},
    {"RemoveChild", [](Control& area, Control*& child) { area.RemoveChild(child); }},
    {"DeleteChildren",
     [](Control& area, Control*& child) {
         area.AddChild(child);
         area.DeleteChildren();
         child = nullptr;
     }},
    {"ClearChildren", [](Control& area, Control*&) { area.ClearChildren(); }},
    {"MoveChildToBack", [](Control& area, Control*& child) { area.MoveChildToBack(child); }},
    {"SetText", [](Control&, Control*& child) { child->SetText("Patients: 1"); }},
    {"Hide", [](Control&, Control*& child) { child->Hide(); }},
    {"Show", [](Control&, Control*& child) { child->Show(); }},
    {"Disable", [](Control&, Control*& child) { child->Disable(); }},
    {"Enable", [](Control&, Control*& child) { child->Enable(); }},
    {"SetTop", [](Control&, Control*& child) { child->SetTop(40); }},
    {"SetLeft", [](Control&, Control*& child) { child->SetLeft(40); }},
    {"SetWidth", [](Control&, Control*& child) { child->SetWidth(40); }},
    {"SetHeight", [](Control&, Control*& child) { child->SetHeight(40); }},
    {"a Screen-locked setter",
     [](Control&, Control*& child) {
         ScopedLock lock(child->Screen);
         ScopedLock nested(child->Screen);
     }},
    {"ListBox::AddItem",
     [](Control& area, Control*&) {
         ListBox list(&area, "List", 0, 0, 100, 100);
         TakeRedrawRequest();
         list.AddItem(DropDownItem("row", "1"));
     }},
    {"ProgressBarControl::Increment",
     [](Control& area, Control*&) {
         ProgressBarControl bar(&area, "Bar", 0, 0, 100, 20);
         TakeRedrawRequest();
         bar.Increment();
     }},
    {"Form::Show",
     [](Control& area, Control*&) {
         Form form(&area, "Form", 0, 0, 100, 100, true);
         TakeRedrawRequest();
         form.Show();
         // The form leaves the tree with the test's scope.
         area.RemoveChild(&form);
     }},
};

class RedrawRequestTest : public ::testing::TestWithParam<Change> {
  protected:
    void SetUp() override {
        child_ = new Control(&area_, "Row", 0, 0, 10, 10);
        area_.AddChild(child_);
        MainTaskQueue().RunAll();
        TakeRedrawRequest();
    }
    void TearDown() override {
        if (child_)
            area_.RemoveChild(child_);
        delete child_;
        MainTaskQueue().RunAll();
        TakeRedrawRequest();
    }

    Control area_{nullptr, "Area", 0, 0, 100, 100};
    Control* child_ = nullptr;
};

TEST_P(RedrawRequestTest, AWorkersChangeAsksForAFrame) {
    std::thread worker([this] { GetParam().make(area_, child_); });
    worker.join();
    EXPECT_TRUE(TakeRedrawRequest()) << GetParam().name;
}

TEST_P(RedrawRequestTest, TheMainThreadsChangeAsksForNone) {
    GetParam().make(area_, child_);
    // A deletion deferred from a worker would post; on the main thread none is deferred.
    EXPECT_EQ(MainTaskQueue().Size(), 0u);
    EXPECT_FALSE(TakeRedrawRequest()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(TreeAndState, RedrawRequestTest, ::testing::ValuesIn(TreeAndStateChanges),
                         [](const ::testing::TestParamInfo<Change>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// Posts ask for a frame from any thread, the main one included (a task posted by a timer or a
// handler still needs the pass that runs it).
TEST(RedrawRequests, PostsToEitherTaskQueueAskForAFrameFromAnyThread) {
    for (TaskQueue* queue : {&MainTaskQueue(), &GLTaskQueue()}) {
        TakeRedrawRequest();
        std::thread([queue] { queue->Post([] {}); }).join();
        EXPECT_TRUE(TakeRedrawRequest());
        queue->Post([] {});
        EXPECT_TRUE(TakeRedrawRequest());
        queue->RunAll();
    }
    TaskQueue own;
    own.Post([] {});
    EXPECT_FALSE(TakeRedrawRequest()) << "only the draw pass's queues wake the loop";
}

TEST(RedrawRequests, AControlDeletedFromAWorkerAsksForTheFrameThatDeletesIt) {
    Control* doomed = new Control(nullptr, "Doomed", 0, 0, 1, 1);
    TakeRedrawRequest();
    std::thread([doomed] { DestroyControl(doomed); }).join();
    EXPECT_TRUE(TakeRedrawRequest());
    MainTaskQueue().RunAll();
}

int64_t momentClockMs = 0;
int64_t MomentClock() {
    return momentClockMs;
}

// What changes by time alone asks for the frame at its moment: none before, one then, and of two
// moments the earlier (the frame it draws asks for the later one again).
TEST(RedrawRequests, AMomentAsksForOneFrameOnceItComesAndTheEarlierOfTwoWins) {
    SetGuiClock(&MomentClock);
    momentClockMs = 1000000000;
    TakeRedrawRequest();
    EXPECT_FALSE(RedrawMomentPending());
    RequestRedrawAt(momentClockMs + 500);
    std::thread([] { RequestRedrawAt(momentClockMs + 200); }).join();
    RequestRedrawAt(momentClockMs + 900);
    momentClockMs += 199;
    EXPECT_FALSE(TakeRedrawRequest());
    EXPECT_TRUE(RedrawMomentPending());
    momentClockMs += 1;
    EXPECT_TRUE(TakeRedrawRequest());
    EXPECT_FALSE(RedrawMomentPending()) << "the moment came and was taken";
    EXPECT_FALSE(TakeRedrawRequest()) << "one frame per moment";
    momentClockMs += 1000;
    EXPECT_FALSE(TakeRedrawRequest()) << "the later moments were dropped for the earlier";
    RequestRedrawAt(momentClockMs - 1);
    EXPECT_TRUE(TakeRedrawRequest()) << "a moment already past asks at once";
    SetGuiClock(nullptr);
}

// A request comes after the change it is for: once the main thread has taken the last request,
// it sees every row the worker added (a request made before the change could be taken by a frame
// that still misses the row, and nothing would ask again).
TEST(RedrawRequests, TheLastRequestTakenShowsTheWorkersLastChange) {
    constexpr int Rows = 2000;
    Control area(nullptr, "Area", 0, 0, 100, 100);
    std::vector<std::unique_ptr<Control>> rows;
    for (int i = 0; i < Rows; ++i)
        rows.push_back(std::make_unique<Control>(&area, "Row", 0, 0, 1, 1));
    TakeRedrawRequest();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (auto& row : rows)
            area.AddChild(row.get());
        done = true;
    });
    size_t seenAtLastRequest = 0;
    for (bool finished = false; !finished;) {
        finished = done.load();
        if (TakeRedrawRequest())
            seenAtLastRequest = area.GetChildren().size();
    }
    worker.join();
    if (TakeRedrawRequest())
        seenAtLastRequest = area.GetChildren().size();
    EXPECT_EQ(seenAtLastRequest, static_cast<size_t>(Rows));
    area.ClearChildren();
}

} // namespace
