// The volume tools as a new user meets them after the test selection of area 1 with its sample
// scan: Ctrl+F8 shows the volume visualisation form, whose "Volume" and "Clip" bring up the
// clip-plane form, whose first plane clips its preview; the histogram's orange threshold marker
// dragged rewrites the scan's alignment file, and its menu's edit mode adds a point with a click;
// the view controls' 3-D menu opens the lighting form, whose ambience slider relights the 3-D
// view; Ctrl+F8 again hides both volume forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>

#include "OculentRun.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

constexpr const char* Selection = "1,0,1008,2,0";

// The rectangle's pixels of the run's window now (empty when it cannot be read).
std::vector<uint32_t> Inside(const OculentRun& run, const ScreenRect& rect) {
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = run.Pixels(width, height);
    if (pixels.empty())
        return {};
    std::vector<uint32_t> block;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            block.push_back(at < pixels.size() ? pixels[at] : 0);
        }
    return block;
}

// Every "ScanThreshold" value of the alignment files below the folder, by file.
std::map<std::string, std::string> ScanThresholds(const std::string& folder) {
    std::map<std::string, std::string> values;
    const std::regex name("Alignment\\..*\\.xml");
    const std::regex threshold("<ScanThreshold Value=\"([^\"]*)\"");
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file() || !std::regex_match(it->path().filename().string(), name))
            continue;
        const std::string text = testing_support::ReadFileBytes(it->path().string());
        std::smatch match;
        if (std::regex_search(text, match, threshold))
            values[it->path().string()] = match[1];
    }
    return values;
}

bool IsOrange(uint32_t pixel) {
    const int red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF), blue = int(pixel & 0xFF);
    return red >= 200 && green >= 80 && green <= 180 && blue <= 60;
}

class VolumeToolsEndToEnd : public ::testing::Test {
  protected:
    void StartSelected() {
        ASSERT_EQ(RunTool({AtlasgenProgram(), run_.Home()}), 0);
        selection_ = std::make_unique<testing_support::ScopedEnvironment>("OCULENT_TEST_SELECTION", Selection);
        ASSERT_TRUE(run_.StartAndAccept()) << run_.LogText();
        ASSERT_TRUE(run_.WaitForLog("Test selection applied")) << run_.LogText();
        window_ = std::to_string(run_.WindowId());
    }
    void MoveTo(int32_t x, int32_t y) const {
        RunTool({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
    }
    ScreenRect Rect(const std::string& name) const {
        const auto controls = run_.Controls();
        const auto found = controls.find(name);
        return found == controls.end() ? ScreenRect{} : found->second;
    }
    bool Shown(const std::string& suffix) const { return run_.Shown(suffix); }
    ScreenRect WaitShown(const std::string& suffix) const {
        ScreenRect rect;
        WaitUntil([&] { return FindControl(run_.Controls(), suffix, rect) && rect.width > 0; });
        return rect;
    }
    // Ctrl+F8 held until the form's state has flipped. The program judges hot keys on the key
    // state at the press, which a quick press and release in one batch never shows, and every
    // auto-repeated press flips the form again: so F8 repeats not while held.
    bool CtrlF8(bool shown) const {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return false;
        XKeyboardControl control{};
        control.key = XKeysymToKeycode(display, XK_F8);
        control.auto_repeat_mode = AutoRepeatModeOff;
        XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, &control);
        XSync(display, False);
        RunTool({"xdotool", "windowfocus", "--sync", window_});
        RunTool({"xdotool", "keydown", "ctrl", "keydown", "F8"});
        const bool flipped = WaitUntil([&] { return Shown("Doc.WindowForm") == shown; });
        RunTool({"xdotool", "keyup", "F8", "keyup", "ctrl"});
        control.auto_repeat_mode = AutoRepeatModeDefault;
        XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, &control);
        XCloseDisplay(display);
        return flipped;
    }
    // The rectangle's pixels once the program has settled (nothing is still moving or loading).
    std::vector<uint32_t> Settled(const ScreenRect& rect) const {
        EXPECT_TRUE(run_.WaitUntilSettled()) << run_.LogText();
        return Inside(run_, rect);
    }
    // A click on a row of the open menu, found by its text; the menu closes.
    bool ClickMenuRow(const std::string& menu, const std::string& row) const {
        ScreenRect rect;
        if (!WaitUntil([&] { return FindControl(run_.Controls(), menu + "." + row, rect) && rect.height > 0; }))
            return false;
        run_.Click(rect.CentreX(), rect.CentreY());
        return WaitUntil([&] { return !Shown(menu); });
    }
    void EndRun() { run_.ExpectCleanEndOnTerm(); }

    OculentRun run_;
    std::unique_ptr<testing_support::ScopedEnvironment> selection_;
    std::string window_;
};

TEST_F(VolumeToolsEndToEnd, WindowClipAndLightingFormsOpenFromKeysAndMenusAndActOnTheScan) {
    StartSelected();
    if (HasFatalFailure())
        return;
    // The docked key form and view controls slide away once the pointer is elsewhere.
    MoveTo(1000, 400);
    ASSERT_TRUE(WaitUntil([&] {
        const ScreenRect key = Rect("Doc.KeyForm"), controls = Rect("Doc.OpacityForm");
        return key.width > 0 && key.left + key.width <= 3 && controls.width > 0 && controls.top >= 768 - 3;
    })) << run_.LogText();
    // Ctrl+F8 shows the visualisation form.
    ASSERT_TRUE(CtrlF8(true)) << run_.LogText();

    // "Volume" on, then "Clip" shows the clip-plane form; the first plane's box clips the preview.
    const ScreenRect volume = WaitShown("Doc.WindowForm.VolumeRender");
    ASSERT_GT(volume.width, 0);
    run_.Click(volume.CentreX(), volume.CentreY());
    const ScreenRect clip = WaitShown("Doc.WindowForm.ClipPlaneToggle");
    ASSERT_GT(clip.width, 0);
    run_.Click(clip.CentreX(), clip.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return Shown("Doc.ClipPlaneForm"); })) << run_.LogText();
    const ScreenRect preview = WaitShown("Doc.ClipPlaneForm.ClipPreview");
    ASSERT_GT(preview.width, 0);
    std::vector<ScreenRect> boxes;
    ASSERT_TRUE(WaitUntil([&] {
        return (boxes = ControlsEndingWith(run_.ControlList(), ".Setting.Enabled")).size() == 6;
    })) << run_.LogText();
    // The map lists the rows bottom first.
    const ScreenRect first = *std::min_element(boxes.begin(), boxes.end(),
                                               [](const ScreenRect& a, const ScreenRect& b) { return a.top < b.top; });
    // Settled both times with the pointer resting on the box (its tool tip shown alike), the
    // pictures differ only by the clipping.
    MoveTo(first.CentreX(), first.CentreY());
    const auto unclipped = Settled(preview);
    run_.Click(first.CentreX(), first.CentreY());
    EXPECT_NE(Settled(preview), unclipped) << "the first plane clips the preview";

    // The threshold marker dragged to a quarter of the histogram's width.
    const ScreenRect histogram = WaitShown("Doc.WindowForm.HistogramView");
    ASSERT_GT(histogram.width, 40);
    // A new scan's threshold is 0: its marker lies under the left border, with the minimum's,
    // which the threshold wins a tie against.
    const int32_t markerX = histogram.left + 1;
    const int32_t targetX = histogram.left + histogram.width / 4;
    const double target = double(targetX - histogram.left) / double(histogram.width);
    const auto orangeAt = [&](int32_t x) {
        int32_t width = 0, height = 0;
        const auto pixels = run_.Pixels(width, height);
        const size_t at = size_t(histogram.CentreY()) * size_t(width) + size_t(x);
        return at < pixels.size() && IsOrange(pixels[at]);
    };
    MoveTo(markerX, histogram.CentreY());
    run_.Drag({{markerX, histogram.CentreY()},
               {(markerX + targetX) / 2, histogram.CentreY()},
               {targetX, histogram.CentreY()}});
    EXPECT_TRUE(WaitUntil([&] { return orangeAt(targetX) || orangeAt(targetX - 1) || orangeAt(targetX + 1); }))
        << "the orange threshold marker is drawn where it was dropped";
    std::map<std::string, std::string> after;
    ASSERT_TRUE(WaitUntil([&] {
        after = ScanThresholds(run_.Home());
        for (const auto& [file, value] : after)
            if (std::abs(std::stod(value) - target) <= 3.0 / histogram.width)
                return true;
        return false;
    })) << "an alignment file holds the new threshold "
        << target << "; " << after.size() << " files";

    // The histogram's menu: "Edit Transfer Function", then a click draws a point's square.
    // Away from the threshold's new place, where a click would grab it again.
    const int32_t pointX = histogram.left + int32_t(histogram.width * (target < 0.5 ? 0.6 : 0.4));
    const int32_t pointY = histogram.top + histogram.height / 5;
    MoveTo(pointX, pointY);
    RunTool({"xdotool", "click", "3"});
    ASSERT_TRUE(ClickMenuRow("DisabledContextMenu", "EditTransferFunction")) << run_.LogText();
    ASSERT_TRUE(WaitUntil([&] { return !Shown("DisabledContextMenu"); }));
    const ScreenRect square{pointX - 6, pointY - 6, 13, 13};
    MoveTo(pointX, pointY);
    const auto noPoint = Settled(square);
    RunTool({"xdotool", "click", "1"});
    // The new point (its square, and the ramp through it) changes the settled pixels there.
    EXPECT_NE(Settled(square), noPoint) << "a point is drawn at the click";

    // The view controls slid out: "3D" on, its menu's "Lighting Configuration" shows the lighting form.
    ASSERT_TRUE(run_.SlideOutAndClick("Doc.OpacityForm", DockEdge::Bottom, "Doc.OpacityForm.Button3D"))
        << "the view controls slide out\n"
        << run_.LogText();
    RunTool({"xdotool", "click", "3"});
    ASSERT_TRUE(ClickMenuRow("3DMenu", "LightingConfiguration")) << run_.LogText();
    ASSERT_TRUE(WaitUntil([&] { return Shown("Doc.LightingForm"); })) << run_.LogText();

    // The ambience slider at its right end relights the 3-D view (all but the forms, the
    // docked edges and the watermark's corner).
    const ScreenRect ambience = WaitShown("Doc.LightingForm.SliderAmbience");
    const ScreenRect label = WaitShown("Doc.LightingForm.LabelAmbience");
    ASSERT_GT(ambience.width, 0);
    ASSERT_GT(label.width, 0);
    MoveTo(label.CentreX(), label.CentreY());
    ASSERT_TRUE(WaitUntil([&] {
        const ScreenRect now = Rect("Doc.OpacityForm");
        return now.width > 0 && now.top >= 768 - 3;
    })) << "the view controls slide back once left";
    std::vector<ScreenRect> masks{{0, 0, 220, 768}, {0, 723, 1024, 45}, Rect("Doc.SearchForm")};
    for (const char* form : {"Doc.WindowForm", "Doc.ClipPlaneForm", "Doc.LightingForm"})
        masks.push_back(Rect(form));
    int32_t width = 0, height = 0;
    const auto view = [&] {
        auto pixels = run_.Pixels(width, height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (std::any_of(masks.begin(), masks.end(), [&](const ScreenRect& mask) { return mask.Holds(x, y); }))
                    pixels[size_t(y) * size_t(width) + size_t(x)] = 0;
        return pixels;
    };
    std::vector<uint32_t> dim;
    ASSERT_TRUE(WaitUntil([&] {
        const auto first = view();
        dim = view();
        return !dim.empty() && first == dim;
    }));
    run_.Drag({{ambience.CentreX(), ambience.CentreY()}, {ambience.left + ambience.width + 20, ambience.CentreY()}});
    MoveTo(label.CentreX(), label.CentreY());
    EXPECT_TRUE(WaitUntil([&] { return view() != dim; })) << "the 3-D view is relit";

    // Ctrl+F8 again hides both volume forms.
    ASSERT_TRUE(Shown("Doc.ClipPlaneForm"));
    ASSERT_TRUE(CtrlF8(false)) << run_.LogText();
    EXPECT_TRUE(WaitUntil([&] { return !Shown("Doc.WindowForm") && !Shown("Doc.ClipPlaneForm"); })) << run_.LogText();
    EndRun();
}

} // namespace
