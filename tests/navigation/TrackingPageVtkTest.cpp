// The tracking page's rows against the scene's instrument objects, which the scene rebuilds
// (VTK meshes) at every processed frame.
#include <gtest/gtest.h>

#include <thread>

#include "NavigationPageTesting.h"
#include "gui/ColorForm.h"
#include "gui/ColorSelector.h"
#include "gui/GuiState.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLTrackerListItem.h"
#include "navigation/IGTLTrackingForm.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationRowSupport.h"
#include "render/VolumeTextureObject.h"

using namespace navigation_test;

namespace {

// Gives the rows a real shared ColorForm under root_, so that a click on a row's colour selector
// has a form to bind to.
class TrackingRowsVtkTest : public NavigationPageTest {
  protected:
    void SetUp() override {
        NavigationPageTest::SetUp();
        colorForm_ = std::make_unique<ColorForm>(&root_, "ColorForm", 20, 20);
        SetSharedColorForm(colorForm_.get());
    }
    // The window goes first, while the form its rows may be bound to still exists. The shared
    // pointer is cleared before the form is freed, so it is not left dangling, and the base
    // teardown comes last because the form was built on root_.
    void TearDown() override {
        GetIGTLInterface()->SetTrackerEnabled("Painted", false);
        window_.reset();
        SetSharedColorForm(nullptr);
        colorForm_.reset();
        NavigationPageTest::TearDown();
    }
    // Joined before it returns, so the hand-over runs on a foreign thread without overlapping the
    // test's own steps. Only x differs between calls; the constant name and type make the frames
    // belong to one tool.
    static void Receive(IGTLTrackingForm* page, float x) {
        NavigationTrackingData record;
        record.Name = "Painted";
        record.Type = 2;
        record.Tip = {x, 0, 0, 0};
        std::thread receiver([page, record] { page->ReceiveTrackingData({record}); });
        receiver.join();
    }

    std::unique_ptr<ColorForm> colorForm_;
};

TEST_F(TrackingRowsVtkTest, APickedColourTravelsWithTheNextFramesAndNeverLandsInAFreedObject) {
    MakeWindow();
    IGTLTrackingForm* page = TrackingPage.load();
    const std::shared_ptr<IGTLSet> scene = MakeScene();
    view_->SetVolume(scene);
    GetIGTLInterface()->SetTrackerEnabled("Painted", true);
    Receive(page, 0);
    scene->Update();
    ASSERT_EQ(page->GetRows().size(), 1u);
    IGTLTrackerListItem* row = page->GetRows()[0].get();
    const std::string key = row->GetRecord().GetKey();
    ASSERT_TRUE(scene->FindObjectByName(key));
    row->OnUpdate();

    row->GetColorSelector()->PerformClick();
    ASSERT_EQ(colorForm_->GetBoundColor(), row->GetColorSelector()->GetBoundColor());
    colorForm_->SetColor({50, 60, 70, 255});
    row->OnUpdate();
    // Each frame rebuilds the object from the frame's colours: the picked one comes with it.
    for (float x : {1.0f, 2.0f, 3.0f}) {
        Receive(page, x);
        scene->Update();
        row->OnUpdate();
        // Looked up again after the update, since the rebuild replaces the object found before.
        const auto object = scene->FindObjectByName(key);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->color, (RGBAColor{50, 60, 70, 255}));
    }
    // This time no row pass runs between the pick and the frame: the colour must reach both the
    // scene object and the row's record with the single OnUpdate after the scene update.
    colorForm_->SetColor({1, 2, 3, 255});
    Receive(page, 4);
    scene->Update();
    row->OnUpdate();
    EXPECT_EQ(scene->FindObjectByName(key)->color, (RGBAColor{1, 2, 3, 255}));
    EXPECT_EQ(row->GetRecord().RGBA, (RGBAColor{1, 2, 3, 255}));
}

} // namespace
