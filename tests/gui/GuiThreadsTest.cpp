// Workers change the tree while the main thread dispatches mouse records, updates and runs
// its task queue; meant for the ThreadSanitizer build (headless, fixed-advance font, no GL).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "TestRoot.h"
#include "foundation/TaskQueue.h"
#include "gui/ControlLifetime.h"
#include "gui/Font.h"
#include "gui/Form.h"

namespace {

std::atomic<int> constructed{0};
std::atomic<int> destroyed{0};
std::atomic<int> destroyedOffMain{0};

// A row a worker adds: it measures its text with the program's font, as progress forms do.
class WorkerRow : public Control {
  public:
    WorkerRow(Control* parent, int index) : Control(parent, "Row", (index % 20) * 20, 0, 300, 20) {
        ++constructed;
        SetText("Row " + std::to_string(index));
        if (TextFont)
            SetWidth(TextFont->GetTextWidth(GetText()) + 8);
    }
    ~WorkerRow() override {
        ++destroyed;
        if (!IsMainThread())
            ++destroyedOffMain;
    }
};

TEST(GuiThreads, WorkersChangeTheTreeWhileTheMainThreadDispatches) {
    ResetGuiState();
    TextFont = Font::FromMetrics(8, 16, 10, 8, 2);
    constexpr int Rounds = 10000;
    {
        TestRoot root(1280, 1024);
        RecordingControl area(&root, "Area", 0, 0, 600, 600);
        root.AddChild(&area);
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < Rounds; ++i) {
                auto* row = new WorkerRow(&area, i);
                area.AddChild(row);
                if (i % 3 == 0)
                    row->BringToFront();
                area.RemoveChild(row);
                DestroyControl(row);
                auto shared = MakeSharedControl<WorkerRow>(nullptr, i);
                shared->SetText("Shared");
                // The last reference goes here, on the worker.
            }
            done = true;
        });
        for (int i = 0; i < Rounds; ++i) {
            const int x = (i * 37) % 640;
            const int y = (i * 53) % 640;
            switch (i % 4) {
            case 0:
                root.Move(x, y);
                break;
            case 1:
                root.Press(x, y);
                break;
            case 2:
                root.MoveHeld(x + 3, y);
                break;
            default:
                root.Release(x + 3, y);
                break;
            }
            if (i % 10 == 0) {
                root.Update();
                MainTaskQueue().RunAll();
            }
        }
        worker.join();
        MainTaskQueue().RunAll();
        ASSERT_TRUE(done);
    }
    EXPECT_EQ(constructed.load(), 2 * Rounds);
    EXPECT_EQ(destroyed.load(), 2 * Rounds);
    EXPECT_EQ(destroyedOffMain.load(), 0);
    TextFont.reset();
    ResetGuiState();
}

TEST(GuiThreads, FocusChangesFromAWorkerWaitForTheKeyBeingDelivered) {
    ResetGuiState();
    RecordingControl first(nullptr, "First", 0, 0, 1, 1);
    RecordingControl second(nullptr, "Second", 0, 0, 1, 1);
    first.Focus();
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i)
            Control::SetFocus(i % 2 ? &first : &second);
    });
    for (int i = 0; i < 1000; ++i)
        DeliverKey('k');
    worker.join();
    EXPECT_EQ(first.keys.size() + second.keys.size(), 1000u);
    ResetGuiState();
}

// A form leaves its parent's list under the tree lock as it goes: a worker raising and
// showing its sibling forms meanwhile never meets one being destroyed (TSan build).
TEST(GuiThreads, FormsDestroyedWhileAWorkerRaisesTheirSiblings) {
    ResetGuiState();
    {
        TestRoot root(1280, 1024);
        Form steady(&root, "Steady", 0, 0, 200, 100, false);
        steady.Show();
        std::atomic<bool> stop{false};
        std::atomic<int> raised{0};
        std::thread worker([&] {
            while (!stop.load()) {
                steady.BringToFront();
                steady.Show();
                ++raised;
            }
        });
        for (int round = 0; round < 200; ++round) {
            auto* form = new Form(&root, "Passing", 10, 10, 120, 80, true);
            form->Show();
            form->BringToFront();
            root.Update();
            DestroyControl(form);
        }
        // The worker ran alongside (on any machine, however loaded).
        while (raised.load() == 0)
            std::this_thread::yield();
        stop = true;
        worker.join();
        const std::vector<Control*> left = root.GetChildren();
        EXPECT_EQ(std::count(left.begin(), left.end(), &steady), 1);
        for (Control* child : left)
            EXPECT_NE(child->GetName(), "Passing");
    }
    ResetGuiState();
}

} // namespace
