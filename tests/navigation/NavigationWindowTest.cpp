/*
 * Exercises the navigation window as a whole: its pages and toggles, its size, the scene it makes
 * while updating, and what its destruction leaves behind. Each test builds the window under the
 * fixture's root and then drives it through clicks, Show, Hide and Update. The window publishes
 * itself and its pages through global atomic pointers, so the tests compare those globals with
 * what the window returns, and expect null once it is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "NavigationFormTesting.h"
#include "TestAtlasView.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLConnectionForm.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLImageForm.h"
#include "navigation/IGTLLogForm.h"
#include "navigation/IGTLObjectForm.h"
#include "navigation/IGTLPointForm.h"
#include "navigation/IGTLProximityForm.h"
#include "navigation/IGTLSet.h"
#include "navigation/IGTLTrackingForm.h"
#include "navigation/IGTLTrajectoryForm.h"
#include "navigation/NavigationPages.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"

namespace {

class NavigationWindowTest : public NavigationFormTest {
  protected:
    // The returned pointer is borrowed from window_ and dies with it. Reset window_ before calling
    // this again: the assignment destroys the old window only after the new one has been
    // constructed, so the old teardown would run last.
    IGTLForm* MakeWindow() {
        window_ = std::make_unique<IGTLForm>(&root_, "IGTLForm", 0, 0, 800, 600);
        return window_.get();
    }
    // One entry per toggle in page order, so a single comparison shows both which toggle is on and
    // that the others are off.
    std::vector<bool> Checked() {
        std::vector<bool> checked;
        for (int index = 0; index < IGTLForm::PageCount; ++index)
            checked.push_back(window_->GetToggle(index)->IsChecked());
        return checked;
    }

    std::unique_ptr<IGTLForm> window_;
};

// Every page is built: none is a placeholder.
TEST_F(NavigationWindowTest, StartsOnTheConnectionPageWithTheBuiltPagesRegisteredAndTogglesActAsOneGroup) {
    IGTLForm* window = MakeWindow();
    EXPECT_EQ(window->GetText(), "Navigation");
    EXPECT_TRUE(window->IsHidden());
    EXPECT_EQ(NavigationWindow.load(), window);
    EXPECT_NE(ConnectionPage.load(), nullptr);
    EXPECT_NE(LogPage.load(), nullptr);
    EXPECT_EQ(ImagePage.load(), window->GetPage(1));
    EXPECT_EQ(ObjectPage.load(), window->GetPage(2));
    EXPECT_EQ(PointPage.load(), window->GetPage(3));
    EXPECT_EQ(TrajectoryPage.load(), window->GetPage(4));
    EXPECT_EQ(static_cast<Control*>(TrackingPage.load()), window->GetPage(5));
    EXPECT_EQ(static_cast<Control*>(ProximityPage.load()), window->GetPage(6));
    EXPECT_EQ(window->ShownPage(), 0);
    // Vector equality also compares lengths, so this fixes PageCount at eight.
    EXPECT_EQ(Checked(), (std::vector<bool>{true, false, false, false, false, false, false, false}));
    // The window itself is still hidden here, so a page's hidden flag is its own and does not
    // reflect its parent's.
    EXPECT_FALSE(window->GetPage(0)->IsHidden());
    EXPECT_TRUE(window->GetPage(1)->IsHidden());
    const std::vector<std::string> names = {"IGTLConnectionForm", "IGTLImageForm",      "IGTLObjectForm",
                                            "IGTLPointForm",      "IGTLTrajectoryForm", "IGTLTrackingForm",
                                            "IGTLProximityForm",  "IGTLLogForm"};
    for (int index = 0; index < IGTLForm::PageCount; ++index)
        EXPECT_EQ(window->GetPage(index)->GetName(), names[index]);

    window->Show();
    // The second click lands on a toggle that is already checked; it must stay checked and keep
    // its page shown, as in a radio group.
    for (int click = 0; click < 2; ++click) {
        window->GetToggle(1)->PerformClick();
        EXPECT_EQ(window->ShownPage(), 1);
        EXPECT_EQ(Checked(), (std::vector<bool>{false, true, false, false, false, false, false, false}));
        EXPECT_TRUE(window->GetPage(0)->IsHidden());
        EXPECT_FALSE(window->GetPage(1)->IsHidden());
        // Switching pages hides page 0 but not its toggle, which remains available for going back.
        EXPECT_FALSE(window->GetToggle(0)->IsHidden());
    }
    window->GetToggle(7)->PerformClick();
    EXPECT_EQ(window->ShownPage(), 7);
    EXPECT_EQ(Checked(), (std::vector<bool>{false, false, false, false, false, false, false, true}));
}

// The lower bounds hold for the requested 800 x 600 and for the largest page plus its margins: 20
// across, and the title band plus 20 down. The upper bounds are 1256 x 1000 and are checked again
// after page switches.
TEST_F(NavigationWindowTest, SizeIsTheLargerOfItsOwnAndTheLargestPageCappedByTheCanvas) {
    IGTLForm* window = MakeWindow();
    int32_t pageWidth = 0, pageHeight = 0;
    for (int index = 0; index < IGTLForm::PageCount; ++index) {
        pageWidth = std::max(pageWidth, window->GetPage(index)->GetWidth());
        pageHeight = std::max(pageHeight, window->GetPage(index)->GetHeight());
    }
    EXPECT_GE(window->GetWidth(), 800);
    EXPECT_GE(window->GetHeight(), 600);
    EXPECT_GE(window->GetWidth(), pageWidth + 20);
    EXPECT_GE(window->GetHeight(), pageHeight + Form::TitleBandHeight + 20);
    for (int index : {1, 7, 0}) {
        window->GetToggle(index)->PerformClick();
        EXPECT_LE(window->GetWidth(), 1280 - 24);
        EXPECT_LE(window->GetHeight(), 1024 - 24);
    }
    // The first window must be gone before the GUI state is reset for the new canvas; the local
    // pointer to it is invalid from here on.
    window_.reset();

    // A small canvas caps the window at the canvas less 24.
    ResetGuiState(640, 480);
    // The cap wins over the requested size: 800 x 600 is asked for, and 616 x 456 results.
    IGTLForm* small = MakeWindow();
    EXPECT_EQ(small->GetWidth(), 640 - 24);
    EXPECT_EQ(small->GetHeight(), 480 - 24);
}

// The preconditions are added one at a time, with an Update after each, so an early scene points
// to the condition that was skipped: a visible window, an atlas view, draw settings and a camera.
TEST_F(NavigationWindowTest, SceneIsMadeOnceInTheFirstVisibleFrameWithSettingsAndCamera) {
    IGTLForm* window = MakeWindow();
    window->Update(); // hidden: no scene, whatever else
    EXPECT_FALSE(window->GetSet());

    window->Show();
    window->Update(); // no atlas view
    EXPECT_FALSE(window->GetSet());

    ScopedTestAtlasView view;
    window->Update(); // neither settings nor camera
    view->SetSettings(std::make_shared<DrawSettings>());
    window->Update(); // no camera
    EXPECT_FALSE(window->GetSet());

    // Hidden again before the camera arrives, so the next Update has all the rest in place and
    // visibility alone holds the scene back.
    window->Hide();
    view->SetCameraPointer(std::make_shared<Camera>());
    window->Update();
    EXPECT_FALSE(window->GetSet());

    window->Show();
    window->Update();
    const std::shared_ptr<IGTLSet> scene = window->GetSet();
    // ASSERT rather than EXPECT, because the next line dereferences the scene.
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->name, "IGTLSet");
    // A further frame must keep the same object, not build an equal one; shared_ptr equality
    // compares addresses.
    window->Update();
    EXPECT_EQ(window->GetSet(), scene);
    // Making the scene does not hand it to the atlas view.
    EXPECT_EQ(view->CountCalls("SetVolume"), 0u);
}

// The globals must not outlive the pages they point to. The closing call has no expectation of its
// own: it passes by returning normally when no window exists.
TEST_F(NavigationWindowTest, TeardownClearsThePagePointers) {
    MakeWindow();
    window_.reset();
    EXPECT_EQ(NavigationWindow.load(), nullptr);
    EXPECT_EQ(ConnectionPage.load(), nullptr);
    EXPECT_EQ(LogPage.load(), nullptr);
    EXPECT_EQ(ImagePage.load(), nullptr);
    EXPECT_EQ(ObjectPage.load(), nullptr);
    EXPECT_EQ(PointPage.load(), nullptr);
    EXPECT_EQ(TrajectoryPage.load(), nullptr);
    CloseNavigationAtShutdown(); // no page: nothing
}

} // namespace
