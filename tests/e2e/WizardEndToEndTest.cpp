// The home-screen wizard as a new user meets it: shown centred after the agreement, Male, Head
// and Neck and Finish chosen with real clicks load the sample atlas's body area 1, the tool bar's
// Home button with Yes brings the wizard back at its first step, and SIGTERM ends the run.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OculentRun.h"

namespace {

// The control whose map name ends in ".<name>" (controls sit inside groups and layouts).
std::optional<ScreenRect> FindControl(const std::map<std::string, ScreenRect>& controls, const std::string& name) {
    const std::string suffix = "." + name;
    for (const auto& [path, rect] : controls)
        if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return rect;
    return std::nullopt;
}

// Non-black pixels of every second row and column inside the rectangle.
size_t DrawnInside(const std::vector<uint32_t>& pixels, int32_t width, const ScreenRect& rect) {
    size_t drawn = 0;
    for (int32_t y = rect.top; y < rect.top + rect.height; y += 2)
        for (int32_t x = rect.left; x < rect.left + rect.width; x += 2)
            drawn += pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x] != 0;
    return drawn;
}

size_t WizardSamples(const ScreenRect& rect) {
    return static_cast<size_t>((rect.width + 1) / 2) * static_cast<size_t>((rect.height + 1) / 2);
}

TEST(WizardEndToEnd, FinishShowsTheBodyAreaAndHomeBringsTheWizardBack) {
    OculentRun run;
    ASSERT_EQ(RunTool({AtlasgenProgram(), run.Home()}), 0);
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();

    // The wizard, centred, at its first step.
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "ButtonMale").has_value(); })) << run.LogText();
    const auto controls = run.Controls();
    const ScreenRect wizard = controls.at("Doc.BodyAreaSelectionForm");
    EXPECT_LE(std::abs(wizard.CentreX() - 512), 1) << wizard.left << " " << wizard.width;
    EXPECT_LE(std::abs(wizard.CentreY() - 384), 1) << wizard.top << " " << wizard.height;
    EXPECT_FALSE(FindControl(controls, "ButtonHeadNeck").has_value());

    const ScreenRect male = *FindControl(controls, "ButtonMale");
    run.Click(male.CentreX(), male.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "ButtonHeadNeck").has_value(); })) << run.LogText();
    const ScreenRect headNeck = *FindControl(run.Controls(), "ButtonHeadNeck");
    run.Click(headNeck.CentreX(), headNeck.CentreY());
    // The tumour page: the list is shown, and Finish goes with the body area alone.
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "Tumor").has_value(); })) << run.LogText();
    const ScreenRect finish = *FindControl(run.Controls(), "ButtonFinish");
    int32_t width = 0, height = 0;
    const auto before = run.Pixels(width, height);
    ASSERT_FALSE(before.empty());
    run.Click(finish.CentreX(), finish.CentreY());
    ASSERT_TRUE(run.WaitForLog("Go Button (Only Body Area) (BodyArea=1)")) << run.LogText();
    EXPECT_NE(run.LogText().find("BodyAreaNumber=1"), std::string::npos);

    // The wizard's place turns mostly black, with body area 1's slice drawn in it, once the info
    // panel slid away (the pointer left of it).
    RunTool({"xdotool", "mousemove", "--window", std::to_string(run.WindowId()), "5", "700"});
    ASSERT_TRUE(WaitUntil([&] {
        const auto now = run.Controls();
        const auto panel = now.find("Doc.InfoForm");
        return panel != now.end() && panel->second.left >= 1021;
    })) << "the info panel retracted whole";
    ASSERT_GT(DrawnInside(before, width, wizard), WizardSamples(wizard) * 9 / 10) << "the wizard fills its place";
    ASSERT_TRUE(WaitUntil([&] {
        const auto atlas = run.Pixels(width, height);
        if (run.Controls().count("Doc.BodyAreaSelectionForm") || atlas.empty())
            return false;
        const size_t drawn = DrawnInside(atlas, width, wizard);
        return drawn > 1000 && drawn < WizardSamples(wizard) / 2;
    })) << run.LogText();

    const ScreenRect home = run.Controls().at("Doc.SearchForm.Home");
    run.Click(home.CentreX(), home.CentreY());
    ASSERT_TRUE(run.WaitForLog("Home Button Hit")) << run.LogText();
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.MessageBox.Button_YES") > 0; })) << run.LogText();
    const ScreenRect yes = run.Controls().at("Doc.MessageBox.Button_YES");
    run.Click(yes.CentreX(), yes.CentreY());
    ASSERT_TRUE(run.WaitForLog("User Selected To Go Home")) << run.LogText();
    ASSERT_TRUE(WaitUntil([&] {
        const auto now = run.Controls();
        return now.count("Doc.BodyAreaSelectionForm") && FindControl(now, "ButtonMale") &&
               !FindControl(now, "ButtonHeadNeck") && !now.count("Doc.MessageBox");
    })) << "the wizard again at its first step";
    EXPECT_EQ(run.Controls().at("Doc.BodyAreaSelectionForm").left, wizard.left);
    EXPECT_TRUE(WaitUntil([&] {
        const auto pixels = run.Pixels(width, height);
        return !pixels.empty() && DrawnInside(pixels, width, wizard) > WizardSamples(wizard) * 9 / 10;
    })) << "the wizard drawn over the atlas again";

    run.ExpectCleanEndOnTerm();
}

} // namespace
