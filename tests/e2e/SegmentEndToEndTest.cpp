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
    ASSERT_EQ(RunTool({OCULENT_ATLASGEN, run.Home()}), 0);
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    ASSERT_TRUE(run.WaitForLog("Test selection applied")) << run.LogText();
    const std::string window = std::to_string(run.WindowId());
    const auto rect = [&](const std::string& name) {
        const auto controls = run.Controls();
        const auto found = controls.find(name);
        return found == controls.end() ? ScreenRect{} : found->second;
    };
    const auto moveTo = [&](int32_t x, int32_t y) {
        RunTool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    };
    EXPECT_EQ(run.Controls().count("Doc.SegmentForm"), 0u) << "made hidden";

    // The docked view controls slide out while the pointer rests on their strip.
    int32_t nudge = 0;
    ASSERT_TRUE(WaitUntil([&] {
        nudge = 1 - nudge;
        const ScreenRect now = rect("Doc.OpacityForm");
        moveTo(now.CentreX() + nudge, 766);
        return now.width > 0 && now.top + now.height == 768;
    })) << run.LogText();
    const ScreenRect button3D = rect("Doc.OpacityForm.Button3D");
    ASSERT_GT(button3D.width, 0);
    moveTo(button3D.CentreX(), button3D.CentreY());
    RunTool({"xdotool", "click", "3"});
    ScreenRect item;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "3DMenu.Contouring", item); })) << run.LogText();
    run.Click(item.CentreX(), item.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.SegmentForm") == 1; })) << run.LogText();

    // Docked at the left edge with auto-hide: the form comes out at once and starts to retract
    // a second later unless the pointer rests on one of its controls by then (its own bare
    // background does not count); a retraction once begun runs to its end, and the pointer on
    // its strip brings it back. So the pointer goes to the strip while the form is not out and
    // onto its list once it is; it counts as out after three more looks at the edge with the
    // pointer on the list (a slide moves it within that time).
    int32_t looksAtTheEdge = 0;
    ASSERT_TRUE(WaitUntil([&] {
        nudge = 1 - nudge;
        const ScreenRect now = rect("Doc.SegmentForm");
        const ScreenRect list = rect("Doc.SegmentForm.SegmentList");
        if (now.width > 0 && now.left == 0 && list.width > 0) {
            moveTo(list.CentreX() + nudge, list.CentreY());
            ++looksAtTheEdge;
        } else {
            moveTo(1 + nudge, now.top + 20);
            looksAtTheEdge = 0;
        }
        return looksAtTheEdge == 4;
    })) << run.LogText();
    const ScreenRect create = rect("Doc.SegmentForm.ButtonCreate");
    ASSERT_GT(create.width, 0);
    run.Click(create.CentreX(), create.CentreY());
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
