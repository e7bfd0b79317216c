// The segment list as a new user meets it: "Contouring" from the 3-D menu of the view controls
// shows the segment form, "Create" twice gives two rows, a typed name and "Delete" leave one,
// and SIGTERM ends the program cleanly. With "On/Off" on, a right-button drag around a circle on
// the slice view fills the circle in the new segment's colour.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "AtlasPixels.h"
#include "OculentRun.h"

namespace {

size_t SegmentRows(const OculentRun& run) {
    return ControlsEndingWith(run.ControlList(), "SegmentForm.SegmentList.SegmentInfo").size();
}

ScreenRect RectOf(const OculentRun& run, const std::string& name) {
    const auto controls = run.Controls();
    const auto found = controls.find(name);
    return found == controls.end() ? ScreenRect{} : found->second;
}

// Starts the run (on the sample selection the caller set) and opens the segment form through the
// view controls' 3-D menu; false when a step never came.
bool OpenSegmentForm(OculentRun& run) {
    if (RunTool({AtlasgenProgram(), run.Home()}) != 0)
        return false;
    if (!run.StartAndAccept() || !run.WaitForLog("Test selection applied"))
        return false;
    EXPECT_EQ(run.Controls().count("Doc.SegmentForm"), 0u) << "made hidden";
    // The docked view controls slid out: the 3-D button's menu.
    if (!run.SlideOutAndClick("Doc.OpacityForm", DockEdge::Bottom, "Doc.OpacityForm.Button3D", 3))
        return false;
    ScreenRect item;
    if (!WaitUntil([&] { return FindControl(run.Controls(), "3DMenu.Contouring", item); }))
        return false;
    run.Click(item.CentreX(), item.CentreY());
    return WaitUntil([&] { return run.Controls().count("Doc.SegmentForm") == 1; });
}

TEST(SegmentEndToEnd, ContouringShowsTheFormWhereCreateTwiceANameAndDeleteLeaveOneRow) {
    OculentRun run;
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    ASSERT_TRUE(OpenSegmentForm(run)) << run.LogText();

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

    const ScreenRect remove = RectOf(run, "Doc.SegmentForm.ButtonDelete");
    ASSERT_GT(remove.width, 0);
    run.Click(remove.CentreX(), remove.CentreY());
    EXPECT_TRUE(WaitUntil([&] { return SegmentRows(run) == 1; })) << run.LogText();

    run.ExpectCleanEndOnTerm();
}

TEST(SegmentEndToEnd, ARightDragAroundACircleWithContouringOnFillsItInTheNewSegmentsColour) {
    OculentRun run;
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    ASSERT_TRUE(OpenSegmentForm(run)) << run.LogText();

    // "Create" makes the segment and selects it; "On/Off" turns contouring on.
    ScreenRect create;
    ASSERT_TRUE(run.SlideOutOnto("Doc.SegmentForm", DockEdge::Left, "Doc.SegmentForm.ButtonCreate", create))
        << run.LogText();
    RunTool({"xdotool", "click", "1"});
    ASSERT_TRUE(WaitUntil([&] { return SegmentRows(run) == 1; })) << run.LogText();
    const ScreenRect active = RectOf(run, "Doc.SegmentForm.ButtonActive");
    ASSERT_GT(active.width, 0);
    run.Click(active.CentreX(), active.CentreY());

    // The row's swatch shows the segment's (random) colour.
    ScreenRect swatch;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "SegmentInfo.ColorPreview", swatch); }));
    int32_t width = 0, height = 0;
    uint32_t colour = 0;
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<uint32_t> frame = run.Pixels(width, height);
        if (frame.empty() || swatch.CentreX() >= width || swatch.CentreY() >= height)
            return false;
        colour = frame[size_t(swatch.CentreY()) * size_t(width) + size_t(swatch.CentreX())];
        return colour != 0;
    }));

    // The pointer off every docked form: they slide away. The view controls, still out from the
    // menu's click, reach 276 px up from the bottom edge; a pointer parked over them would keep
    // them out. A circle about the Larynx, inside the body area.
    RunTool({"xdotool", "mousemove", "--window", std::to_string(run.WindowId()), std::to_string(width / 2),
             std::to_string(height / 4)});
    std::vector<uint32_t> before;
    ASSERT_TRUE(WaitUntil([&] {
        before = run.Pixels(width, height);
        const ScreenRect form = RectOf(run, "Doc.SegmentForm");
        return DockedFormsAway(run.Controls(), height) && form.left + form.width <= 3 &&
               CountLarynxPixels(before) > 100;
    })) << "the forms slid away";
    const ScreenRect larynx = LarynxCentre(before, width);
    const int32_t cx = larynx.left, cy = larynx.top, radius = 40;
    const auto isColour = [&](uint32_t pixel) {
        for (int shift : {0, 8, 16})
            if (std::abs(int(pixel >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 3)
                return false;
        return true;
    };
    // Pixels of the colour inside the circle (shrunk by 3) and well outside it (grown by 8).
    const auto count = [&](const std::vector<uint32_t>& frame, bool inside) {
        size_t n = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                if ((inside ? d < radius - 3 : d > radius + 8) &&
                    isColour(frame[size_t(y) * size_t(width) + size_t(x)]))
                    ++n;
            }
        return n;
    };
    const size_t outsideBefore = count(before, false);
    EXPECT_EQ(count(before, true), 0u);

    std::vector<std::pair<int32_t, int32_t>> points;
    for (int i = 0; i <= 36; ++i) {
        const double a = 2.0 * M_PI * i / 36;
        points.emplace_back(cx + int32_t(std::lround(radius * std::cos(a))),
                            cy + int32_t(std::lround(radius * std::sin(a))));
    }
    run.Drag(points, 3);

    const double inner = M_PI * (radius - 3) * (radius - 3);
    std::vector<uint32_t> after;
    EXPECT_TRUE(WaitUntil([&] {
        after = run.Pixels(width, height);
        return double(count(after, true)) > 0.9 * inner;
    })) << run.LogText();
    EXPECT_LE(count(after, false), outsideBefore + 10) << "nothing of it outside the stroke";
    KeepPicture("segment_contour", after, width, height);

    run.ExpectCleanEndOnTerm();
}

} // namespace
