// The segment list as a new user meets it: "Contouring" from the 3-D menu of the view controls
// shows the segment form, "Create" twice gives two rows, a typed name and "Delete" leave one,
// and SIGTERM ends the program cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OculentRun.h"

namespace {

size_t SegmentRows(const OculentRun& run) {
    return ControlsEndingWith(run.ControlList(), "SegmentForm.SegmentList.SegmentInfo").size();
}

TEST(SegmentEndToEnd, ContouringShowsTheFormWhereCreateTwiceANameAndDeleteLeaveOneRow) {
    OculentRun run;
    ASSERT_EQ(RunTool({AtlasgenProgram(), run.Home()}), 0);
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    ASSERT_TRUE(run.WaitForLog("Test selection applied")) << run.LogText();
    const auto rect = [&](const std::string& name) {
        const auto controls = run.Controls();
        const auto found = controls.find(name);
        return found == controls.end() ? ScreenRect{} : found->second;
    };
    EXPECT_EQ(run.Controls().count("Doc.SegmentForm"), 0u) << "made hidden";

    // The docked view controls slid out: the 3-D button's menu.
    ASSERT_TRUE(run.SlideOutAndClick("Doc.OpacityForm", DockEdge::Bottom, "Doc.OpacityForm.Button3D", 3))
        << run.LogText();
    ScreenRect item;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "3DMenu.Contouring", item); })) << run.LogText();
    run.Click(item.CentreX(), item.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.SegmentForm") == 1; })) << run.LogText();

    // Docked at the left edge with auto-hide: the form comes out at once and, the pointer resting
    // on its "Create", stays out.
    ScreenRect create;
    ASSERT_TRUE(run.SlideOutOnto("Doc.SegmentForm", DockEdge::Left, "Doc.SegmentForm.ButtonCreate", create))
        << run.LogText();
    RunTool({"xdotool", "click", "1"});
    ASSERT_TRUE(WaitUntil([&] { return SegmentRows(run) == 1; })) << run.LogText();
    run.Click(create.CentreX(), create.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return SegmentRows(run) == 2; })) << run.LogText();

    const std::vector<ScreenRect> names =
        ControlsEndingWith(run.ControlList(), "SegmentForm.SegmentList.SegmentInfo.TextName");
    ASSERT_EQ(names.size(), 2u);
    run.Click(names[0].CentreX(), names[0].CentreY());
    RunTool({"xdotool", "type", "--delay", "30", "Liver"});

    const ScreenRect remove = rect("Doc.SegmentForm.ButtonDelete");
    ASSERT_GT(remove.width, 0);
    run.Click(remove.CentreX(), remove.CentreY());
    EXPECT_TRUE(WaitUntil([&] { return SegmentRows(run) == 1; })) << run.LogText();

    run.ExpectCleanEndOnTerm();
}

} // namespace
