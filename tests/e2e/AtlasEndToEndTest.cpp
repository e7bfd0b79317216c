// The atlas reached through the test selection: the sample written by atlasgen, the agreement
// accepted with a real click, the larynx on screen in its colour, the slice keys, and SIGTERM.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "AtlasPixels.h"
#include "OculentRun.h"

namespace {

size_t Occurrences(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// The frame without the watermark's corner, the one part that changes by itself.
std::vector<uint32_t> WithoutWatermark(std::vector<uint32_t> pixels, int32_t width, int32_t height) {
    for (int32_t y = height - 45; y >= 0 && y < height; ++y)
        for (int32_t x = 0; x < 220 && x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = 0;
    return pixels;
}

// The docked key form and view controls come with the selection and slide away by themselves;
// frames are compared once they have.
TEST(AtlasEndToEnd, TestSelectionShowsTheLarynxWhichAnswersKeysClicksAndItsMenuOnceTheDockedFormsSettle) {
    OculentRun run;
    ASSERT_EQ(RunTool({AtlasgenProgram(), run.Home()}), 0);
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    ASSERT_TRUE(run.WaitForLog("Test selection applied")) << run.LogText();
    EXPECT_NE(run.LogText().find("BodyAreaNumber=1"), std::string::npos);
    EXPECT_EQ(run.Controls().count("Doc.BodyAreaSelectionForm"), 0u);

    // The pointer away from the atlas and left of the info panel, so no hover changes the frames
    // compared below, and the panel slid away behind its edge.
    const std::string window = std::to_string(run.WindowId());
    RunTool({"xdotool", "mousemove", "--window", window, "5", "700"});
    ASSERT_TRUE(WaitUntil([&] {
        const auto controls = run.Controls();
        const auto panel = controls.find("Doc.InfoForm");
        return panel != controls.end() && panel->second.left >= 1021;
    })) << "the info panel retracted whole";
    int32_t width = 0, height = 0;
    std::vector<uint32_t> shown;
    const bool larynxShown = WaitUntil([&] {
        shown = run.Pixels(width, height);
        return CountLarynxPixels(shown) > 100;
    });
    KeepPicture("atlas-selected", shown, width, height);
    ASSERT_TRUE(larynxShown) << "the Larynx (shown on both sides, cursor on its last slice) is drawn in its colour";
    ASSERT_TRUE(WaitUntil([&] { return DockedFormsAway(run.Controls(), height); })) << "the docked forms slide away";
    shown = WithoutWatermark(run.Pixels(width, height), width, height);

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

    // A real Shift-click on the Larynx names it; a second one puts its side back.
    const ScreenRect larynx = LarynxCentre(shown, width);
    const auto shiftClick = [&] {
        RunTool({"xdotool", "mousemove", "--window", window, std::to_string(larynx.left), std::to_string(larynx.top)});
        RunTool({"xdotool", "keydown", "shift", "click", "1", "keyup", "shift"});
    };
    for (int32_t click = 0; click < 2; ++click) {
        const size_t before = Occurrences(run.LogText(), "UID=1008");
        shiftClick();
        ASSERT_TRUE(WaitUntil([&] { return Occurrences(run.LogText(), "UID=1008") > before; })) << run.LogText();
    }

    // A right click there opens the element menu; its "Structure On/Off" switches the Larynx off.
    RunTool({"xdotool", "click", "3"});
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("ElementContextMenu") == 1; })) << run.LogText();
    const ScreenRect menu = run.Controls().at("ElementContextMenu");
    const int32_t row = (menu.height - 4) / 8;
    run.Click(menu.left + menu.width / 2, menu.top + row * 2 + row / 2);
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("ElementContextMenu") == 0; }));
    RunTool({"xdotool", "mousemove", "--window", window, "5", "700"});
    EXPECT_TRUE(WaitUntil([&] {
        const auto pixels = run.Pixels(width, height);
        return !pixels.empty() && CountLarynxPixels(pixels) == 0;
    })) << "the Larynx's colour is gone from the frame";

    run.ExpectCleanEndOnTerm();
}

} // namespace
