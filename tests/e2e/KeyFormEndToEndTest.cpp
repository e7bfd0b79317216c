// The orientation keys and the view controls as a new user meets them, after the test selection
// of area 1: the docked key form at the left edge and the view controls at the bottom slide out
// under the pointer; "Up" and "Down" step the atlas's slice; "2D" switches the axial view off
// and on; "QuadView" opens the alignment form, whose axial key answers the wheel and which
// Escape closes. With "--reg", a received scan imported beside the sample scan is registered by
// the alignment form's "Auto".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>

#include "OculentRun.h"

namespace {

constexpr const char* Selection = "1,0,1008,2,0";

// The sample's Larynx colour (120, 170, 210) at some opacity over a grey.
bool IsLarynxColour(uint32_t pixel) {
    const int red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF), blue = int(pixel & 0xFF);
    const int greenOverRed = green - red, blueOverGreen = blue - green;
    return greenOverRed >= 10 && blueOverGreen >= 8 && std::abs(greenOverRed * 40 - blueOverGreen * 50) <= 180;
}

// The window's pixels outside the given rectangles and the watermark's corner (0 there).
std::vector<uint32_t> Outside(std::vector<uint32_t> pixels, int32_t width, int32_t height,
                              const std::vector<ScreenRect>& masks) {
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            bool masked = y >= height - 45 && x < 220;
            for (const ScreenRect& mask : masks)
                masked = masked || mask.Holds(x, y);
            if (masked)
                pixels[size_t(y) * size_t(width) + size_t(x)] = 0;
        }
    return pixels;
}

std::vector<uint32_t> Inside(const std::vector<uint32_t>& pixels, int32_t width, const ScreenRect& rect) {
    std::vector<uint32_t> block;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            block.push_back(at < pixels.size() ? pixels[at] : 0);
        }
    return block;
}

// Where two grabs differ, for a failure's message.
std::string DifferenceBox(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t width) {
    if (a.size() != b.size() || width <= 0)
        return "sizes differ";
    int32_t left = width, top = 1 << 30, right = -1, bottom = -1;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        const int32_t x = int32_t(i % size_t(width)), y = int32_t(i / size_t(width));
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return right < 0 ? "none" : std::to_string(left) + "," + std::to_string(top) + " .. " + std::to_string(right) +
                                    "," + std::to_string(bottom);
}

size_t CountLarynx(const std::vector<uint32_t>& pixels) {
    return size_t(std::count_if(pixels.begin(), pixels.end(), IsLarynxColour));
}

class KeyFormEndToEnd : public ::testing::Test {
  protected:
    // The sample atlas, then the preparation, then the program with the test selection.
    void StartSelected(const std::vector<std::string>& extra = {}, const std::function<void()>& prepare = {}) {
        ASSERT_EQ(RunTool({AtlasgenProgram(), run_.Home()}), 0);
        if (prepare)
            prepare();
        if (HasFatalFailure())
            return;
        selection_ = std::make_unique<testing_support::ScopedEnvironment>("OCULENT_TEST_SELECTION", Selection);
        ASSERT_TRUE(run_.StartAndAccept(extra)) << run_.LogText();
        ASSERT_TRUE(run_.WaitForLog("Test selection applied")) << run_.LogText();
        window_ = std::to_string(run_.WindowId());
    }
    void MoveTo(int32_t x, int32_t y) const {
        RunTool({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
    }
    // Away from the atlas and every docked form.
    void LeavePointer() const { MoveTo(1000, 400); }
    ScreenRect Rect(const std::string& name) const {
        const auto controls = run_.Controls();
        const auto found = controls.find(name);
        return found == controls.end() ? ScreenRect{} : found->second;
    }
    // A docked form the pointer left has slid back behind its edge (3 units showing).
    bool WaitRetracted(const std::string& name, bool left) {
        return WaitUntil([&] {
            const ScreenRect now = Rect(name);
            return now.width > 0 && (left ? now.left + now.width <= 3 : now.top >= 768 - 3);
        });
    }
    void EndRun() {
        run_.ExpectCleanEndOnTerm();
    }

    OculentRun run_;
    std::unique_ptr<testing_support::ScopedEnvironment> selection_;
    std::string window_;
};

TEST_F(KeyFormEndToEnd, DockedKeysStepTheSliceSwitchTheAxialViewAndOpenTheAlignmentForm) {
    StartSelected();
    if (HasFatalFailure())
        return;
    // Both docked forms are placed at their edges.
    ScreenRect key, controls;
    ASSERT_TRUE(WaitUntil([&] {
        return FindControl(run_.Controls(), "Doc.KeyForm", key) &&
               FindControl(run_.Controls(), "Doc.OpacityForm", controls);
    })) << run_.LogText();
    EXPECT_LE(key.left, 0);
    EXPECT_GE(controls.top + controls.height, 768);

    // The view controls: "2D" takes the axial view (and the Larynx in it) away, and back.
    ScreenRect button2D;
    ASSERT_TRUE(run_.SlideOutOnto("Doc.OpacityForm", DockEdge::Bottom, "Doc.OpacityForm.Button2D", button2D))
        << run_.LogText();
    controls = Rect("Doc.OpacityForm");
    const ScreenRect keyExtended{0, key.top, key.width, key.height};
    int32_t width = 0, height = 0;
    const auto larynxOutside = [&] {
        return CountLarynx(Outside(run_.Pixels(width, height), width, height, {keyExtended, controls}));
    };
    ASSERT_TRUE(WaitUntil([&] { return larynxOutside() > 100; })) << "the Larynx is drawn in the axial view";
    run_.Click(button2D.CentreX(), button2D.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return larynxOutside() == 0; })) << "the axial view is off";
    run_.Click(button2D.CentreX(), button2D.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return larynxOutside() > 100; })) << "the axial view is on again";

    // The key form: Up changes the atlas frame (its slice), Down brings it back. Each look is taken
    // with the pointer away from every control, as a tool tip shows two seconds after the pointer
    // comes to rest on one. Left out: the key form, slid out for each click, and its tab; and the
    // info form docked at the right edge with its tab, which slides away in its own time.
    LeavePointer();
    ASSERT_TRUE(WaitRetracted("Doc.OpacityForm", false)) << "the view controls slide away once left";
    ScreenRect info;
    FindControl(run_.Controls(), "Doc.InfoForm", info);
    const std::vector<ScreenRect> masks{ScreenRect{0, key.top, key.width + 40, key.height}, controls,
                                        ScreenRect{1024 - info.width - 40, info.top, info.width + 40, info.height}};
    ASSERT_TRUE(run_.WaitUntilSettled()) << run_.LogText();
    const std::vector<uint32_t> before = Outside(run_.Pixels(width, height), width, height, masks);
    ASSERT_FALSE(before.empty());
    // A slid-out form stays out while the pointer is over one of its controls.
    ASSERT_TRUE(run_.SlideOutAndClick("Doc.KeyForm", DockEdge::Left, "Doc.KeyForm.UpSlice")) << run_.LogText();
    EXPECT_EQ(Rect("Doc.KeyForm").left, 0);
    LeavePointer();
    ASSERT_TRUE(WaitUntil([&] { return Outside(run_.Pixels(width, height), width, height, masks) != before; }))
        << run_.LogText();
    ASSERT_TRUE(run_.SlideOutAndClick("Doc.KeyForm", DockEdge::Left, "Doc.KeyForm.DownSlice")) << run_.LogText();
    LeavePointer();
    std::vector<uint32_t> after;
    EXPECT_TRUE(WaitUntil([&] {
        after = Outside(run_.Pixels(width, height), width, height, masks);
        return after == before;
    })) << "differs at " << DifferenceBox(before, after, width) << "; key form " << key.left << "," << key.top << " "
        << key.width << "x" << key.height;
    if (after != before) {
        KeepPicture("key-slice-before", before, width, height);
        KeepPicture("key-slice-after", after, width, height);
    }

    // "QuadView" opens the alignment form; the wheel over its axial key steps that key's slice.
    ASSERT_TRUE(run_.SlideOutAndClick("Doc.KeyForm", DockEdge::Left, "Doc.KeyForm.EnableAlignButton"))
        << run_.LogText();
    ScreenRect axial;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run_.Controls(), "Doc.KeyAlignForm.KeyAxial", axial); }))
        << run_.LogText();
    MoveTo(axial.CentreX(), axial.CentreY());
    ASSERT_TRUE(run_.WaitUntilSettled()) << run_.LogText();
    const std::vector<uint32_t> keyBefore = Inside(run_.Pixels(width, height), width, axial);
    RunTool({"xdotool", "click", "4"});
    EXPECT_TRUE(WaitUntil([&] { return Inside(run_.Pixels(width, height), width, axial) != keyBefore; }));

    // Escape closes it.
    RunTool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitUntil([&] { return run_.Controls().count("Doc.KeyAlignForm") == 0; })) << run_.LogText();
    EndRun();
}

TEST_F(KeyFormEndToEnd, AutoRegistersAReceivedScanWithReg) {
    const std::string fixtures = run_.Home() + "/Fixtures";
    ASSERT_EQ(RunTool({MakeDicomFixturesProgram(), "registration", fixtures}), 0);
    // Area 1's scan is the phantom's fixed series, so Auto registers the moved one onto it.
    StartSelected({"--reg"}, [&] {
        const auto fixed = FilesIn(fixtures + "/registration/fixed", true);
        ASSERT_FALSE(fixed.empty());
        const std::string scans = run_.Home() + "/Oculent/Scans";
        std::filesystem::create_directories(scans + "/Phantom");
        std::filesystem::create_directories(scans + "/1");
        for (const std::string& file : fixed)
            std::filesystem::copy_file(file, scans + "/Phantom/" + std::filesystem::path(file).filename().string());
        std::vector<std::string> dump;
        ASSERT_EQ(RunTool({"dcmdump", "+P", "SeriesInstanceUID", fixed.front()}, &dump), 0);
        ASSERT_FALSE(dump.empty());
        const size_t open = dump.front().find('['), close = dump.front().find(']');
        ASSERT_LT(open, close);
        testing_support::WriteFileBytes(scans + "/1/SeriesInstanceUID.xml",
                                        "<DicomSeries SeriesInstanceUID=\"" +
                                            dump.front().substr(open + 1, close - open - 1) + "\"/>\n");
    });
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitUntil([&] {
        return RunTool({"echoscu", "-to", "300", "127.0.0.1", std::to_string(run_.StoragePort())}) == 0;
    })) << run_.LogText();
    const auto moved = FilesIn(fixtures + "/registration/moved", true);
    ASSERT_FALSE(moved.empty());
    ASSERT_EQ(run_.PushToStorage(moved), 0);

    // The browser: View the received patient, then import its thumbnail's series.
    ScreenRect importToggle;
    ASSERT_TRUE(WaitUntil([&] {
        return FindControl(run_.Controls(), "Doc.SearchForm.PACSPreviewButton", importToggle);
    })) << run_.LogText();
    run_.Click(importToggle.CentreX(), importToggle.CentreY());
    const std::string rows = ".PACSPreviewForm.StorePatientSelectionForm.ListPatients.PatientSummary.ButtonView";
    std::vector<ScreenRect> views;
    ASSERT_TRUE(WaitUntil([&] { return (views = ControlsEndingWith(run_.ControlList(), rows)).size() == 1; }))
        << run_.LogText();
    run_.Click(views.front().CentreX(), views.front().CentreY());
    // Clicked as soon as a frame lists it: the thumbnail's buttons take clicks from the moment
    // they are made, on the page's load worker, before any update pass.
    ScreenRect import;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run_.Controls(), "SeriesPreview.ButtonImport", import); }))
        << run_.LogText();
    run_.Click(import.CentreX(), import.CentreY());
    ASSERT_TRUE(run_.WaitForLog("Volume added: ")) << run_.LogText();
    run_.Click(importToggle.CentreX(), importToggle.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return !FindControl(run_.Controls(), ".PACSPreviewForm", import); }));

    // The key form's align toggle opens the alignment form; Auto registers.
    ASSERT_TRUE(run_.SlideOutAndClick("Doc.KeyForm", DockEdge::Left, "Doc.KeyForm.EnableAlignButton"))
        << run_.LogText();
    ScreenRect autoButton;
    ASSERT_TRUE(WaitUntil([&] {
        return FindControl(run_.Controls(), "Doc.KeyAlignForm.ButtonAutoRegister", autoButton);
    })) << run_.LogText();
    run_.Click(autoButton.CentreX(), autoButton.CentreY());
    ASSERT_TRUE(run_.WaitForLog("Stopping Rigid registration")) << run_.LogText();

    const std::string log = run_.LogText();
    const size_t start = log.find("Starting Rigid registration");
    const size_t stop = log.find("Stopping Rigid registration");
    ASSERT_NE(start, std::string::npos);
    ASSERT_LT(start, stop);
    const std::string run = log.substr(start, stop - start);
    EXPECT_TRUE(std::regex_search(run, std::regex("\\n[^\\n]*[0-9]+\\t[-+0-9.eE]+"))) << "iteration lines";
    size_t levels = 0;
    for (size_t at = run.find("MultiResolution Level : "); at != std::string::npos;
         at = run.find("MultiResolution Level : ", at + 1))
        ++levels;
    EXPECT_EQ(levels, 3u) << run;
    EXPECT_EQ(log.find("Registration Failed"), std::string::npos);
    EXPECT_EQ(log.find("Volume has no voxels"), std::string::npos);
    EndRun();
}

} // namespace
