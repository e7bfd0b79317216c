// The capture overlay and the screenshot series end to end: the scripted test card as the
// program's card library, its frames in the overlay after a real click on the tool bar's
// "CaptureButton", the card closed and freed at SIGTERM; the default V4L2 library without a
// device; a 3-D series into a typed folder by real clicks.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>

// After <cstdio>: the header needs size_t and FILE.
#include <jpeglib.h>

#include "OculentRun.h"

namespace {

// Right of the body-area selection form and below the tool bar; 160 wide, the frame's 240 high,
// so the rows (green) map one to one.
constexpr int32_t OverlayLeft = 860;
constexpr int32_t OverlayTop = 110;
constexpr int32_t OverlayWidth = 160;

bool JpegSize(const std::string& path, int& width, int& height) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    const bool read = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    width = static_cast<int>(info.image_width);
    height = static_cast<int>(info.image_height);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return read;
}

// Overlay pixels no control covers whose green is the frame's row (within 2), and all checked.
std::pair<int, int> PatternPixels(const OculentRun& run, const std::vector<uint32_t>& pixels, int32_t width) {
    const auto controls = run.Controls();
    int matching = 0, checked = 0;
    for (int32_t y = 0; y < 240; y += 7)
        for (int32_t x = 0; x < OverlayWidth; x += 7) {
            const int32_t wx = OverlayLeft + x, wy = OverlayTop + y;
            bool covered = false;
            // The root ("Doc") spans the window; the controls on it cover the overlay.
            for (const auto& [name, rect] : controls)
                covered = covered || (name.find('.') != std::string::npos && rect.Holds(wx, wy));
            if (covered)
                continue;
            ++checked;
            const int green = static_cast<int>((pixels[static_cast<size_t>(wy) * width + wx] >> 8) & 0xFF);
            matching += std::abs(green - y) <= 2;
        }
    return {matching, checked};
}

} // namespace

TEST(CaptureEndToEnd, TheTestCardsFramesShowInTheOverlayAndTheCardIsFreedAtExit) {
    testing_support::TempFolder card;
    testing_support::WriteFileBytes(card / "script.json",
                                    R"({"inputs": [{"type": 1, "width": 320, "height": 240}],
                                        "limits": {"width": 320, "height": 240}, "rate": 30})");
    testing_support::ScopedEnvironment library("OCULENT_CAPTURE_LIBRARY", TestCaptureLibrary());
    testing_support::ScopedEnvironment script("TEST_CAPTURE_SCRIPT", (card / "script.json").c_str());
    testing_support::ScopedEnvironment report("TEST_CAPTURE_REPORT", (card / "report.json").c_str());
    OculentRun run;
    testing_support::WriteFileBytes(run.Home() + "/OverlaySettings.xml",
                                    "<?xml version=\"1.0\" ?>\n<Settings Left=\"" + std::to_string(OverlayLeft) +
                                        "\" Top=\"" + std::to_string(OverlayTop) + "\" OutputWidth=\"" +
                                        std::to_string(OverlayWidth) +
                                        "\" OutputHeight=\"240\" InputWidth=\"320\" "
                                        "InputHeight=\"240\" />\n");
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    const std::string log = run.LogText();
    EXPECT_NE(log.find("Testing CaptureRGB"), std::string::npos);
    EXPECT_NE(log.find("Using RGB-Pro"), std::string::npos) << log;

    // The run's program folder holds no atlas: the start's message about the hierarchy list is
    // answered first, since a shown message takes every click.
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.MessageBox.Button_OK") > 0; })) << run.LogText();
    const ScreenRect ok = run.Controls().at("Doc.MessageBox.Button_OK");
    run.Click(ok.CentreX(), ok.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.MessageBox") == 0; })) << run.LogText();

    ScreenRect button;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "CaptureButton", button); })) << run.LogText();
    run.Click(button.CentreX(), button.CentreY());
    int32_t width = 0, height = 0;
    std::pair<int, int> seen{0, 0};
    EXPECT_TRUE(WaitUntil([&] {
        const auto pixels = run.Pixels(width, height);
        if (pixels.empty())
            return false;
        seen = PatternPixels(run, pixels, width);
        return seen.second > 50 && seen.first == seen.second;
    })) << seen.first
        << " of " << seen.second << " overlay pixels carry the frame's rows";

    run.ExpectCleanEndOnTerm();
    const nlohmann::json counters = nlohmann::json::parse(testing_support::ReadFileBytes(card / "report.json"));
    EXPECT_EQ(counters["openInputs"], 0) << counters.dump();
    EXPECT_TRUE(counters["freed"].get<bool>());
    EXPECT_GT(counters["framesDelivered"].get<int64_t>(), 0);
}

TEST(CaptureEndToEnd, TheV4l2LibraryWithoutADeviceFindsNoCaptureDevice) {
    if (std::filesystem::exists("/dev/video0"))
        GTEST_SKIP() << "this machine has a video device";
    testing_support::ScopedEnvironment library("OCULENT_CAPTURE_LIBRARY", nullptr);
    OculentRun run;
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    const std::string log = run.LogText();
    EXPECT_NE(log.find("Capture RGB, No Valid Inputs"), std::string::npos) << log;
    EXPECT_NE(log.find("Start Capture failed, after proper initialization"), std::string::npos);
    EXPECT_NE(log.find("No Capture Devices found"), std::string::npos);
    run.ExpectCleanEndOnTerm();
}

TEST(CaptureEndToEnd, ARotationSeriesByRealClicksWritesSixtyShotsOfTheWindow) {
    OculentRun run;
    ASSERT_EQ(RunTool({AtlasgenProgram(), run.Home()}), 0);
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    testing_support::ScopedEnvironment show("OCULENT_SHOW_FORMS", "ScreenShotForm");
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    ASSERT_TRUE(run.WaitForLog("Test selection applied")) << run.LogText();
    ScreenRect text, toggle3D, series;
    ASSERT_TRUE(WaitUntil([&] {
        const auto controls = run.Controls();
        return FindControl(controls, "ScreenShotForm.TextFilename", text) &&
               FindControl(controls, "ScreenShotForm.Toggle3D", toggle3D) &&
               FindControl(controls, "ScreenShotForm.ButtonSeries", series);
    })) << run.LogText();
    const std::string folder = run.Home() + "/shots";
    std::filesystem::create_directories(folder);
    const std::string window = std::to_string(run.WindowId());
    RunTool({"xdotool", "windowfocus", "--sync", window});
    run.Click(text.CentreX(), text.CentreY());
    RunTool({"xdotool", "key", "End"});
    RunTool({"xdotool", "key", "--repeat", "300", "--delay", "5", "BackSpace"});
    RunTool({"xdotool", "type", "--delay", "30", folder});
    run.Click(toggle3D.CentreX(), toggle3D.CentreY());
    run.Click(series.CentreX(), series.CentreY());
    // A shot is written under a ".part" name and renamed when whole: only whole ones count.
    const auto wholeShots = [&] {
        std::vector<std::string> found;
        for (const std::string& path : FilesIn(folder))
            if (!path.ends_with(".part"))
                found.push_back(path);
        return found;
    };
    std::vector<std::string> shots;
    ASSERT_TRUE(WaitUntil([&] {
        shots = wholeShots();
        return shots.size() >= 60;
    })) << shots.size()
        << "\n"
        << run.LogText();
    run.ExpectCleanEndOnTerm();
    EXPECT_EQ(FilesIn(folder), wholeShots()) << "no shot is left half written";
    shots = wholeShots();
    ASSERT_EQ(shots.size(), 60u);
    for (const std::string& shot : shots) {
        int width = 0, height = 0;
        ASSERT_TRUE(JpegSize(shot, width, height)) << shot;
        EXPECT_EQ(width, 1024) << shot;
        EXPECT_EQ(height, 768) << shot;
    }
}
