// The shell's general forms as a new user meets them: "Status" shows the connection window;
// the Home button's menu opens "Window Settings", where typed sizes and "Apply" resize the
// real window and "Save" writes config.cfg; the Overlay button's menu opens the capture form and
// the overlay import, whose "Open" shows a chosen picture at the window's centre; the opacity
// form's draw tools save locally and its 3-D menu row shows the 3-D view; SIGTERM then ends the
// program cleanly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "OculentRun.h"

namespace {

// "xdotool getwindowgeometry"'s "Geometry: WxH".
std::string WindowGeometry(unsigned long window) {
    std::vector<std::string> lines;
    RunTool({"xdotool", "getwindowgeometry", std::to_string(window)}, &lines);
    std::string output;
    for (const std::string& line : lines)
        output += line + "\n";
    const size_t at = output.find("Geometry: ");
    if (at == std::string::npos)
        return {};
    std::istringstream rest(output.substr(at + 10));
    std::string size;
    rest >> size;
    return size;
}

void RightClick(const OculentRun& run, int32_t x, int32_t y) {
    RunTool({"xdotool", "mousemove", "--window", std::to_string(run.WindowId()), std::to_string(x), std::to_string(y)});
    RunTool({"xdotool", "click", "3"});
}

// A real click into the box, its text selected and replaced by typing.
void TypeInto(const OculentRun& run, const ScreenRect& box, const std::string& text) {
    run.Click(box.CentreX(), box.CentreY());
    RunTool({"xdotool", "key", "End"});
    for (int i = 0; i < 8; ++i)
        RunTool({"xdotool", "key", "BackSpace"});
    RunTool({"xdotool", "type", "--delay", "30", text});
}

// A zenity first on PATH that prints the path in "answer".
void MakeStandInZenity(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const std::string script = folder + "/zenity";
    std::ofstream(script) << "#!/bin/sh\ncat '" << folder << "/answer'\n";
    ::chmod(script.c_str(), 0755);
}

// A 24-bit BMP, the left half red and the right half blue.
std::string TwoColourBmp(int32_t width, int32_t height) {
    const int32_t rowBytes = (width * 3 + 3) / 4 * 4;
    std::string bmp = "BM";
    auto u16 = [&](uint32_t v) {
        bmp += static_cast<char>(v & 255);
        bmp += static_cast<char>((v >> 8) & 255);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const uint32_t pixelBytes = static_cast<uint32_t>(rowBytes * height);
    for (uint32_t field : {54 + pixelBytes, 0u, 54u, 40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
        u32(field);
    u16(1);
    u16(24);
    for (uint32_t field : {0u, pixelBytes, 2835u, 2835u, 0u, 0u})
        u32(field);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            bmp += static_cast<char>(left ? 0 : 255);
            bmp += static_cast<char>(0);
            bmp += static_cast<char>(left ? 255 : 0);
        }
        bmp += std::string(static_cast<size_t>(rowBytes - width * 3), '\0');
    }
    return bmp;
}

TEST(ShellFormsEndToEnd, StatusShowsTheNetworkWindowAndWindowSettingsResizeAndSave) {
    OculentRun run;
    testing_support::ScopedEnvironment interactive("OCULENT_HEADLESS", nullptr);
    ASSERT_EQ(RunTool({AtlasgenProgram(), run.Home()}), 0);
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    ScreenRect status;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), ".NetworkButton", status); })) << run.LogText();
    run.Click(status.CentreX(), status.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.VuzodaRadForm") > 0; })) << run.LogText();

    ScreenRect home;
    ASSERT_TRUE(FindControl(run.Controls(), ".Home", home));
    RightClick(run, home.CentreX(), home.CentreY());
    ScreenRect item;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "HomeMenu.WindowSettings", item); }))
        << run.LogText();
    run.Click(item.CentreX(), item.CentreY());
    ScreenRect width, height, apply, save;
    ASSERT_TRUE(WaitUntil([&] {
        return FindControl(run.Controls(), "ConfigForm.TextWidth", width) &&
               FindControl(run.Controls(), "ConfigForm.TextHeight", height) &&
               FindControl(run.Controls(), "ConfigForm.ButtonApply", apply) &&
               FindControl(run.Controls(), "ConfigForm.ButtonOK", save);
    })) << run.LogText();
    RunTool({"xdotool", "windowfocus", "--sync", std::to_string(run.WindowId())});
    TypeInto(run, width, "1000");
    TypeInto(run, height, "700");
    run.Click(apply.CentreX(), apply.CentreY());
    EXPECT_TRUE(WaitUntil([&] { return WindowGeometry(run.WindowId()) == "1000x700"; }))
        << WindowGeometry(run.WindowId()) << run.LogText();

    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "ConfigForm.ButtonOK", save); }));
    run.Click(save.CentreX(), save.CentreY());
    EXPECT_TRUE(run.WaitForLog("Window configuration saved: 1000 x 700")) << run.LogText();
    EXPECT_EQ(testing_support::ReadFileBytes(run.Home() + "/config.cfg").rfind("1000\n700\n", 0), 0u);

    run.ExpectCleanEndOnTerm();
}

// A run with the scripted test card as capture device, the sample atlas and a stand-in zenity;
// its Overlay button's menu rows open forms. Each run opens that menu once: a second right click
// on the button, made while its tool tip shows, drew no new frame until a later event.
class TestCardRun {
  public:
    TestCardRun() {
        testing_support::WriteFileBytes(card_ / "script.json",
                                        R"({"inputs": [{"type": 1, "width": 320, "height": 240}],
                                            "limits": {"width": 320, "height": 240}, "rate": 30})");
        Set("OCULENT_CAPTURE_LIBRARY", TestCaptureLibrary());
        Set("TEST_CAPTURE_SCRIPT", (card_ / "script.json").c_str());
        MakeStandInZenity(Bin());
        const char* path = std::getenv("PATH");
        Set("PATH", (Bin() + ":" + (path ? path : "/usr/bin:/bin")).c_str());
        Set("OCULENT_HEADLESS", nullptr);
    }
    std::string Bin() const { return run.Home() + "/stand-in"; }
    bool Start() {
        return RunTool({AtlasgenProgram(), run.Home()}) == 0 && run.StartAndAccept() &&
               WaitUntil([&] { return FindControl(run.Controls(), ".CaptureButton", button_); });
    }
    // A menu row's name is its text without blanks.
    bool OpenFromMenu(const std::string& row) {
        RightClick(run, button_.CentreX(), button_.CentreY());
        ScreenRect item;
        if (!WaitUntil([&] { return FindControl(run.Controls(), "CaptureMenu." + row, item); }))
            return false;
        run.Click(item.CentreX(), item.CentreY());
        return true;
    }
    void EndsCleanly() {
        run.ExpectCleanEndOnTerm();
    }

    OculentRun run;

  private:
    void Set(const char* name, const char* value) {
        environment_.push_back(std::make_unique<testing_support::ScopedEnvironment>(name, value));
    }
    testing_support::TempFolder card_;
    std::vector<std::unique_ptr<testing_support::ScopedEnvironment>> environment_;
    ScreenRect button_;
};

TEST(ShellFormsEndToEnd, TheOverlayMenusSettingsRowShowsTheCaptureForm) {
    TestCardRun cardRun;
    OculentRun& run = cardRun.run;
    ASSERT_TRUE(cardRun.Start()) << run.LogText();
    ASSERT_TRUE(cardRun.OpenFromMenu("OverlaySettings")) << run.LogText();
    EXPECT_TRUE(WaitUntil([&] {
        const auto controls = run.Controls();
        return controls.count("Doc.CaptureForm.TextWidth") && controls.count("Doc.CaptureForm.ButtonPause");
    })) << run.LogText();
    cardRun.EndsCleanly();
}

TEST(ShellFormsEndToEnd, TheOverlayMenusImportRowLoadsAPictureShownAtTheWindowsCentre) {
    TestCardRun cardRun;
    OculentRun& run = cardRun.run;
    // Wider and taller than the body area selection in the middle, so both halves show around it.
    constexpr int32_t PictureWidth = 1000, PictureHeight = 700;
    testing_support::WriteFileBytes(run.Home() + "/two.bmp", TwoColourBmp(PictureWidth, PictureHeight));
    std::ofstream(cardRun.Bin() + "/answer") << run.Home() << "/two.bmp\n";
    ASSERT_TRUE(cardRun.Start()) << run.LogText();
    ASSERT_TRUE(cardRun.OpenFromMenu("OverlayImport")) << run.LogText();
    ScreenRect open;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "Doc.OverlayImportForm.ButtonLoad", open); }))
        << run.LogText();
    run.Click(open.CentreX(), open.CentreY());
    // The loaded picture brings the form's position rows; its close box then hides the form, the
    // overlay staying.
    ScreenRect closeImport;
    ASSERT_TRUE(WaitUntil([&] {
        const auto controls = run.Controls();
        return controls.count("Doc.OverlayImportForm.SliderLeft") &&
               FindControl(controls, "Doc.OverlayImportForm.CloseBox", closeImport);
    })) << run.LogText();
    run.Click(closeImport.CentreX(), closeImport.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.OverlayImportForm") == 0; })) << run.LogText();
    // The pointer rests where no control shows a tool tip.
    RunTool({"xdotool", "mousemove", "--window", std::to_string(run.WindowId()), "1015", "760"});
    // Centred in the 1024 x 768 window; its pixels that no control covers are the picture's.
    const int32_t left = (1024 - PictureWidth) / 2, top = (768 - PictureHeight) / 2;
    int red = 0, blue = 0, other = 0;
    EXPECT_TRUE(WaitUntil([&] {
        int32_t width = 0, height = 0;
        const auto pixels = run.Pixels(width, height);
        const auto controls = run.Controls();
        red = blue = other = 0;
        if (pixels.empty() || width < left + PictureWidth || height < top + PictureHeight)
            return false;
        for (int32_t y = top + 2; y < top + PictureHeight - 2; y += 5)
            for (int32_t x = left + 2; x < left + PictureWidth - 2; x += 5) {
                bool covered = false;
                for (const auto& [name, rect] : controls)
                    covered = covered || (name.find('.') != std::string::npos && rect.Holds(x, y));
                if (covered)
                    continue;
                const uint32_t pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
                const bool leftHalf = x < left + PictureWidth / 2;
                const uint32_t strong = leftHalf ? (pixel >> 16) & 0xFF : pixel & 0xFF;
                const uint32_t weak = leftHalf ? pixel & 0xFF : (pixel >> 16) & 0xFF;
                if (strong > 200 && weak < 50 && ((pixel >> 8) & 0xFF) < 50)
                    ++(leftHalf ? red : blue);
                else
                    ++other;
            }
        return red > 20 && blue > 20 && other == 0;
    })) << red
        << " red, " << blue << " blue, " << other << " other uncovered pixels\n"
        << run.LogText();

    cardRun.EndsCleanly();
}

TEST(ShellFormsEndToEnd, DrawToolsSaveLocallyAndTheThreeDViewDrawsInItsControl) {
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
    // The docked view controls slid out.
    ASSERT_TRUE(run.SlideOutAndClick("Doc.OpacityForm", DockEdge::Bottom, "Doc.OpacityForm.ButtonDraw"))
        << run.LogText();
    ScreenRect save;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "Doc.DrawToolsForm.SaveDrawFileButton", save); }))
        << run.LogText();
    const std::string saved = run.Home() + "/drawn/plan";
    std::ofstream(bin + "/answer") << saved << "\n";
    run.Click(save.CentreX(), save.CentreY());
    ASSERT_TRUE(run.WaitForLog("Your drawing has been saved locally; however")) << run.LogText();
    EXPECT_TRUE(testing_support::PathExists(saved + ".draw"));
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.MessageBox.Button_OK") > 0; }));
    const ScreenRect ok = run.Controls().at("Doc.MessageBox.Button_OK");
    run.Click(ok.CentreX(), ok.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.MessageBox") == 0; }));

    ASSERT_TRUE(run.SlideOutAndClick("Doc.OpacityForm", DockEdge::Bottom, "Doc.OpacityForm.Button3D", 3))
        << run.LogText();
    ScreenRect item;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "3DMenu.3DWindowToggle", item); })) << run.LogText();
    run.Click(item.CentreX(), item.CentreY());
    ScreenRect view;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), "Doc.BodyAreaTextureForm.TextureControl", view); }))
        << run.LogText();
    int32_t width = 0, height = 0;
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<uint32_t> pixels = run.Pixels(width, height);
        size_t lit = 0;
        for (int32_t y = view.top + 2; y < view.top + view.height - 2 && y < height; ++y)
            for (int32_t x = view.left + 2; x < view.left + view.width - 2 && x < width; ++x)
                lit += pixels[size_t(y) * size_t(width) + size_t(x)] != 0;
        return lit > 100;
    })) << "the 3-D view draws in its control";

    run.ExpectCleanEndOnTerm();
}

} // namespace
