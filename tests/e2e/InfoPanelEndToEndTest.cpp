// The info panel tried as a new user would: after the test selection the panel carries the
// tumour's title and slides out under the pointer, a click on a collapsed row opens it, Save and
// Load go through a stand-in zenity (first on PATH, recording its arguments and answering the
// path the test leaves for it), Clear takes the Larynx off the frame and Load brings it back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "OculentRun.h"

namespace {

// The sample's Larynx colour (120, 170, 210) at some opacity over a grey: its differences to
// green keep the colour's ratio, -50 : 40.
bool IsLarynxColour(uint32_t pixel) {
    const int red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF), blue = int(pixel & 0xFF);
    const int greenOverRed = green - red, blueOverGreen = blue - green;
    return greenOverRed >= 10 && blueOverGreen >= 8 && std::abs(greenOverRed * 40 - blueOverGreen * 50) <= 180;
}

// Larynx-coloured pixels of the atlas left of the (extended) info panel.
size_t LarynxPixels(const OculentRun& run, int32_t right) {
    int32_t width = 0, height = 0;
    const auto pixels = run.Pixels(width, height);
    size_t count = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        count += static_cast<int32_t>(i % static_cast<size_t>(width)) < right && IsLarynxColour(pixels[i]) ? 1 : 0;
    return count;
}

std::vector<ScreenRect> Rows(const OculentRun& run) {
    auto rows = ControlsEndingWith(run.ControlList(), ".InfoList.HierarchyItemControl");
    std::sort(rows.begin(), rows.end(), [](const ScreenRect& a, const ScreenRect& b) { return a.top < b.top; });
    return rows;
}

// A zenity that records its arguments and prints the path in "answer".
std::string MakeStandInZenity(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const std::string script = folder + "/zenity";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << folder << "/arguments'; done\n"
                          << "cat '" << folder << "/answer'\n";
    ::chmod(script.c_str(), 0755);
    return script;
}

void Answer(const std::string& folder, const std::string& path) {
    std::ofstream(folder + "/answer") << path << "\n";
}

TEST(InfoPanelEndToEnd, TitleSlideRowsSaveClearAndLoad) {
    OculentRun run;
    ASSERT_EQ(RunTool({AtlasgenProgram(), run.Home()}), 0);
    const std::string bin = run.Home() + "/stand-in";
    MakeStandInZenity(bin);
    const char* path = std::getenv("PATH");
    testing_support::ScopedEnvironment searchPath("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str());
    testing_support::ScopedEnvironment interactive("OCULENT_HEADLESS", nullptr);
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    ASSERT_TRUE(run.WaitForLog("Test selection applied")) << run.LogText();
    EXPECT_NE(run.LogText().find("InfoFormTitle='Male Larynx Squamous cell carcinoma T2 N0'"), std::string::npos);

    // Away from the panel it slides behind its edge; a real move onto its strip brings it out.
    const std::string window = std::to_string(run.WindowId());
    RunTool({"xdotool", "mousemove", "--window", window, "5", "700"});
    ScreenRect panel;
    const auto bringOut = [&] {
        // Fully retracted first (3 units left in view): a retracting panel ignores the pointer.
        ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "Doc.InfoForm", panel) && panel.left >= 1021; }))
            << run.LogText();
        RunTool({"xdotool", "mousemove", "--window", window, "1022", std::to_string(panel.top + 40)});
        // Wholly out (its right side at the window's edge), so its buttons have stopped moving.
        ASSERT_TRUE(WaitUntil([&] {
            return FindControl(run.Controls(), "Doc.InfoForm", panel) && panel.left + panel.width <= 1024;
        })) << "the panel slid out";
    };
    bringOut();

    // The larynx tumour opened its groups; "Eye and orbit" (after the four rows of the central
    // nervous system) is collapsed, and a click on it adds its one child's row.
    std::vector<ScreenRect> rows;
    ASSERT_TRUE(WaitUntil([&] { return (rows = Rows(run)).size() > 6; })) << run.LogText();
    const size_t before = rows.size();
    // On the row's text, just right of its arrow (the row's width follows the text).
    auto arrows = ControlsEndingWith(run.ControlList(), ".HierarchyItemControl.ChildArrow");
    std::sort(arrows.begin(), arrows.end(), [](const ScreenRect& a, const ScreenRect& b) { return a.top < b.top; });
    ASSERT_EQ(arrows.size(), before);
    const ScreenRect eye = arrows[5];
    run.Click(eye.left + eye.width + 8, eye.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return Rows(run).size() == before + 1; })) << before;

    // Save to a path without extension in a missing folder.
    const std::string saved = run.Home() + "/my work/today/larynx";
    Answer(bin, saved);
    ScreenRect button;
    ASSERT_TRUE(FindControl(run.Controls(), "Doc.InfoForm.SaveButton", button));
    run.Click(button.CentreX(), button.CentreY());
    ASSERT_TRUE(run.WaitForLog("MESSAGE = Your work has been saved. (" + saved + ".info)")) << run.LogText();
    std::ifstream arguments(bin + "/arguments");
    const std::string asked((std::istreambuf_iterator<char>(arguments)), std::istreambuf_iterator<char>());
    EXPECT_NE(asked.find("--title=Save Info Panel As...\n"), std::string::npos) << asked;
    EXPECT_NE(asked.find("--file-filter=Info Files (*.info) | *.info\n"), std::string::npos) << asked;
    std::ifstream file(saved + ".info");
    const std::string document((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(document.find("<Document CreationDateTime="), std::string::npos) << document;
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.MessageBox.Button_OK") > 0; }));
    const ScreenRect ok = run.Controls().at("Doc.MessageBox.Button_OK");
    run.Click(ok.CentreX(), ok.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.MessageBox") == 0; })) << "OK closes the message";

    // Clear: the Larynx colour leaves the atlas beside the panel. The pointer left the panel for
    // the message's OK, so it comes out again first.
    bringOut();
    ASSERT_GT(LarynxPixels(run, panel.left), 20u);
    ASSERT_TRUE(FindControl(run.Controls(), "Doc.InfoForm.ButtonClear", button));
    run.Click(button.CentreX(), button.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return LarynxPixels(run, panel.left) == 0; })) << run.LogText();

    // Load brings it back.
    Answer(bin, saved + ".info");
    ASSERT_TRUE(FindControl(run.Controls(), "Doc.InfoForm.ButtonLoad", button));
    run.Click(button.CentreX(), button.CentreY());
    ASSERT_TRUE(run.WaitForLog("MESSAGE = Your work was loaded successfully. (" + saved + ".info)")) << run.LogText();
    // Once the message is closed and the panel slid away, the Larynx is drawn again.
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.MessageBox.Button_OK") > 0; }));
    const ScreenRect loadedOk = run.Controls().at("Doc.MessageBox.Button_OK");
    run.Click(loadedOk.CentreX(), loadedOk.CentreY());
    RunTool({"xdotool", "mousemove", "--window", window, "5", "700"});
    EXPECT_TRUE(WaitUntil([&] {
        return FindControl(run.Controls(), "Doc.InfoForm", panel) && panel.left >= 1021 &&
               run.Controls().count("Doc.MessageBox") == 0 && LarynxPixels(run, 1024) > 100;
    }));

    run.ExpectCleanEndOnTerm();
}

} // namespace
