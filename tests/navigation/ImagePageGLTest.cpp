// The image page's loader with a GL context on the clicking thread: the worker gets a context
// of its own that shares the main one's objects, and the volume is uploaded there.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "GLTestWindow.h"
#include "NavigationTestData.h"
#include "TestAtlasView.h"
#include "TestRoot.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/SubView.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLImageForm.h"
#include "navigation/IGTLImageListItem.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationImage.h"
#include "navigation/NavigationPages.h"
#include "render/BasicVolumeTexture.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"

namespace {

class ImagePageGLTest : public GLWindowTest {};

// The clicking thread keeps its own context current throughout, so an upload that shows up there
// must have come through an object shared between the two contexts.
TEST_F(ImagePageGLTest, ALoadFromTheMainThreadUploadsOnItsWorkersContext) {
    OpenWindow(64, 64);
    ResetGuiState(1280, 1024);
    // The window's controls need the global fonts. Metrics alone are enough here, and the fonts
    // are released at the end so that they do not outlive the test.
    TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
    FixedFont = Font::FromMetrics(1, 14, 10, 8, 2);
    GetIGTLInterface()->SetLogPath("");
    ScopedTestAtlasView view;
    view->SetSettings(std::make_shared<DrawSettings>());
    view->SetCameraPointer(std::make_shared<Camera>());
    {
        // The inner scope destroys the window and then the root before the last queue run and the
        // reset of the GUI state.
        TestRoot root(1280, 1024);
        IGTLForm window(&root, "IGTLForm", 0, 0, 800, 600);
        window.Show();
        window.OnUpdate();
        const std::shared_ptr<IGTLSet> scene = window.GetSet();
        ASSERT_TRUE(scene);
        auto image = navigation_test::SampleImage("Dev", 2 * 16 * 16 * 4);
        // Two bytes for each of the 16 * 16 * 4 = 1024 voxels makes 2048, matching the dimensions
        // set below. A shorter buffer would make the load fail.
        image->Meta.Name = "Head";
        image->Dimensions = {16, 16, 4};
        ImagePage.load()->AddImage(image);
        auto* row = dynamic_cast<IGTLImageListItem*>(ImagePage.load()->GetList()->GetChildren().at(0));
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(GL::HasCurrentContext());
        row->GetToggle()->PerformClick();
        // The order matters: the worker finishes first, then the queue runs the end of the load
        // that it posted, which enables the toggle again.
        ASSERT_TRUE(JoinWorkers(-1));
        MainTaskQueue().RunAll();
        const auto volume = scene->FindVolumeByName("Head");
        ASSERT_TRUE(volume);
        // Ready before any pass of the main thread prepared it.
        EXPECT_TRUE(volume->textureReady);
        EXPECT_NE(volume->volumeTexture.name, 0u);
        // Asked on the main thread's context, where the name is a texture only if the worker's
        // context shares its objects.
        EXPECT_EQ(glIsTexture(volume->volumeTexture.name), GL_TRUE);
        EXPECT_FALSE(row->GetToggle()->IsDisabled());
    }
    // Runs anything still queued while the fonts and GUI state exist.
    MainTaskQueue().RunAll();
    TextFont.reset();
    FixedFont.reset();
    ResetGuiState();
}

} // namespace
