// The sample session opened from the connection page, its ball, points and trajectories shown,
// then opened again: the scene's object pass read back from a real GL context must show nothing
// the first rows made, and the new rows must show and hide what they make.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "GLTestWindow.h"
#include "NavigationTestData.h"
#include "PageRows.h"
#include "TestAtlasView.h"
#include "TestRoot.h"
#include "foundation/Locks.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/SubView.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLConnectionForm.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLObjectForm.h"
#include "navigation/IGTLObjectListItem.h"
#include "navigation/IGTLPointForm.h"
#include "navigation/IGTLPointListItem.h"
#include "navigation/IGTLSet.h"
#include "navigation/IGTLTrajectoryForm.h"
#include "navigation/IGTLTrajectoryListItem.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "tools/navigation_session/SampleNavigationSession.h"

namespace {

using navigation_test::FinishLoads;
using navigation_test::Rows;

constexpr int Size = 64;

// What the object pass drew, by the sample's colours: the ball (230, 120, 40), the points (red,
// green, blue) and the trajectories (yellow).
struct Drawn {
    int ball = 0;
    int markers = 0;
    int any = 0;
};

class SessionReopenGLTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(Size, Size);
        ResetGuiState(1280, 1024);
        TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
        FixedFont = Font::FromMetrics(1, 14, 10, 8, 2);
        GetIGTLInterface()->SetLogPath("");
        ASSERT_TRUE(WriteSampleNavigationSession(folder_.Path(), "Sample"));
        manifest_ = folder_ / "Images/Sample/Manifest.xml";
        view_->SetSettings(std::make_shared<DrawSettings>());
        view_->SetCameraPointer(std::make_shared<Camera>());
        window_ = std::make_unique<IGTLForm>(&root_, "IGTLForm", 0, 0, 800, 600);
        window_->Show();
        window_->OnUpdate();
        scene_ = window_->GetSet();
        ASSERT_TRUE(scene_);
        connection_ = static_cast<IGTLConnectionForm*>(window_->GetPage(0));
    }
    void TearDown() override {
        EXPECT_TRUE(JoinWorkers(-1));
        MainTaskQueue().RunAll();
        scene_.reset();
        window_.reset();
        MainTaskQueue().RunAll();
        TextFont.reset();
        FixedFont.reset();
        ResetGuiState();
        GLWindowTest::TearDown();
    }

    // As the manifest dialog does it: on a thread of its own.
    void OpenSession() {
        std::thread dialog([this] { connection_->OnManifestChosen(manifest_); });
        dialog.join();
        MainTaskQueue().RunAll(); // the emptied rows are deleted on the main thread
    }
    // A click as the dispatch gives it: under the tree lock.
    static void Click(Control* control) {
        ScopedLock focus(FocusLock);
        ScopedLock tree(GuiTreeLock);
        control->PerformClick();
    }
    IGTLObjectListItem* ObjectRow() {
        const auto rows = Rows<IGTLObjectListItem>(ObjectPage.load()->GetList());
        return rows.size() == 1 ? rows.front() : nullptr;
    }
    // Every point and trajectory row on, by a click on the first row of each page.
    void ShowMarkers() {
        const auto points = Rows<IGTLPointListItem>(PointPage.load()->GetList());
        const auto trajectories = Rows<IGTLTrajectoryListItem>(TrajectoryPage.load()->GetList());
        ASSERT_EQ(points.size(), 3u);
        ASSERT_EQ(trajectories.size(), 2u);
        for (size_t i = 1; i < points.size(); ++i)
            points[i]->SetVisibleChecked(true);
        trajectories[1]->SetVisibleChecked(true);
        Click(points[0]->GetToggle());
        Click(trajectories[0]->GetToggle());
    }
    // The scene's objects drawn with its units 1:1 to pixels, the origin in the middle, seen
    // along -z.
    Drawn Draw() {
        RunRowUpdates();
        GLTaskQueue().RunAll();
        BeginCentredPixelDrawing(Size);
        scene_->DrawObjects();
        const std::vector<unsigned char> rgba = ReadSquare(Size);
        Drawn drawn;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
            if (r + g + b == 0)
                continue;
            ++drawn.any;
            if (std::abs(r - 230) <= 8 && std::abs(g - 120) <= 8 && std::abs(b - 40) <= 8)
                ++drawn.ball;
            else
                ++drawn.markers;
        }
        return drawn;
    }
    // The rows follow the scene once a frame.
    void RunRowUpdates() {
        for (IGTLObjectListItem* row : Rows<IGTLObjectListItem>(ObjectPage.load()->GetList()))
            row->OnUpdate();
    }
    size_t CacheFiles() const {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_ / "Images"))
            count += entry.path().extension() == ".eco" ? 1 : 0;
        return count;
    }

    navigation_test::ScopedProgramFolder program_{folder_.Path()};
    ScopedTestAtlasView view_;
    TestRoot root_{1280, 1024};
    std::unique_ptr<IGTLForm> window_;
    std::shared_ptr<IGTLSet> scene_;
    IGTLConnectionForm* connection_ = nullptr;
    std::string manifest_;
};

TEST_F(SessionReopenGLTest, OpeningTheSessionAgainLeavesNothingOfTheFirstDrawn) {
    OpenSession();
    IGTLObjectListItem* first = ObjectRow();
    ASSERT_NE(first, nullptr);
    Click(first->GetToggle());
    FinishLoads();
    ASSERT_TRUE(view_->GetVolume() == scene_) << "the object's load shows the scene";
    ShowMarkers();
    const Drawn shown = Draw();
    ASSERT_GT(shown.ball, 100);
    ASSERT_GT(shown.markers, 10);
    EXPECT_EQ(CacheFiles(), 1u);

    OpenSession();
    IGTLObjectListItem* again = ObjectRow();
    ASSERT_NE(again, nullptr);
    const Drawn reopened = Draw();
    EXPECT_EQ(reopened.any, 0) << "ball " << reopened.ball << ", points and trajectories " << reopened.markers;
    EXPECT_FALSE(again->GetToggle()->IsChecked());

    // The new row's Visible shows its own mesh and hides it again.
    Click(again->GetToggle());
    FinishLoads();
    EXPECT_GT(Draw().ball, 100);
    EXPECT_TRUE(again->GetToggle()->IsChecked());
    // The records came back under new numbers: their mesh is cached under a key of its own.
    EXPECT_EQ(CacheFiles(), 2u);
    Click(again->GetToggle());
    EXPECT_EQ(Draw().any, 0);
    EXPECT_FALSE(again->GetToggle()->IsChecked());
}

TEST_F(SessionReopenGLTest, ALoadStillRunningWhenTheSessionOpensAgainLeavesNoMesh) {
    OpenSession();
    IGTLObjectListItem* first = ObjectRow();
    ASSERT_NE(first, nullptr);
    {
        // The loader opens its progress form under the tree lock, before it makes the mesh: the
        // session opens again while it waits.
        ScopedLock tree(GuiTreeLock);
        Click(first->GetToggle());
        connection_->OnManifestChosen(manifest_);
    }
    FinishLoads();
    EXPECT_EQ(Draw().any, 0);
    IGTLObjectListItem* again = ObjectRow();
    ASSERT_NE(again, nullptr);
    Click(again->GetToggle());
    FinishLoads();
    EXPECT_GT(Draw().ball, 100);
    Click(again->GetToggle());
    EXPECT_EQ(Draw().any, 0);
}

} // namespace
