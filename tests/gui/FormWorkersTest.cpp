// Workers fill a scroll view and build, show and drop forms while the main thread dispatches
// mouse records, updates, reorders rows and runs its task queue; meant for the
// ThreadSanitizer build (headless, fixed-advance font, no GL).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TestRoot.h"
#include "foundation/TaskQueue.h"
#include "gui/AutoLayout.h"
#include "gui/ControlLifetime.h"
#include "gui/Font.h"
#include "gui/Form.h"
#include "gui/Label.h"
#include "gui/SubView.h"

namespace {

// Atomic because the worker and the main thread may both reach the code that counts.
std::atomic<int> rowsDestroyed{0};
std::atomic<int> formsDestroyed{0};
std::atomic<int> destroyedOffMain{0};
std::atomic<int> hitWhileBuilding{0};

class WorkerRow : public Label {
  public:
    WorkerRow(Control* parent, int index)
        : Label(parent, "Row" + std::to_string(index), 0, 0, 200, "Row " + std::to_string(index), LabelAlignLeft) {}
    ~WorkerRow() override {
        // Deleting rows is asked for on the worker, yet their destructors must run on the main
        // thread, and the second counter catches one that does not.
        ++rowsDestroyed;
        if (!IsMainThread())
            ++destroyedOffMain;
    }
};

// Counts every handler that reaches it before its builder marked it built.
class WorkerForm : public Form {
  public:
    WorkerForm(Control* parent, int index) : Form(parent, "Progress" + std::to_string(index), 0, 0, 300, 80, true) {}
    ~WorkerForm() override {
        ++formsDestroyed;
        if (!IsMainThread())
            ++destroyedOffMain;
    }
    // Each override checks before it calls the base handler, so a form reached too early is
    // counted whatever the base then does.
    void OnMouseMove(MouseEventArgs& event) override {
        Check();
        Form::OnMouseMove(event);
    }
    void OnLeftClick(MouseEventArgs& event) override {
        Check();
        Form::OnLeftClick(event);
    }
    void OnLeftDrag(MouseEventArgs& event) override {
        Check();
        Form::OnLeftDrag(event);
    }
    // Written by the worker and read by the main thread's handlers. It must be set before Show,
    // because Show attaches the form and lets events in.
    std::atomic<bool> built{false};

  private:
    void Check() {
        if (!built)
            ++hitWhileBuilding;
    }
};

TEST(FormWorkers, WorkersFillViewsAndBuildFormsWhileTheMainThreadDispatches) {
    ResetGuiState();
    // Every character is one unit wide, so the short texts fit their 200 units and measuring needs
    // no GL.
    TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
    constexpr int Rows = 2000;
    constexpr int Forms = 200;
    constexpr int Rounds = 10000;
    // Filled by the worker and read by the main thread only after the join, so they need no lock
    // of their own.
    std::vector<std::string> snapshotNames;
    size_t snapshotChildren = 0;
    {
        TestRoot root(1280, 1024);
        SubView view(&root, "List", 0, 400, 300, 600, false, 2, 2);
        root.AddChild(&view);
        std::thread worker([&] {
            for (int i = 0; i < Rows; ++i)
                view.AddControl(new WorkerRow(&view, i));
            for (int i = 0; i < Forms; ++i) {
                // The form has its parent but is not yet among the root's children. Content can be
                // set without the main thread reaching a half-built form.
                auto form = MakeSharedControl<WorkerForm>(&root, i);
                auto* label = new Label(nullptr, "Status", 0, 0, 200, "Starting", LabelAlignLeft);
                form->SetContent(label);
                form->built = true;
                form->Show();
                // The form is already attached here, so the text changes while the main thread may
                // be using the label. The shared pointer keeps form and label alive.
                label->SetText("Working " + std::to_string(i));
                // The last reference goes here, on the worker.
            }
            {
                // One lock covers both reads, so items and children belong to the same moment
                // although the main thread keeps moving rows. It is released before
                // DeleteChildren.
                ScopedLock lock(GuiTreeLock);
                for (const AutoLayout::Item& item : view.GetContentLayout()->GetItems())
                    snapshotNames.push_back(item.item->GetName());
                snapshotChildren = view.GetChildren().size();
            }
            view.DeleteChildren();
        });
        for (int i = 0; i < Rounds; ++i) {
            // The steps spread the pointer over the forms at the top left and the view from x 400
            // on. Round 100 gives 3700 % 800 = 500 and 5300 % 640 = 180, inside the view.
            const int x = (i * 37) % 800;
            const int y = (i * 53) % 640;
            switch (i % 4) {
            case 0:
                root.Move(x, y);
                break;
            case 1:
                root.Press(x, y);
                break;
            case 2:
                root.MoveHeld(x + 3, y + 2);
                break;
            default:
                root.Release(x + 3, y + 2);
                break;
            }
            // Multiples of ten fall on a plain move or a held move. In round 10 the button is
            // still down, so rows are also reordered in the middle of a drag.
            if (i % 10 == 0) {
                root.Update();
                view.UpdateScrolled();
                const std::vector<Control*> rows = view.GetChildren();
                // The view may still be empty or already cleared. With three or more rows the
                // middle one is never the front one.
                if (rows.size() > 2) {
                    view.MoveItemUp(rows[rows.size() / 2]);
                    view.MoveItemDown(rows.front());
                }
                view.Rearrange();
                // Running the queue here lets the worker's queued work take effect between mouse
                // records and not just at the end.
                MainTaskQueue().RunAll();
            }
        }
        worker.join();
        // The worker may have queued work after the loop's last run, so the queue is emptied once
        // more before the trees are checked.
        MainTaskQueue().RunAll();
        EXPECT_TRUE(view.GetChildren().empty());
        EXPECT_EQ(root.GetChildren(), std::vector<Control*>{&view});
    }
    // Stops the test on a wrong count, before the loop indexes the names.
    ASSERT_EQ(snapshotNames.size(), static_cast<size_t>(Rows));
    for (int i = 0; i < Rows; ++i)
        ASSERT_EQ(snapshotNames[static_cast<size_t>(i)], "Row" + std::to_string(i));
    EXPECT_EQ(snapshotChildren, static_cast<size_t>(Rows));
    EXPECT_EQ(rowsDestroyed.load(), Rows);
    EXPECT_EQ(formsDestroyed.load(), Forms);
    EXPECT_EQ(destroyedOffMain.load(), 0);
    EXPECT_EQ(hitWhileBuilding.load(), 0);
    // The font is global, so it is dropped before later tests could measure with it.
    TextFont.reset();
    ResetGuiState();
}

} // namespace
