// The drill and the displacement as a new user meets them: each opened from the docked view
// controls with a real click; the drill's two points picked on and across the larynx in the
// axial view and its report shown; the displacement switched on, its centre picked on the
// larynx, the view stepped down past the larynx's lowest slice to the thyroid gland's model and
// both sliders dragged to their right ends, which moves the model's cut around the click; then SIGTERM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AtlasPixels.h"
#include "OculentRun.h"

namespace {

class DrillEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RunTool({AtlasgenProgram(), run_.Home()}), 0);
        ASSERT_TRUE(run_.StartAndAccept()) << run_.LogText();
        ASSERT_TRUE(run_.WaitForLog("Test selection applied")) << run_.LogText();
        window_ = std::to_string(run_.WindowId());
    }

    ScreenRect Rect(const std::string& name) const {
        const auto controls = run_.Controls();
        const auto found = controls.find(name);
        return found == controls.end() ? ScreenRect{} : found->second;
    }
    void MoveAway() const { RunTool({"xdotool", "mousemove", "--window", window_, "5", "700"}); }
    // The larynx's centre on the screen once it is drawn.
    ScreenRect Larynx() {
        MoveAway();
        int32_t width = 0, height = 0;
        std::vector<uint32_t> shown;
        EXPECT_TRUE(WaitForLarynxFormsAway(run_, shown, width, height))
            << "the Larynx is drawn in its colour, the docked forms slid away";
        return LarynxCentre(shown, width);
    }
    // A click on one of the docked view controls' buttons, slid out, shows the tool window.
    void OpenTool(const std::string& button, const std::string& form) {
        ASSERT_TRUE(run_.SlideOutAndClick("Doc.OpacityForm", DockEdge::Bottom, "Doc.OpacityForm." + button))
            << button << "\n"
            << run_.LogText();
        ASSERT_TRUE(WaitUntil([&] { return run_.Controls().count(form) == 1; })) << run_.LogText();
    }
    // Where the runs click and look: 70 around the larynx and 40 to its right.
    static bool Overlaps(const ScreenRect& form, const ScreenRect& point) {
        return form.left < point.left + 110 && point.left - 70 < form.left + form.width && form.top < point.top + 70 &&
               point.top - 70 < form.top + form.height;
    }
    // When the form covers that area, drags it by its title band to the top left or, when the
    // point lies there, to the right; then a plain move ends the form's drag.
    void MoveClearOf(const std::string& form, const ScreenRect& point) {
        const ScreenRect at = Rect(form);
        ASSERT_GT(at.width, 0) << form;
        if (!Overlaps(at, point))
            return;
        const int32_t left = point.left < at.width + 100 ? 1024 - at.width - 10 : 10;
        const int32_t grabX = at.left + 40, grabY = at.top + 8;
        run_.Drag({{grabX, grabY}, {grabX + (left - at.left) / 2, grabY + (40 - at.top) / 2}, {left + 40, 48}});
        ASSERT_TRUE(WaitUntil([&] {
            const ScreenRect now = Rect(form);
            return now.width > 0 && !Overlaps(now, point);
        })) << run_.LogText();
        MoveAway();
    }
    void Click(const std::string& name) { ASSERT_TRUE(run_.ClickControl(name)) << name << "\n" << run_.LogText(); }
    // The slider's thumb dragged to its right end. The release stays on the slider: a drag that
    // ends over a button clicks it, and the docked controls may still lie beside the form.
    void DragToRightEnd(const std::string& name) {
        const ScreenRect slider = Rect(name);
        ASSERT_GT(slider.width, 0) << name;
        const int32_t y = slider.CentreY();
        run_.Drag({{slider.left + 3, y}, {slider.CentreX(), y}, {slider.left + slider.width - 1, y}});
    }
    void EndsWithStatusZero() { run_.ExpectCleanEndOnTerm(); }

    testing_support::ScopedEnvironment selection_{"OCULENT_TEST_SELECTION", "1,0,1008,2,0"};
    OculentRun run_;
    std::string window_;
};

TEST_F(DrillEndToEnd, AProbePickedOnAndAcrossTheLarynxIsReported) {
    const ScreenRect larynx = Larynx();
    ASSERT_GT(larynx.left, 0);
    OpenTool("ButtonDrill", "Doc.DrillForm");
    MoveClearOf("Doc.DrillForm", larynx);

    // The window takes the clicks in their order: the toggle arms the pick before the first
    // click in the axial view, which arms the destination's for the second.
    Click("Doc.DrillForm.OriginButton");
    run_.Click(larynx.left, larynx.top);
    run_.Click(larynx.left + 40, larynx.top);
    Click("Doc.DrillForm.DrillButton");
    EXPECT_TRUE(WaitUntil([&] { return run_.Controls().count("Doc.DiagnosticForm") == 1; })) << run_.LogText();
    EndsWithStatusZero();
}

TEST_F(DrillEndToEnd, TheDisplacementMovesTheAtlasAroundThePickedCentre) {
    const ScreenRect larynx = Larynx();
    ASSERT_GT(larynx.left, 0);
    OpenTool("ButtonDeform", "Doc.DisplacementForm");
    MoveClearOf("Doc.DisplacementForm", larynx);
    Click("Doc.DisplacementForm.EnableDisplacement");
    Click("Doc.DisplacementForm.ButtonSelect");
    run_.Click(larynx.left, larynx.top);
    // A hover over the empty axial view above the head takes the hover's highlight away.
    const auto hoverEmpty = [&] {
        RunTool({"xdotool", "mousemove", "--window", window_, std::to_string(larynx.left),
                 std::to_string(larynx.top - 120)});
    };
    hoverEmpty();
    // The axial view shows the models' cut through the slab about the slice's outlines: from the
    // larynx's top slice the selection shows, six slices down (one below the larynx's lowest), the
    // thyroid gland's model lies on both sides of the centre. Only models are displaced.
    for (int step = 0; step < 6; ++step)
        RunTool({"xdotool", "key", "--window", window_, "Down"});

    // The area around the click, before and after the sliders reach their right ends.
    const auto around = [&] {
        int32_t width = 0, height = 0;
        const std::vector<uint32_t> pixels = run_.Pixels(width, height);
        std::vector<uint32_t> part;
        for (int32_t y = larynx.top - 60; y < larynx.top + 60; ++y)
            for (int32_t x = larynx.left - 60; x < larynx.left + 60; ++x)
                part.push_back(
                    x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * size_t(width) + size_t(x)] : 0u);
        return part;
    };
    // The hover's red outline gone and two frames alike: the picture the sliders start from.
    const auto outlined = [](const std::vector<uint32_t>& part) {
        for (const uint32_t pixel : part)
            if (int(pixel >> 16 & 0xFF) > 2 * int(pixel >> 8 & 0xFF) + 40)
                return true;
        return false;
    };
    std::vector<uint32_t> before;
    ASSERT_TRUE(WaitUntil([&] {
        const auto first = around();
        before = around();
        return !before.empty() && before == first && !outlined(before);
    }));
    DragToRightEnd("Doc.DisplacementForm.Amplitude");
    DragToRightEnd("Doc.DisplacementForm.Infiltration");
    hoverEmpty();
    size_t changed = 0;
    EXPECT_TRUE(WaitUntil([&] {
        const auto now = around();
        changed = 0;
        for (size_t i = 0; i < now.size() && i < before.size(); ++i)
            changed += now[i] != before[i] ? 1 : 0;
        return changed > 200;
    })) << changed
        << " pixels changed around the centre\n"
        << run_.LogText();
    EndsWithStatusZero();
}

} // namespace
