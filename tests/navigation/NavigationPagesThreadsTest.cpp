// The pages fed from the receive thread and the manifest worker while the main thread draws
// and clicks: run under the thread sanitizer (no GL, no scene).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "NavigationPageTesting.h"
#include "gui/Button.h"
#include "gui/GuiState.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "navigation/IGTLConnectionForm.h"
#include "navigation/IGTLImageForm.h"
#include "navigation/IGTLPointForm.h"
#include "navigation/IGTLPointListItem.h"
#include "navigation/IGTLTrajectoryForm.h"
#include "navigation/IGTLTrajectoryListItem.h"
#include "navigation/NavigationImage.h"
#include "navigation/NavigationPages.h"
#include "navigation/ProximityForm.h"
#include "tools/navigation_session/SampleNavigationSession.h"

using namespace navigation_test;

namespace {

// Rounds the receiver thread runs; each delivers one point list, one trajectory list and one
// image.
constexpr int Lists = 200;

class NavigationPagesThreadsTest : public NavigationPageTest {};

// Three threads meet here: one delivers lists and images, one loads a manifest twice, and the
// test's thread updates, clicks and runs posted tasks. The timing differs from run to run, so the
// final checks compare the rows with the stored lists instead of expecting fixed contents.
TEST_F(NavigationPagesThreadsTest, ReceiveAndSessionLoadsMeetUpdatesAndClicksWithoutARaceOrADeadlock) {
    ASSERT_TRUE(WriteSampleNavigationSession(folder_.Path(), "Sample"));
    const std::string manifest = folder_.Path() + "/Images/Sample/Manifest.xml";
    IGTLForm* window = MakeWindow();
    window->Show();
    window->ShowPage(window->GetToggle(3));
    ProximityForm proximity(&root_, "ProximityForm", 0, 0, 600, 600);
    SetToolForm("ProximityForm", &proximity);
    view_->SetBodyAreaSize({200, 100, 50});
    // The page pointers are read once, after the window is made and before the threads start, and
    // the window outlives both threads.
    IGTLPointForm* points = PointPage.load();
    IGTLTrajectoryForm* trajectories = TrajectoryPage.load();
    IGTLImageForm* images = ImagePage.load();
    auto* connection = static_cast<IGTLConnectionForm*>(window->GetPage(0));

    std::atomic<bool> receiving{true};
    std::atomic<bool> loading{true};
    std::thread receiver([&] {
        for (int i = 0; i < Lists; ++i) {
            std::vector<NavigationPoint> pointList;
            std::vector<NavigationTrajectory> trajectoryList;
            // List lengths cycle through 1, 2, 3 and 4, so rows are added and removed between
            // rounds. The last round, i = 199, has 199 % 4 = 3 and sends P0 to P3.
            for (int j = 0; j <= i % 4; ++j) {
                NavigationPoint point = SamplePoint("P" + std::to_string(j));
                point.Position = {static_cast<float>(j), 0, 0};
                pointList.push_back(point);
                NavigationTrajectory trajectory = SampleTrajectory("T" + std::to_string(j));
                trajectory.Entry = {static_cast<float>(j), 0, 0};
                trajectoryList.push_back(trajectory);
            }
            points->ReceivePoints(pointList);
            trajectories->ReceiveTrajectories(trajectoryList);
            auto image = SampleImage("Dev" + std::to_string(i), 16);
            // The names repeat every three rounds while the device strings stay distinct.
            image->Meta.Name = "Image" + std::to_string(i % 3);
            images->AddImage(image);
        }
        receiving = false;
    });
    std::thread manifestWorker([&] {
        for (int run = 0; run < 2; ++run)
            connection->OnManifestChosen(manifest);
        loading = false;
    });

    int passes = 0;
    // Runs until both threads have finished, and for at least 10 passes even if they finish early.
    while (receiving || loading || passes < 10) {
        root_.Update();
        {
            // Focus lock first, then tree lock, the order in which a mouse click takes them. Both
            // are released at the end of this block, before the proximity update and the posted
            // tasks.
            ScopedLock focus(FocusLock);
            ScopedLock tree(GuiTreeLock);
            for (Control* child : points->GetList()->GetChildren()) {
                // The list may hold children that are not rows, hence the checked cast. One click
                // on the first row per pass is enough, and the loop stops there instead of walking
                // on through children the click may have affected.
                if (auto* row = dynamic_cast<IGTLPointListItem*>(child)) {
                    row->GetToggle()->PerformClick();
                    if (row->HasProximityButton())
                        row->GetProximityButton()->PerformClick();
                    break;
                }
            }
            for (Control* child : trajectories->GetList()->GetChildren()) {
                if (auto* row = dynamic_cast<IGTLTrajectoryListItem*>(child)) {
                    row->GetToggle()->PerformClick();
                    break;
                }
            }
        }
        proximity.OnUpdate();
        MainTaskQueue().RunAll();
        ++passes;
    }
    receiver.join();
    manifestWorker.join();
    // A thread may post a task after the loop's last run of the queue. Running it once more after
    // the joins lets the rows catch up with the stored lists before they are compared.
    MainTaskQueue().RunAll();

    std::vector<std::string> rowNames, storedNames;
    for (IGTLPointListItem* row : Rows<IGTLPointListItem>(points->GetList()))
        rowNames.push_back(row->GetPoint().Name);
    for (const NavigationPoint& point : points->GetPoints())
        storedNames.push_back(point.Name);
    // Compares names in order, so a missing, extra or misplaced row fails the test.
    EXPECT_EQ(rowNames, storedNames);
    rowNames.clear();
    storedNames.clear();
    for (IGTLTrajectoryListItem* row : Rows<IGTLTrajectoryListItem>(trajectories->GetList()))
        rowNames.push_back(row->GetTrajectory().Name);
    for (const NavigationTrajectory& trajectory : trajectories->GetTrajectories())
        storedNames.push_back(trajectory.Name);
    EXPECT_EQ(rowNames, storedNames);
    // The form is a local of this test, so it is unregistered before it is destroyed; otherwise
    // the global entry would point to a dead object.
    SetToolForm("ProximityForm", nullptr);
}

} // namespace
