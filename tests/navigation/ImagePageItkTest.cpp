/*
 * Exercises the image page through its rows: filling the list, showing and hiding, byte swapping,
 * failed loads, and clearing or closing during a load. A click starts a worker, the worker hands
 * the scene to the test view, and the end of the load comes back to the row through the main task
 * queue. To examine a load under way, a test calls the view's Latch before the click, waits for
 * the held loader and then calls Release. FinishLoads has to come before any check of the result.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "NavigationPageTesting.h"
#include "TestLog.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/Menu.h"
#include "gui/ProgressBarForm.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLImageForm.h"
#include "navigation/IGTLImageListItem.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationImage.h"
#include "navigation/NavigationPages.h"
#include "render/BasicVolumeTexture.h"

using namespace igtl_test;
using namespace navigation_test;
using testing_support::TestLog;

namespace {

// A 16-bit image of the given name whose voxels count up.
std::shared_ptr<NavigationImage> Image(const std::string& name, const std::string& device) {
    auto image = SampleImage(device, 64);
    image->Meta.Name = name;
    image->Meta.Modality = "CT";
    // This is the size the list shows. It is unrelated to the 64 passed to SampleImage, so it says
    // nothing about how many voxels there are to load.
    image->Meta.Size = {512, 512, 120};
    return image;
}

class ImagePageTest : public NavigationPageTest {
  protected:
    // The window has to be made first, since the global page pointer is set by it.
    IGTLImageForm* MakePage() {
        MakeWindow();
        return ImagePage.load();
    }
    // Looks the rows up afresh on each call. The pointers belong to the list and are good only
    // until the page is cleared.
    std::vector<IGTLImageListItem*> ImageRows() { return Rows<IGTLImageListItem>(ImagePage.load()->GetList()); }
    // A user's click on the row's toggle.
    static void ClickVisible(IGTLImageListItem* row) { row->GetToggle()->PerformClick(); }
    static size_t VolumeCount(IGTLSet& scene) { return scene.GetVolumes().size(); }
};

// Two of the three images share the name "Head" and differ in device and modality, so a list keyed
// by name would show two rows and the wait for three would fail.
TEST_F(ImagePageTest, ServerImagesGiveOneRowEachAlsoWhenNamesRepeat) {
    IgtlTestServer server;
    server.SetImageMetas({{"Head", "DevA", "CT", "", "", 0, {512, 512, 120}},
                          {"Head", "DevB", "MR", "", "", 0, {512, 512, 120}},
                          {"Chest", "DevC", "CT", "", "", 0, {256, 256, 40}}});
    // Images are requested by device name, so each meta entry needs an image under its own device.
    for (const char* device : {"DevA", "DevB", "DevC"}) {
        ImageFixture image;
        image.deviceName = device;
        server.AddImage(image);
    }
    IGTLImageForm* page = MakePage();
    ASSERT_NE(page, nullptr);
    auto session = GetIGTLInterface();
    ASSERT_EQ(session->Connect("127.0.0.1", server.GetServerPort()), 0);
    session->RequestAll();
    ASSERT_TRUE(WaitUntil([&] { return ImageRows().size() == 3; }));

    std::vector<std::array<std::string, 3>> texts;
    for (IGTLImageListItem* row : ImageRows())
        texts.push_back(
            {row->GetNameLabel()->GetText(), row->GetModalityLabel()->GetText(), row->GetSizeLabel()->GetText()});
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::array<std::string, 3>>{{"Chest", "CT", "(256, 256, 40)"},
                                                              {"Head", "CT", "(512, 512, 120)"},
                                                              {"Head", "MR", "(512, 512, 120)"}}));
    for (IGTLImageListItem* row : ImageRows()) {
        EXPECT_EQ(row->GetName(), "IGTLImageListItem");
        EXPECT_EQ(row->GetToggle()->GetName(), "ImageVisible");
        EXPECT_FALSE(row->GetToggle()->IsChecked());
        EXPECT_EQ(row->GetMenu()->GetName(), "BezierObjectContextMenu");
    }

    // A right click opens the row's menu at the root's pointer, wherever the row lies.
    IGTLImageListItem* row = ImageRows().at(1);
    // The event's position lies inside the row while the root's pointer is set to (400, 300), so
    // the menu's place tells which of the two was used.
    MouseEventArgs right{};
    right.x = row->GetLeft() + 5;
    right.y = row->GetTop() + 5;
    CurrentMouseEvent = right;
    CurrentMouseEvent.x = 400;
    CurrentMouseEvent.y = 300;
    row->OnRightClick(right);
    EXPECT_TRUE(right.handled);
    Menu* menu = row->GetMenu();
    EXPECT_EQ(ModalCaptureControl.load(), menu);
    // The menu may open to the right of the pointer or flip to its left, so its left edge is
    // either 400 or 400 minus its width. The same holds for the top edge and 300.
    EXPECT_TRUE(menu->GetLeft() == 400 || menu->GetLeft() == 400 - menu->GetWidth()) << menu->GetLeft();
    EXPECT_TRUE(menu->GetTop() == 300 || menu->GetTop() == 300 - menu->GetHeight()) << menu->GetTop();
    // Opening the menu captured the mouse through a global pointer, which must not go on pointing
    // at it once the window is gone.
    SetModalCaptureControl(nullptr);
}

TEST_F(ImagePageTest, FirstVisibleLoadsOnAWorkerAndHandsTheSceneOverWithTheShownTransform) {
    IGTLImageForm* page = MakePage();
    const std::shared_ptr<IGTLSet> scene = MakeScene();
    ASSERT_TRUE(scene);
    // Three different offsets, one of them negative, so a swapped axis or a lost sign would show
    // in the comparison.
    const glm::dmat4 inverse = glm::translate(glm::dmat4(1.0), glm::dvec3(5, -7, 11));
    ShowOtherVolume(inverse);
    page->AddImage(Image("Head", "DevA"));
    IGTLImageListItem* row = ImageRows().at(0);

    // Showing the other volume may have made calls of its own, so only those recorded from here on
    // are examined.
    const size_t callsBefore = view_->Calls().size();
    // Set before the click; otherwise the load could be over before the disabled toggle and the
    // progress bar are looked at.
    view_->Latch();
    ClickVisible(row);
    EXPECT_TRUE(row->GetToggle()->IsDisabled());
    EXPECT_TRUE(row->GetToggle()->IsChecked());
    EXPECT_TRUE(row->IsLoading());
    ASSERT_TRUE(view_->WaitForHeldLoader());
    auto* progress = dynamic_cast<ProgressBarForm*>(RootChild("ImageProgressBarForm"));
    ASSERT_NE(progress, nullptr);
    ASSERT_NE(progress->GetBar(), nullptr);
    EXPECT_EQ(progress->GetBar()->GetText(), "Loading Image...");
    EXPECT_EQ(progress->GetTop(), 1024 / 2);
    // The bar is a quarter of the root's width and centred: 640 - 320 / 2 = 480.
    EXPECT_EQ(progress->GetLeft(), 1280 / 2 - (1280 / 4) / 2);
    view_->Release();
    FinishLoads();

    EXPECT_EQ(RootChild("ImageProgressBarForm"), nullptr);
    EXPECT_FALSE(row->GetToggle()->IsDisabled());
    EXPECT_FALSE(row->IsLoading());
    EXPECT_EQ(view_->GetVolume(), std::static_pointer_cast<VolumeTexture>(scene));
    EXPECT_EQ(scene->GetInverseTransform(), inverse);
    const std::vector<TestAtlasView::Call> calls = view_->Calls();
    size_t handOvers = 0;
    for (size_t index = callsBefore; index < calls.size(); ++index) {
        if (calls[index].name == "SetVolume") {
            ++handOvers;
            // The hand-over happens on the loader's thread, not on the one that clicked.
            EXPECT_NE(calls[index].thread, std::this_thread::get_id());
        }
    }
    EXPECT_EQ(handOvers, 1u);
    ASSERT_TRUE(scene->FindVolumeByName("Head"));
    // OnUpdate sets the toggle from the scene, so this tests the loaded volume and not just the
    // mark left by the click.
    row->OnUpdate();
    EXPECT_TRUE(row->GetToggle()->IsChecked());
}

// Rows are matched to volumes by image name. Two rows named "Head" therefore control one volume,
// and once it is loaded a click only flips its hidden flag.
TEST_F(ImagePageTest, ShowingAndHidingFlipsTheOneVolumeOfTheNameWithoutReloading) {
    IGTLImageForm* page = MakePage();
    const std::shared_ptr<IGTLSet> scene = MakeScene();
    page->AddImage(Image("Head", "DevA"));
    page->AddImage(Image("Head", "DevB"));
    IGTLImageListItem* first = ImageRows().at(0);
    IGTLImageListItem* second = ImageRows().at(1);

    ClickVisible(first);
    FinishLoads();
    // No volume was shown: no transform is copied.
    EXPECT_EQ(scene->GetInverseTransform(), glm::dmat4(1.0));
    ASSERT_EQ(VolumeCount(*scene), 1u);
    const auto volume = scene->FindVolumeByName("Head");
    const size_t handOvers = view_->CountCalls("SetVolume");
    EXPECT_EQ(handOvers, 1u);

    ClickVisible(first); // off
    EXPECT_TRUE(volume->hidden);
    ClickVisible(first); // on
    EXPECT_FALSE(volume->hidden);
    // The second row of the name controls the same volume.
    second->OnUpdate();
    EXPECT_TRUE(second->GetToggle()->IsChecked());
    ClickVisible(second); // off
    EXPECT_TRUE(volume->hidden);
    first->OnUpdate();
    EXPECT_FALSE(first->GetToggle()->IsChecked());
    ClickVisible(second);
    EXPECT_FALSE(volume->hidden);
    // Gives a load started by mistake the time to finish, so that it would show in the two counts
    // below.
    FinishLoads();
    EXPECT_EQ(VolumeCount(*scene), 1u);
    EXPECT_EQ(view_->CountCalls("SetVolume"), handOvers);
    EXPECT_EQ(RootChild("ImageProgressBarForm"), nullptr);
}

TEST_F(ImagePageTest, SwitchEndiannessReloadsSwappedBytesAndIsIgnoredDuringALoad) {
    IGTLImageForm* page = MakePage();
    const std::shared_ptr<IGTLSet> scene = MakeScene();
    auto image = Image("Head", "DevA");
    // A copy, because SwitchEndianness swaps the bytes inside the image that the page and the test
    // share.
    const std::vector<unsigned char> received = image->Voxels;
    page->AddImage(image);
    IGTLImageListItem* row = ImageRows().at(0);

    view_->Latch();
    ClickVisible(row);
    ASSERT_TRUE(view_->WaitForHeldLoader());
    row->SwitchEndianness(); // the loader is reading these bytes
    EXPECT_EQ(image->Voxels, received);
    view_->Release();
    FinishLoads();
    const auto firstVolume = scene->FindVolumeByName("Head");
    ASSERT_TRUE(firstVolume);

    TestLog log;
    row->SwitchEndianness();
    EXPECT_NE(image->Voxels, received);
    FinishLoads();
    const auto secondVolume = scene->FindVolumeByName("Head");
    ASSERT_TRUE(secondVolume);
    // The reload builds a new volume that replaces the old one of the same name, so the count
    // stays at one.
    EXPECT_NE(secondVolume, firstVolume);
    EXPECT_EQ(VolumeCount(*scene), 1u);
    // Swapping twice restores the data: the bytes 01 02 become 02 01 and then 01 02 again.
    row->SwitchEndianness();
    FinishLoads();
    EXPECT_EQ(image->Voxels, received);
    EXPECT_EQ(VolumeCount(*scene), 1u);
    EXPECT_NE(scene->FindVolumeByName("Head"), secondVolume);
    row->OnUpdate();
    EXPECT_TRUE(row->GetToggle()->IsChecked());

    // "Make Visible" loads a listed row.
    page->AddImage(Image("Chest", "DevC"));
    // The new row is appended, so "Chest" is at index 1.
    IGTLImageListItem* chest = ImageRows().at(1);
    chest->MakeVisible();
    FinishLoads();
    EXPECT_TRUE(scene->FindVolumeByName("Chest"));
}

TEST_F(ImagePageTest, WithoutSceneOrAtlasViewTheToggleOnlyFlips) {
    IGTLImageForm* page = MakePage();
    page->AddImage(Image("Head", "DevA"));
    IGTLImageListItem* row = ImageRows().at(0);
    ClickVisible(row); // no scene yet
    EXPECT_TRUE(row->GetToggle()->IsChecked());
    EXPECT_FALSE(row->GetToggle()->IsDisabled());
    const std::shared_ptr<IGTLSet> scene = MakeScene();
    SetAtlasViewLink(nullptr);
    ClickVisible(row);
    // The third click in all: the toggle has gone on, off and on again, while no click had both a
    // scene and a view to load with.
    ClickVisible(row);
    EXPECT_TRUE(row->GetToggle()->IsChecked());
    FinishLoads();
    EXPECT_EQ(VolumeCount(*scene), 0u);
    EXPECT_EQ(RunningWorkerCount(), 0);
    // The link is global, so the fixture's view is put back for whatever runs after this.
    SetAtlasViewLink(view_);
}

TEST_F(ImagePageTest, ShortVoxelsLogTheFailureAndTheToggleReadsOffOnceTheSceneIsShown) {
    IGTLImageForm* page = MakePage();
    const std::shared_ptr<IGTLSet> scene = MakeScene();
    auto image = Image("Head", "DevA");
    // Cuts the data from 64 bytes to 10, too few for the image's dimensions, so the load fails on
    // the worker.
    image->Voxels.resize(10);
    page->AddImage(image);
    IGTLImageListItem* row = ImageRows().at(0);
    TestLog log;
    ClickVisible(row);
    FinishLoads();
    EXPECT_NE(log.Text().find("Unable to load image Head(" + image->Meta.GetKey() + ")"), std::string::npos)
        << log.Text();
    EXPECT_FALSE(row->GetToggle()->IsDisabled());
    // The failure enables the toggle but leaves the click's mark in place. The next OnUpdate goes
    // by the scene and clears it.
    EXPECT_TRUE(row->GetToggle()->IsChecked());
    row->OnUpdate();
    EXPECT_FALSE(row->GetToggle()->IsChecked());
}

// The loader must not depend on its row, which can be deleted while the load runs. The window, by
// contrast, has to wait for its loads before it goes.
TEST_F(ImagePageTest, ClearDuringALoadLeavesTheLoaderClearOfItsRowAndTheWindowJoinsLoads) {
    IGTLImageForm* page = MakePage();
    const std::shared_ptr<IGTLSet> scene = MakeScene();
    page->AddImage(Image("Head", "DevA"));
    view_->Latch();
    ClickVisible(ImageRows().at(0));
    ASSERT_TRUE(view_->WaitForHeldLoader());
    // Clear is called from another thread while the loader is held. Its rows leave the list at
    // once, but their destruction is left to the main task queue.
    std::thread other([page] { page->Clear(); });
    other.join();
    MainTaskQueue().RunAll(); // the deleted row is destroyed here
    EXPECT_TRUE(ImageRows().empty());
    view_->Release();
    FinishLoads(); // the posted end finds its row gone
    // Losing the row does not cancel the load, and the volume still reaches the scene.
    EXPECT_TRUE(scene->FindVolumeByName("Head"));

    // A window destroyed during a load waits for it.
    page->AddImage(Image("Chest", "DevC"));
    view_->Latch();
    ClickVisible(ImageRows().at(0));
    ASSERT_TRUE(view_->WaitForHeldLoader());
    // The destructor blocks the test's own thread until the load ends, so another thread has to
    // open the latch. Without it the reset below would wait for ever.
    std::thread release([this] {
        // Lets the loader go once the destructor is about to wait.
        view_->Release();
    });
    window_.reset();
    release.join();
    EXPECT_EQ(RunningWorkerCount(), 0);
    // The test's own shared pointer keeps the scene alive after the window, so the finished load
    // can still be checked.
    EXPECT_TRUE(scene->FindVolumeByName("Chest"));
}

} // namespace
