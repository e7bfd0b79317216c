#include <GL/glew.h>
#include <gtest/gtest.h>

#include "GLTestWindow.h"
#include "NavigationTestData.h"
#include "TestNavigationSession.h"
#include "TestRoot.h"
#include "foundation/TaskQueue.h"
#include "gui/Font.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLLogForm.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "render/Camera.h"

namespace {

// A 64 x 64 window; the scene's body-frame units map 1:1 to pixels, the origin in the middle.
class NavigationSceneGLTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-32, 32, -32, 32, -200, 200);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        set_ = std::make_shared<IGTLSet>(nullptr, std::make_shared<Camera>());
        set_->SetLogPath("");
    }
    void TearDown() override {
        set_.reset();
        GLWindowTest::TearDown();
    }
    // Makes the meshes' buffers, clears and runs the set's object pass.
    void Draw() {
        GLTaskQueue().RunAll();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        set_->DrawObjects();
        glFinish();
    }
    // The pixel of the RAS point (x, y, 0): the scene draws in the body frame, whose x and y run
    // against RAS (right toward R, anterior toward A).
    std::array<int, 4> At(int x, int y) const { return Pixel(32 - x, 31 + y); }

    std::shared_ptr<IGTLSet> set_;
};

TEST_F(NavigationSceneGLTest, PointSphereShowsItsColourAtItsCentre) {
    NavigationPoint point = navigation_test::SamplePoint("Red");
    point.Position = {10, -6, 0};
    point.Diameter = 8;
    point.RGBA = {255, 0, 0, 255};
    ASSERT_TRUE(set_->LoadPoints({point}));
    Draw();
    EXPECT_EQ(At(10, -6), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(At(-10, 6)[0], 0) << "nothing elsewhere";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(NavigationSceneGLTest, InstrumentCapsuleLightsItsAxis) {
    auto session = std::make_shared<TestNavigationSession>();
    session->SetTrackerEnabled("Probe", true);
    set_->SetSessionSource([session] { return session; });
    NavigationTrackingData probe = navigation_test::SampleTracking("Probe", 0);
    probe.Type = 3;
    probe.Tip = {-20, 10, 0, 1};
    probe.Direction = {0.4f, 0, 0, 0}; // 75 x 0.4: 30 units along x
    probe.RGBA = {0, 255, 0, 255};
    set_->SetTrackingData({probe});
    set_->ProcessNewInstruments();
    Draw();
    for (int x = -20; x <= 10; x += 5)
        EXPECT_EQ(At(x, 10)[1], 255) << x;
    EXPECT_EQ(At(-5, 0)[1], 0);
    EXPECT_EQ(At(16, 10)[1], 0) << "beyond the end cap";
}

TEST_F(NavigationSceneGLTest, InstrumentDrawnOnceFollowsTheNextFrame) {
    auto session = std::make_shared<TestNavigationSession>();
    session->SetTrackerEnabled("Probe", true);
    set_->SetSessionSource([session] { return session; });
    NavigationTrackingData probe = navigation_test::SampleTracking("Probe", 0);
    probe.Type = 3;
    probe.Tip = {-20, 10, 0, 1};
    probe.Direction = {0.4f, 0, 0, 0};
    probe.RGBA = {0, 255, 0, 255};
    set_->SetTrackingData({probe});
    set_->ProcessNewInstruments();
    Draw();
    ASSERT_EQ(At(0, 10)[1], 255);
    // Down and turned: from (10, -5) along y to (10, -20).
    probe.Tip = {10, -5, 0, 1};
    probe.Direction = {0, -0.2f, 0, 0};
    set_->SetTrackingData({probe});
    set_->ProcessNewInstruments();
    Draw();
    for (int y = -20; y <= -5; y += 5)
        EXPECT_EQ(At(10, y)[1], 255) << y;
    EXPECT_EQ(At(0, 10)[1], 0) << "nothing left at the former pose";
    EXPECT_EQ(At(-15, 10)[1], 0) << "nothing left at the former pose";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(NavigationSceneGLTest, LogPageDrawsItsNewestLineInTheFirstRow) {
    ResetGuiState(64, 64);
    // Wide enough for a line: the page alone, 400 units wide, drawn in a 420 x 200 window.
    GL::DeleteMainContext();
    GL::KillGLWindow();
    OpenWindow(420, 200);
    ResetGuiState(420, 200);
    TextFont = std::make_shared<Font>();
    ASSERT_TRUE(TextFont->Load(10, "Arial", 8, 2));
    FixedFont = std::make_shared<Font>();
    ASSERT_TRUE(FixedFont->Load(10, "Consolas^Courier New^Courier^Terminal^System", 8, 2));
    auto session = GetIGTLInterface();
    session->SetLogPath("");
    ResetShownLogCounts();
    TestRoot root(420, 200);
    {
        IGTLLogForm page(&root, "IGTLLogForm", 0, 0, 400, 180);
        root.AddChild(&page);
        session->Log("WWWWWWWWWWWWWWWWWWWW newest line");
        page.Update();
        ASSERT_NE(page.LogText()->GetText().find("newest line"), std::string::npos);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        page.Draw();
        glFinish();
        // Text pixels in the box's first text row, none in its last rows.
        TextBox* box = page.LogText();
        // The page stands at the root's origin: its children's places are GUI positions.
        const int top = box->GetTop();
        const int left = box->GetLeft();
        const int line = FixedFont->lineHeight;
        auto lit = [&](int rowTop, int rows) {
            int count = 0;
            for (int y = rowTop; y < rowTop + rows; ++y)
                for (int x = left + 2; x < left + 200; ++x) {
                    const auto p = Pixel(x, y);
                    count += (p[0] + p[1] + p[2] > 300) ? 1 : 0;
                }
            return count;
        };
        EXPECT_GT(lit(top, line + 2), 20);
        EXPECT_EQ(lit(top + 3 * line, line), 0);
        root.RemoveChild(&page);
    }
    TextFont.reset();
    FixedFont.reset();
    ResetGuiState();
}

} // namespace
