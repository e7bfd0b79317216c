// The atlas reached through the test selection: the sample written by atlasgen, the agreement
// accepted with a real click, the larynx on screen in its colour, the slice keys, and SIGTERM.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "OculentRun.h"

namespace {

// The sample's Larynx colour, drawn at some opacity over black.
bool IsLarynxColour(uint32_t pixel) {
    const int red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF), blue = int(pixel & 0xFF);
    if (blue < 40)
        return false;
    const double k = blue / 210.0;
    return std::abs(red - 120 * k) <= 3 && std::abs(green - 170 * k) <= 3;
}

size_t CountLarynxPixels(const std::vector<uint32_t>& pixels) {
    size_t count = 0;
    for (const uint32_t pixel : pixels)
        count += IsLarynxColour(pixel) ? 1 : 0;
    return count;
}

// The frame without the watermark's corner, the one part that changes by itself.
std::vector<uint32_t> WithoutWatermark(std::vector<uint32_t> pixels, int32_t width, int32_t height) {
    for (int32_t y = height - 45; y >= 0 && y < height; ++y)
        for (int32_t x = 0; x < 220 && x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = 0;
    return pixels;
}

TEST(AtlasEndToEnd, TestSelectionShowsTheLarynxAndSliceKeysStep) {
    OculentRun run;
    ASSERT_EQ(RunTool({OCULENT_ATLASGEN, run.Home()}), 0);
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(WaitUntil([&] { return run.HasFirstFrame() && run.Controls().count("Doc.EULAForm.Accept"); }))
        << run.LogText();
    ASSERT_TRUE(WaitUntil([&] { return run.WindowId() != 0; }));
    const ScreenRect accept = run.Controls().at("Doc.EULAForm.Accept");
    run.Click(accept.CentreX(), accept.CentreY());
    ASSERT_TRUE(run.WaitForLog("Test selection applied")) << run.LogText();
    EXPECT_NE(run.LogText().find("BodyAreaNumber=1"), std::string::npos);
    EXPECT_EQ(run.Controls().count("Doc.BodyAreaSelectionForm"), 0u);

    // The pointer away from the atlas, so no hover changes the frames compared below.
    const std::string window = std::to_string(run.WindowId());
    RunTool({"xdotool", "mousemove", "--window", window, "1000", "700"});
    int32_t width = 0, height = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(WaitUntil([&] {
        shown = run.Pixels(width, height);
        return CountLarynxPixels(shown) > 100;
    })) << "the Larynx (shown on both sides, cursor on its last slice) is drawn in its colour";
    shown = WithoutWatermark(shown, width, height);

    // Page Down changes the slice (its number and outlines); Page Up brings the frame back.
    RunTool({"xdotool", "key", "Page_Down"});
    ASSERT_TRUE(WaitUntil([&] {
        const auto pixels = run.Pixels(width, height);
        return !pixels.empty() && WithoutWatermark(pixels, width, height) != shown;
    })) << run.LogText();
    RunTool({"xdotool", "key", "Page_Up"});
    EXPECT_TRUE(WaitUntil([&] {
        const auto pixels = run.Pixels(width, height);
        return !pixels.empty() && WithoutWatermark(pixels, width, height) == shown;
    }));

    ASSERT_EQ(kill(run.Process().Id(), SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(run.WaitForExit(status, 30000));
    EXPECT_EQ(status, 0);
}

} // namespace
