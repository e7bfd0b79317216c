// The tracking page drawn into a real GL context: an instrument's capsule follows its tip from
// frame to frame through the scene's object pass, and the rows' name labels show Light Green
// and Light Grey.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <thread>

#include "GLTestWindow.h"
#include "NavigationTestData.h"
#include "TestAtlasView.h"
#include "TestRoot.h"
#include "foundation/TaskQueue.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/SubView.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLSet.h"
#include "navigation/IGTLTrackerListItem.h"
#include "navigation/IGTLTrackingForm.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"

namespace {

// The tip's fourth number stays 0; it is not a coordinate.
NavigationTrackingData Tool(const std::string& name, std::array<float, 3> tip) {
    NavigationTrackingData record;
    record.Name = name;
    record.Type = 3;
    record.Tip = {tip[0], tip[1], tip[2], 0};
    return record;
}

// Hands the frame over from a thread of its own. The join makes the call complete before the test
// goes on, so the checks that follow do not race with it.
void Receive(IGTLTrackingForm* page, std::vector<NavigationTrackingData> frame) {
    std::thread receiver([page, frame] { page->ReceiveTrackingData(frame); });
    receiver.join();
}

class TrackingPageGLTest : public GLWindowTest {
  protected:
    void TearDown() override {
        // The flag lives in the session that GetIGTLInterface() shares, not in this fixture, so it
        // has to be taken back here.
        GetIGTLInterface()->SetTrackerEnabled("Capsule", false);
        // Tasks still queued run while the fonts and the GUI state exist; the base cleanup comes
        // after all of these.
        MainTaskQueue().RunAll();
        TextFont.reset();
        FixedFont.reset();
        ResetGuiState();
        GLWindowTest::TearDown();
    }
};

TEST_F(TrackingPageGLTest, TheInstrumentFollowsItsTipAcrossThreeFrames) {
    OpenWindow(64, 64);
    ResetGuiState(1280, 1024);
    TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
    FixedFont = Font::FromMetrics(1, 14, 10, 8, 2);
    GetIGTLInterface()->SetLogPath("");
    GetIGTLInterface()->SetTrackerEnabled("Capsule", true);
    ScopedTestAtlasView view;
    view->SetSettings(std::make_shared<DrawSettings>());
    view->SetCameraPointer(std::make_shared<Camera>());
    TestRoot root(1280, 1024);
    {
        IGTLForm window(&root, "IGTLForm", 0, 0, 800, 600);
        window.Show();
        window.OnUpdate();
        const std::shared_ptr<IGTLSet> scene = window.GetSet();
        ASSERT_TRUE(scene);
        IGTLTrackingForm* page = TrackingPage.load();
        // Scene units 1:1 to pixels, the origin in the middle; the RAS tips' x and y run against
        // the body frame's (right toward R, anterior toward A).
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-32, 32, -32, 32, -200, 200);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // With lighting, blending and textures off, a pixel shows the drawn colour itself, so the
        // threshold of 128 below is meaningful.
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        const std::array<std::array<float, 3>, 3> tips = {{{-20, 10, 0}, {0, 0, 0}, {15, -12, 0}}};
        for (size_t frame = 0; frame < tips.size(); ++frame) {
            SCOPED_TRACE(frame);
            Receive(page, {Tool("Capsule", tips[frame])});
            scene->ProcessNewInstruments();
            // Queued GL work has to run on this thread, which has the context, and before the
            // scene is drawn, or the draw could miss what the new frame needs.
            GLTaskQueue().RunAll();
            glClearColor(0, 0, 0, 1);
            // Without a clear for each frame, the capsule of the frame before would still be lit
            // at its old tip and fail the check there.
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene->DrawObjects();
            glFinish();
            // The record's colour (blue) at this frame's tip only.
            for (size_t other = 0; other < tips.size(); ++other) {
                // The tip (-20, 10) lands on pixel (52, 41): x is mirrored about column 32, and
                // since y is mirrored too while Pixel counts rows from the top, the two turns
                // cancel and 10 is added to row 31.
                const int x = 32 - static_cast<int>(tips[other][0]);
                const int y = 31 + static_cast<int>(tips[other][1]);
                // Checks both ways: blue at this frame's own tip, and no blue at the other two, so
                // a capsule that stayed behind fails as well.
                EXPECT_EQ(Pixel(x, y)[2] > 128, other == frame) << "tip " << other;
            }
        }
        MainTaskQueue().RunAll();
    }
}

TEST_F(TrackingPageGLTest, NameLabelsReadBackLightGreenAndLightGrey) {
    OpenWindow(420, 200);
    ResetGuiState(420, 200);
    TextFont = std::make_shared<Font>();
    // Text pixels are read back in this test, so a real font is loaded instead of one made from
    // metrics.
    ASSERT_TRUE(TextFont->Load(14, "Arial", 8, 2));
    FixedFont = TextFont;
    GetIGTLInterface()->SetLogPath("");
    TestRoot root(420, 200);
    {
        IGTLTrackingForm page(&root, "IGTLTrackingForm", 0, 0, 400, 180);
        root.AddChild(&page);
        Receive(&page, {Tool("WWWWWW", {1, 2, 3}), Tool("MMMMMM", {4, 5, 6})});
        // The first frame makes the rows; this identical one reaches rows that already exist,
        // where the first ends up grey and the second green.
        Receive(&page, {Tool("WWWWWW", {1, 2, 3}), Tool("MMMMMM", {4, 5, 6})});
        page.Update();
        glViewport(0, 0, 420, 200);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        page.Draw();
        glFinish();
        const auto rows = page.GetRows();
        ASSERT_EQ(rows.size(), 2u);
        // The brightest pixel of each name label: grey for the first row, green for the second.
        // Screen places count from the window's bottom, as scissor boxes do.
        const auto brightest = [&](Label* label) {
            // Starts at black and needs a larger channel sum to change, so a label without any lit
            // pixel returns zeros and fails the checks below.
            std::array<int, 4> best{0, 0, 0, 0};
            for (int y = label->GetScreenBottom(); y < label->GetScreenTop(); ++y)
                for (int x = label->GetScreenLeft(); x < label->GetScreenRight(); ++x) {
                    // Turns a row counted from the bottom into one counted from the top: in the
                    // 200-pixel window, row 0 becomes 199.
                    const auto p = Pixel(x, 199 - y);
                    if (p[0] + p[1] + p[2] > best[0] + best[1] + best[2])
                        best = p;
                }
            return best;
        };
        const auto grey = brightest(rows[0]->GetNameLabel());
        const auto green = brightest(rows[1]->GetNameLabel());
        EXPECT_GT(grey[0], 60);
        EXPECT_NEAR(grey[0], grey[1], 4);
        EXPECT_NEAR(grey[1], grey[2], 4);
        // The upper limit keeps white text from passing as grey, since white also has three equal
        // channels.
        EXPECT_LE(grey[1], 168);
        EXPECT_GT(green[1], 128);
        // Green must lead red by more than 40, so a bright grey or white cannot pass for green.
        EXPECT_GT(green[1], green[0] + 40);
        EXPECT_NEAR(green[0], green[2], 4);
        // The page is a local object that root knows by address, and root outlives it, so it must
        // be taken out before the block ends.
        root.RemoveChild(&page);
    }
}

} // namespace
