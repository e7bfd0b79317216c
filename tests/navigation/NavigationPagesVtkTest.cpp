// The pages whose rows make scene objects (label surfaces, spheres): VTK runs here.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "NavigationPageTesting.h"
#include "SceneTestData.h"
#include "TestLog.h"
#include "gui/Button.h"
#include "gui/ColorForm.h"
#include "gui/ColorSelector.h"
#include "gui/GuiState.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLObjectForm.h"
#include "navigation/IGTLObjectListItem.h"
#include "navigation/IGTLPointForm.h"
#include "navigation/IGTLPointListItem.h"
#include "navigation/NavigationPages.h"
#include "navigation/VoxelObjectCache.h"
#include "render/VolumeTextureObject.h"

using namespace navigation_test;
using testing_support::PathExists;
using testing_support::TestLog;

namespace {

std::array<int, 4> Channels(const ColorRGBA& c) {
    return {c.red, c.green, c.blue, c.alpha};
}
std::array<int, 4> Channels(const std::array<uint8_t, 4>& c) {
    return {c[0], c[1], c[2], c[3]};
}

class ScenePagesVtkTest : public NavigationPageTest {
  protected:
    void SetUp() override {
        NavigationPageTest::SetUp();
        // The session folder, where the voxel-object cache files go.
        std::filesystem::create_directories(folder_ / "Images");
        colorForm_ = std::make_unique<ColorForm>(&root_, "ColorForm", 20, 20);
        SetSharedColorForm(colorForm_.get());
    }
    void TearDown() override {
        window_.reset();
        SetSharedColorForm(nullptr);
        colorForm_.reset();
        NavigationPageTest::TearDown();
    }
    // A click as the dispatch gives it: under the tree lock.
    static void Click(Control* control) {
        ScopedLock focus(FocusLock);
        ScopedLock tree(GuiTreeLock);
        control->PerformClick();
    }
    // Opens the shared picker on the selector and picks the colour.
    void Pick(ColorSelector* selector, ColorRGBA color) {
        selector->PerformClick();
        ASSERT_EQ(colorForm_->GetBoundColor(), selector->GetBoundColor());
        colorForm_->SetColor(color);
    }

    std::unique_ptr<ColorForm> colorForm_;
};

TEST_F(ScenePagesVtkTest, ObjectRowsLoadOnceRecolourTheSceneObjectAndReportFailures) {
    MakeWindow();
    IGTLObjectForm* page = ObjectPage.load();
    page->OnUpdate(); // both empty
    EXPECT_FALSE(page->GetList()->IsDisabled());
    const std::shared_ptr<IGTLSet> scene = MakeScene();
    ShowOtherVolume(glm::dmat4(1.0));
    page->OnUpdate();
    EXPECT_TRUE(page->GetList()->IsDisabled());

    auto ball = BallLabelObject("Ball", {12, 12, 12}, {6, 6, 6}, 4);
    page->AddObject(ball);
    page->AddObject(ball);
    auto rows = Rows<IGTLObjectListItem>(page->GetList());
    ASSERT_EQ(rows.size(), 2u);
    const std::string key = ball->Meta.GetKey();

    // Before a load a picked colour changes only the row's field.
    Pick(rows[0]->GetColorSelector(), {1, 2, 3, 255});
    rows[0]->OnUpdate();
    EXPECT_EQ(Channels(rows[0]->GetColor()), (std::array<int, 4>{1, 2, 3, 255}));
    colorForm_->Hide();

    Click(rows[0]->GetToggle());
    FinishLoads();
    page->OnUpdate();
    EXPECT_FALSE(page->GetList()->IsDisabled());
    const auto object = scene->FindObjectByName(key);
    ASSERT_TRUE(object);
    EXPECT_TRUE(PathExists(VoxelObjectCachePath(key)));
    // The second row of the object loads nothing new: it shows and hides the same one.
    rows[1]->OnUpdate();
    EXPECT_TRUE(rows[1]->GetToggle()->IsChecked());
    Click(rows[1]->GetToggle());
    EXPECT_TRUE(object->hidden);
    Click(rows[1]->GetToggle());
    EXPECT_FALSE(object->hidden);
    FinishLoads();
    EXPECT_EQ(scene->GetObjects().size(), 1u);

    // After the load the field shows the object's colour, and a pick reaches the object.
    rows[0]->OnUpdate();
    EXPECT_EQ(Channels(rows[0]->GetColor()), Channels(object->color));
    Pick(rows[0]->GetColorSelector(), {200, 100, 50, 255});
    colorForm_->GetSaveButton()->PerformClick();
    EXPECT_EQ(Channels(object->color), (std::array<int, 4>{200, 100, 50, 255}));
    EXPECT_EQ(Channels(rows[0]->GetMeta().RGBA), (std::array<int, 4>{200, 100, 50, 255}));

    // A load that fails says so in the program log.
    auto cut = BallLabelObject("Cut", {8, 8, 8}, {4, 4, 4}, 2);
    cut->Voxels.resize(5);
    page->AddObject(cut);
    IGTLObjectListItem* failing = Rows<IGTLObjectListItem>(page->GetList()).at(2);
    TestLog log;
    Click(failing->GetToggle());
    FinishLoads();
    EXPECT_NE(log.Text().find("Unable to load object Cut(" + cut->Meta.GetKey() + ")"), std::string::npos);
    EXPECT_FALSE(failing->GetToggle()->IsDisabled());
}

TEST_F(ScenePagesVtkTest, PointTogglesLoadTheVisiblePointsAndMirrorTheScene) {
    MakeWindow();
    IGTLPointForm* page = PointPage.load();
    const std::shared_ptr<IGTLSet> scene = MakeScene();
    std::vector<NavigationPoint> points;
    for (const char* name : {"A", "B", "C"}) {
        NavigationPoint point = SamplePoint(name);
        point.Position = {static_cast<float>(name[0]), 0, 0};
        points.push_back(point);
    }
    page->ReceivePoints(points);
    auto rows = Rows<IGTLPointListItem>(page->GetList());
    ASSERT_EQ(rows.size(), 3u);
    rows[2]->SetVisibleChecked(true);
    // The session's log keeps its newest lines only: count the lines added.
    const int32_t before = GetIGTLInterface()->GetChangeCount();
    Click(rows[0]->GetToggle());
    const std::string log = GetIGTLInterface()->GetText();
    EXPECT_EQ(GetIGTLInterface()->GetChangeCount(), before + 1);
    EXPECT_NE(log.rfind("IGTLPointForm::EventOccured(233):  Load Points Successful"), std::string::npos);
    EXPECT_TRUE(scene->FindObjectByName(points[0].GetKey()));
    EXPECT_FALSE(scene->FindObjectByName(points[1].GetKey()));
    EXPECT_TRUE(scene->FindObjectByName(points[2].GetKey()));

    // The scene is shown: the rows follow its objects.
    view_->SetVolume(scene);
    const auto objectC = scene->FindObjectByName(points[2].GetKey());
    objectC->hidden = true;
    objectC->color = {9, 8, 7, 255};
    for (IGTLPointListItem* row : rows)
        row->OnUpdate();
    EXPECT_TRUE(rows[0]->GetToggle()->IsChecked());
    EXPECT_FALSE(rows[1]->GetToggle()->IsChecked());
    EXPECT_FALSE(rows[2]->GetToggle()->IsChecked());
    EXPECT_EQ(Channels(rows[2]->GetColor()), (std::array<int, 4>{9, 8, 7, 255}));

    // The picker open on a row bound to a scene object while a new list replaces the rows and
    // a toggle click reloads the scene: a pick writes into nothing freed.
    Pick(rows[0]->GetColorSelector(), {50, 60, 70, 255});
    rows[0]->OnUpdate();
    EXPECT_EQ(Channels(scene->FindObjectByName(points[0].GetKey())->color), (std::array<int, 4>{50, 60, 70, 255}));
    std::thread receiver([page, points] { page->ReceivePoints(points); });
    receiver.join();
    MainTaskQueue().RunAll(); // the old rows go, the picker lets go of their colour
    EXPECT_TRUE(colorForm_->IsHidden());
    EXPECT_EQ(colorForm_->GetBoundColor(), nullptr);
    rows = Rows<IGTLPointListItem>(page->GetList());
    Click(rows[1]->GetToggle());
    colorForm_->SetColor({1, 1, 1, 255});
    for (IGTLPointListItem* row : rows)
        row->OnUpdate();
    const auto objectB = scene->FindObjectByName(points[1].GetKey());
    ASSERT_TRUE(objectB);
    EXPECT_EQ(Channels(rows[1]->GetColor()), Channels(objectB->color));

    // While another volume is shown the list takes no input and the rows keep their state.
    ShowOtherVolume(glm::dmat4(1.0));
    page->OnUpdate();
    EXPECT_TRUE(page->GetList()->IsDisabled());
    const bool checked = rows[1]->GetToggle()->IsChecked();
    objectB->hidden = !objectB->hidden.load();
    rows[1]->OnUpdate();
    EXPECT_EQ(rows[1]->GetToggle()->IsChecked(), checked);
}

} // namespace
