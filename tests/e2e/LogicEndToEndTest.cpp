// The "Intelligence" form as a new user meets it over the generated sample atlas: opened from the
// tool bar once its statements are loaded, a structure found and switched on from its search
// box, the sample's rule about the Larynx on the Results tab with its popup, and a structure
// switched on from a result row.
#include <gtest/gtest.h>

#include <csignal>

#include "OculentRun.h"

namespace {

// Visible controls whose full name ends with "." + name.
size_t CountNamed(const OculentRun& run, const std::string& name) {
    return ControlsEndingWith(run.ControlList(), "." + name).size();
}

// The first visible control whose full name ends with the suffix.
bool Find(const OculentRun& run, const std::string& suffix, ScreenRect& rect) {
    return FindControl(run.Controls(), suffix, rect);
}

TEST(LogicEndToEnd, SearchSwitchesOnARuleAppliesAndItsRowSwitchesOnTheOtherSide) {
    OculentRun run;
    ASSERT_EQ(RunTool({AtlasgenProgram(), run.Home()}), 0);
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.SearchForm.LogicButton") > 0; })) << run.LogText();
    const std::string window = std::to_string(run.WindowId());

    // Until the loader has finished the form hides itself again; a later click keeps it open.
    const ScreenRect logicButton = run.Controls().at("Doc.SearchForm.LogicButton");
    bool open = false;
    for (int attempt = 0; attempt < 30 && !open; ++attempt) {
        run.Click(logicButton.CentreX(), logicButton.CentreY());
        open = WaitUntil([&] { return run.Controls().count("Doc.LogicForm") > 0; }, 2000);
    }
    ASSERT_TRUE(open) << run.LogText();

    // "Larynx" and Return: its one match is switched on and listed on the Elements tab.
    ScreenRect box;
    ASSERT_TRUE(Find(run, "LogicForm.TextSearch", box));
    run.Click(box.CentreX(), box.CentreY());
    RunTool({"xdotool", "windowfocus", "--sync", window});
    RunTool({"xdotool", "type", "--delay", "50", "Larynx"});
    ASSERT_TRUE(run.WaitForLog("Key Pressed (120, 'x')")) << run.LogText();
    RunTool({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return CountNamed(run, "LogicsListItem") == 1; })) << run.LogText();

    // The Results tab: the sample's "1008 EQUALS 104", met on its left side.
    ScreenRect results;
    ASSERT_TRUE(Find(run, "LogicForm.ButtonResults", results));
    run.Click(results.CentreX(), results.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return CountNamed(run, "LogicsResultListItem") == 1; })) << run.LogText();
    EXPECT_EQ(CountNamed(run, "LogicsListItem"), 0u) << "the Elements page is hidden";

    // A click on the row beside its check box (on the structure's name) opens the popup.
    ScreenRect name;
    ASSERT_TRUE(Find(run, "LogicsResultListItem.Resolution.LogicLeaf.LabelElementName", name));
    run.Click(name.left + 4, name.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.HiddenView") > 0; })) << run.LogText();
    EXPECT_EQ(CountNamed(run, "LogicLeaf"), 2u) << "the row's leaf and the popup's";
    EXPECT_EQ(CountNamed(run, "HiddenView.Statement.LogicLeaf"), 1u);
    // A click outside hides it.
    run.Click(1000, 740);
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.HiddenView") == 0; })) << run.LogText();

    // The row's leaf check box switches the Trachea on: two structures on the Elements tab.
    ScreenRect check;
    ASSERT_TRUE(Find(run, "LogicsResultListItem.Resolution.LogicLeaf.LeftCheck", check));
    run.Click(check.CentreX(), check.CentreY());
    // Clicks are taken in order: the switch is made before the tab changes.
    ScreenRect elements;
    ASSERT_TRUE(Find(run, "LogicForm.ButtonUIDs", elements));
    run.Click(elements.CentreX(), elements.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return CountNamed(run, "LogicsListItem") == 2; })) << run.LogText();

    run.ExpectCleanEndOnTerm();
}

} // namespace
