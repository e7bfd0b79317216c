// The stored window size, the aspect ratio, the GUI canvas rule and the frustum numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/DisplayState.h"
#include "gui/Projection.h"

namespace {

// Width is stored rounded down to a multiple of four and is also the return value: 1366 gives
// 1364, and 3 gives 0. A height of 0 is stored as 1, so the aspect ratio of the first row is 1364
// / 1.
TEST(DisplayStateTest, ResizeSceneTable) {
    struct Case {
        int32_t width, height;
        int32_t storedWidth, storedHeight;
        float aspect;
        int32_t result;
    };
    const Case cases[] = {
        {1366, 0, 1364, 1, 1364.0f, 1364},
        {0, 500, 0, 500, 0.0f, 0},
        {1280, 1024, 1280, 1024, 1.25f, 1280},
        {3, 10, 0, 10, 0.0f, 0},
    };
    for (const auto& c : cases) {
        // Values that no row expects, so a field that the call leaves unwritten fails its check.
        ConfiguredWidth = 77;
        ConfiguredHeight = 77;
        AspectRatio = 9.0f;
        EXPECT_EQ(ResizeScene(c.width, c.height), c.result) << c.width << "x" << c.height;
        EXPECT_EQ(ConfiguredWidth.load(), c.storedWidth);
        EXPECT_EQ(ConfiguredHeight.load(), c.storedHeight);
        EXPECT_FLOAT_EQ(AspectRatio.load(), c.aspect);
    }
    // Zero by zero is the exception: it returns 0 and keeps the earlier size and ratio.
    ConfiguredWidth = 640;
    ConfiguredHeight = 480;
    AspectRatio = 2.0f;
    EXPECT_EQ(ResizeScene(0, 0), 0);
    EXPECT_EQ(ConfiguredWidth.load(), 640);
    EXPECT_EQ(ConfiguredHeight.load(), 480);
    EXPECT_FLOAT_EQ(AspectRatio.load(), 2.0f);
}

TEST(DisplayStateTest, GuiCanvasRule) {
    struct Case {
        int32_t width, height, scale, stereo;
        bool twoView;
        int32_t viewportWidth, guiWidth, guiHeight, configuredAfter;
    };
    // The GUI size is the viewport size times the scale in percent: 1280 x 1024 at 150 gives 1920
    // x 1536. Stereo halves the width, 1920 to 960; with the two-view flag the configured width
    // still stays 1920.
    const Case cases[] = {
        {1280, 1024, 150, 0, false, 1280, 1920, 1536, 1280},
        {1281, 1024, 100, 0, false, 1280, 1280, 1024, 1280},
        {1920, 1080, 100, 1, false, 960, 960, 1080, 960},
        {1920, 1080, 100, 1, true, 960, 960, 1080, 1920},
        {1000, 500, 200, 0, false, 1000, 2000, 1000, 1000},
    };
    for (const auto& c : cases) {
        ConfiguredWidth = c.width;
        ConfiguredHeight = c.height;
        GuiScale = c.scale;
        StereoMode = c.stereo;
        TwoViewStereo = c.twoView;
        ApplyGuiCanvasRule();
        EXPECT_EQ(ViewportSize.width, c.viewportWidth);
        EXPECT_EQ(ViewportSize.height, c.height);
        EXPECT_EQ(GuiSize.width, c.guiWidth);
        EXPECT_EQ(GuiSize.height, c.guiHeight);
        EXPECT_EQ(ConfiguredWidth.load(), c.configuredAfter);
    }
    // These are globals, so they are put back for whatever test runs next in the process.
    StereoMode = 0;
    TwoViewStereo = false;
    GuiScale = 100;
}

TEST(DisplayStateTest, PerspectiveFrustumOfSixtyDegrees) {
    // Half of 60 degrees has a tangent of about 0.577, so top is about 0.144 and right, 800 times
    // that, about 115.5.
    const FrustumExtent extent = PerspectiveFrustum(60.0f, 800.0f, 0.25f);
    const float t = std::tan(60.0f * 0.5f * 0.017453293f);
    EXPECT_FLOAT_EQ(extent.top, t * 0.25f);
    EXPECT_FLOAT_EQ(extent.right, 800.0f * t * 0.25f);
}

} // namespace
