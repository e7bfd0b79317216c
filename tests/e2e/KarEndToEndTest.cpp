// The knowledge-assisted report as a new user meets it: the areas-of-interest form switched on
// with a real click, a square dragged around the larynx, the report form and the preview shown,
// the report text on the X clipboard, "New" taking both away, and SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "AtlasPixels.h"
#include "OculentRun.h"

namespace {

// The items are named after their slice index; the map's reader takes the name up to its blank.
// The items are named "AreaOfInterestPreviewItem <slice>".
size_t PreviewItems(const OculentRun& run) {
    size_t count = 0;
    for (const auto& [name, rect] : run.ControlList())
        count += name.find(".PreviewControl.AreaOfInterestPreviewItem ") != std::string::npos;
    return count;
}

std::string ClipboardText() {
    // The report's last line has no line end, which the line reader would drop: one is added.
    std::vector<std::string> lines;
    if (RunTool({"sh", "-c", "xclip -o -selection clipboard && echo"}, &lines) != 0)
        return std::string();
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(KarEndToEnd, AnAreaAroundTheLarynxReportsItsGroupOnTheClipboardAndNewClearsIt) {
    OculentRun run;
    ASSERT_EQ(RunTool({AtlasgenProgram(), run.Home()}), 0);
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    testing_support::ScopedEnvironment forms("OCULENT_SHOW_FORMS", "AreaOfInterestForm");
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    ASSERT_TRUE(run.WaitForLog("Test selection applied")) << run.LogText();

    ScreenRect enable;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "AreaOfInterestForm.ButtonEnable", enable); }))
        << run.LogText();
    run.Click(enable.CentreX(), enable.CentreY());

    const std::string window = std::to_string(run.WindowId());
    RunTool({"xdotool", "mousemove", "--window", window, "5", "700"});
    int32_t width = 0, height = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(WaitForLarynxFormsAway(run, shown, width, height))
        << "the Larynx is drawn in its colour, the docked forms slid away";
    const ScreenRect larynx = LarynxCentre(shown, width);
    const int32_t x = larynx.left, y = larynx.top, d = 30;
    run.Drag({{x - d, y - d},
              {x, y - d},
              {x + d, y - d},
              {x + d, y},
              {x + d, y + d},
              {x, y + d},
              {x - d, y + d},
              {x - d, y},
              {x - d, y - d + 2}});

    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.DiagnosticForm") == 1 && PreviewItems(run) == 1; }))
        << run.LogText();
    std::string text;
    ASSERT_TRUE(WaitUntil([&] {
        text = ClipboardText();
        return text.find("Knowledge Assisted Report (KAR), by Korvane") != std::string::npos;
    })) << text;
    EXPECT_NE(text.find("Airway and digestive tract\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tThe larynx holds the vocal cords and protects the airway.\n"), std::string::npos) << text;

    ScreenRect clear;
    ASSERT_TRUE(FindControl(run.Controls(), "AreaOfInterestForm.ClearArea", clear));
    run.Click(clear.CentreX(), clear.CentreY());
    EXPECT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.DiagnosticForm") == 0 && PreviewItems(run) == 0; }))
        << run.LogText();

    run.ExpectCleanEndOnTerm();
}

} // namespace
