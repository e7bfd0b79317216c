/*
 * Runs the built program on an X display and checks it from outside: by its log, its control map,
 * the pixels of its window, its exit status and the files it leaves. A test starts a run, waits
 * until the agreement can be clicked, acts through xdotool or a click, and then waits for the log
 * line, control or exit that should follow. The tests for help, a lacking display and lacking
 * fonts go straight from start to exit. The Xlib helpers open connections of their own, apart from
 * the program's, to cover its window and to read the pointer and window positions.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "OculentRun.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

// The lines appear in this order (each after the one before).
std::vector<std::string> MissingInOrder(const std::string& text, const std::vector<std::string>& lines) {
    // A line that is not found leaves the position alone, so later lines are still looked for from
    // the last match. In "A B C" the lines A, C, B give back only B, since nothing follows C; an
    // empty result means all were found in order.
    std::vector<std::string> missing;
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            missing.push_back(line);
        else
            at = found + line.size();
    }
    return missing;
}

// Looks only in the folder itself, not below it, and counts names that begin with "Screen ".
size_t CountScreenshots(const std::string& folder) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().rfind("Screen ", 0) == 0 ? 1 : 0;
    return count;
}

// Waits for the program's first frame and its agreement on the control map.
void WaitForAgreement(OculentRun& run) {
    // ASSERT_ macros return from the function they stand in, so a failure here is recorded but
    // leaves only this helper; the calling test goes on to its next line.
    ASSERT_TRUE(WaitUntil([&] { return run.HasFirstFrame() && run.Controls().count("Doc.EULAForm.Accept"); }))
        << run.LogText();
    ASSERT_TRUE(run.WaitForLog("MAIN LOOP")) << run.LogText();
    ASSERT_TRUE(WaitUntil([&] { return run.WindowId() != 0; }));
}

// The watermark's corner, the only drawing outside the forms.
bool InWatermark(int32_t x, int32_t y, int32_t height) {
    // In a window 768 high this is the corner with x from 0 to 219 and y from 724 down.
    return x < 220 && y > height - 45;
}

TEST(OculentEndToEnd, StartsAcceptsScreenshotsRefusesASecondCopyAndEndsOnSigterm) {
    OculentRun run;
    // No atlas data here: without the switch the info panel reports its missing hierarchy.
    ASSERT_TRUE(run.Start({"--no-infoform"}));
    WaitForAgreement(run);
    EXPECT_TRUE(
        MissingInOrder(run.LogText(),
                       {"Version: ", "Endianness: Little", "Program Start (Width=1024, Height=768, Scale=100)",
                        "No Capture Devices found",
                        "Using Default Save File Directory: '" + run.Home() + "/Oculent/Tess/SaveFiles/'", "MAIN LOOP"})
            .empty())
        << run.LogText();

    // The agreement is drawn inside its rectangle; outside it only background and watermark.
    const ScreenRect agreement = run.Controls().at("Doc.EULAForm");
    int32_t width = 0, height = 0;
    // The control map can list the agreement before its pixels are there, so a drawn pixel at its
    // centre is awaited before the frame is judged.
    ASSERT_TRUE(WaitUntil([&] {
        const auto pixels = run.Pixels(width, height);
        return !pixels.empty() && pixels[static_cast<size_t>(agreement.CentreY()) * width + agreement.CentreX()] != 0;
    }));
    const std::vector<uint32_t> before = run.Pixels(width, height);
    ASSERT_EQ(width, 1024);
    ASSERT_EQ(height, 768);
    // Every third pixel both ways is enough: 342 x 256 samples for 1024 x 768. More than 1000
    // drawn samples stand for roughly 9000 pixels of the agreement.
    size_t drawnInside = 0;
    for (int32_t y = 0; y < height; y += 3) {
        for (int32_t x = 0; x < width; x += 3) {
            const uint32_t pixel = before[static_cast<size_t>(y) * width + x];
            if (agreement.Holds(x, y)) {
                drawnInside += pixel != 0;
            } else if (!InWatermark(x, y, height)) {
                ASSERT_EQ(pixel, 0u) << x << "," << y;
            }
        }
    }
    EXPECT_GT(drawnInside, 1000u);

    const ScreenRect accept = run.Controls().at("Doc.EULAForm.Accept");
    run.Click(accept.CentreX(), accept.CentreY());
    ASSERT_TRUE(run.WaitForLog("User accepted the terms of the agreement")) << run.LogText();
    EXPECT_TRUE(MissingInOrder(run.LogText(), {"User accepted the terms of the agreement", "Make Synk"}).empty());
    // Both conditions are read from one snapshot, so the agreement's going and the tool bar's
    // coming are seen together.
    ASSERT_TRUE(WaitUntil([&] {
        const auto controls = run.Controls();
        return !controls.count("Doc.EULAForm") && controls.count("Doc.SearchForm");
    }));
    const auto controls = run.Controls();
    const ScreenRect toolBar = controls.at("Doc.SearchForm");
    const ScreenRect selection = controls.at("Doc.BodyAreaSelectionForm");
    EXPECT_EQ(toolBar.width, 1024);
    EXPECT_EQ(toolBar.top, 0);
    // The agreement's place is clear wherever the wizard and the tool bar leave it free (the
    // centred wizard may cover all of it), and the wizard is drawn.
    ASSERT_TRUE(WaitUntil([&] {
        // The wizard's centre pixel must be drawn first; otherwise a frame that is still black
        // would pass as cleared.
        const auto pixels = run.Pixels(width, height);
        if (pixels.empty() || pixels[static_cast<size_t>(selection.CentreY()) * width + selection.CentreX()] == 0)
            return false;
        for (int32_t y = agreement.top + 2; y < agreement.top + agreement.height; y += 2)
            for (int32_t x = agreement.left + 2; x < agreement.left + agreement.width; x += 2)
                if (!selection.Holds(x, y) && !toolBar.Holds(x, y) && pixels[static_cast<size_t>(y) * width + x] != 0)
                    return false;
        return true;
    }));
    // The wait above only says yes or no. This pass over a new frame names the first pixel that is
    // not black.
    const std::vector<uint32_t> after = run.Pixels(width, height);
    for (int32_t y = agreement.top; y < agreement.top + agreement.height; y += 2)
        for (int32_t x = agreement.left; x < agreement.left + agreement.width; x += 2)
            if (!selection.Holds(x, y) && !toolBar.Holds(x, y)) {
                ASSERT_EQ(after[static_cast<size_t>(y) * width + x], 0u) << x << "," << y;
            }
    // Samples near the left edge, in the middle and near the right edge, at x 2, 512 and 1021,
    // show that the band spans the window.
    for (int32_t x : {2, width / 2, width - 3})
        EXPECT_NE(after[static_cast<size_t>(toolBar.CentreY()) * width + x], 0u) << "tool-bar band at x " << x;

    // A second copy ends at once; the first goes on.
    OculentRun second;
    {
        // The copy is given the first run's lock file, which makes the two contend for the same
        // instance. The run named second is never started itself; only its log is read, once the
        // copy has ended.
        testing_support::ScopedEnvironment sameLock("OCULENT_INSTANCE_LOCK", (run.Home() + "/instance.lock").c_str());
        ChildProcess copy;
        ASSERT_TRUE(copy.Start({OculentProgram(), "--windowed"}, false));
        int status = -1;
        ASSERT_TRUE(copy.Wait(testing_support::HangTimeoutMs, status));
        EXPECT_EQ(status, 0);
    }
    EXPECT_NE(second.LogText().find("Oculent Already Running"), std::string::npos) << second.LogText();
    EXPECT_TRUE(run.Process().IsRunning());

    // No window is named, so the key goes to whichever window has the focus.
    RunTool({"xdotool", "key", "Print"});
    // Waiting for at least one file and not exactly one lets a surplus shot reach the exact count
    // below, where it fails with a clear message.
    ASSERT_TRUE(WaitUntil([&] { return CountScreenshots(run.Home()) >= 1; })) << run.LogText();

    run.ExpectCleanEndOnTerm();
    EXPECT_EQ(CountScreenshots(run.Home()), 1u) << "one shot per press";
    const std::string log = run.LogText();
    // rfind takes the last "MAIN LOOP", and the text is cut 40 characters before it, so the
    // goodbye must follow the last entry into the loop and not an earlier one.
    EXPECT_TRUE(MissingInOrder(log.substr(log.rfind("MAIN LOOP") - 40), {"MAIN LOOP", "Goodbye. LogOffQuit=0"}).empty())
        << log;
    EXPECT_FALSE(fs::exists(run.Home() + "/Scratch"));
}

// Agreement pixels drawn (not black) among every third pixel of its rectangle, and pixels of the
// colour there.
void CountInside(const OculentRun& run, const ScreenRect& rect, uint32_t colour, size_t& drawn, size_t& coloured) {
    // Both counts stay 0 when there is no frame or the rectangle runs past it, so a caller waiting
    // for drawn > 1000 simply polls again.
    drawn = coloured = 0;
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = run.Pixels(width, height);
    if (pixels.empty() || rect.left + rect.width > width || rect.top + rect.height > height)
        return;
    for (int32_t y = rect.top; y < rect.top + rect.height; y += 3)
        for (int32_t x = rect.left; x < rect.left + rect.width; x += 3) {
            const uint32_t pixel = pixels[static_cast<size_t>(y) * width + x];
            // A pixel of the given colour is never counted as drawn, so the covering window cannot
            // pass for the agreement.
            drawn += pixel != 0 && pixel != colour;
            coloured += pixel == colour;
        }
}

// A window of one colour over the screen's rectangle, on top of the others.
class CoveringWindow {
  public:
    // If the display cannot be opened, window_ stays 0 and Shown() is false, which the test checks
    // before it goes on.
    CoveringWindow(const ScreenRect& rect, uint32_t colour) : display_(XOpenDisplay(nullptr)) {
        if (!display_)
            return;
        XSetWindowAttributes attributes{};
        // The window manager leaves such a window alone, so it gets no frame and lies exactly over
        // the given rectangle.
        attributes.override_redirect = True;
        // The X server fills the window with this background by itself, so the class needs no
        // event loop to paint.
        attributes.background_pixel = colour;
        window_ =
            XCreateWindow(display_, DefaultRootWindow(display_), rect.left, rect.top, static_cast<unsigned>(rect.width),
                          static_cast<unsigned>(rect.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display_, window_);
        // Requests are buffered; XSync sends them and returns once the server has processed them.
        XSync(display_, False);
    }
    // Closing the connection also destroys a window still open on it, so a test that stops early
    // leaves no cover on the screen.
    ~CoveringWindow() {
        if (display_)
            XCloseDisplay(display_);
    }
    bool Shown() const { return display_ && window_; }
    // Needs an open display and a window not yet destroyed, so call it once and only after Shown()
    // was true. window_ keeps its old value afterwards.
    void Remove() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }

  private:
    Display* display_;
    Window window_ = 0;
};

// Where the X pointer is, in screen coordinates.
bool PointerAt(int32_t& x, int32_t& y) {
    // Without a display the function returns false and leaves x and y as they were.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    const bool found =
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
    XCloseDisplay(display);
    x = rootX;
    y = rootY;
    return found;
}

// The window's rectangle on the screen.
ScreenRect OnScreen(unsigned long window) {
    ScreenRect rect;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return rect;
    XWindowAttributes attributes{};
    Window child = 0;
    int x = 0, y = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the window's own corner (0, 0) is translated to the root for its place on the
    // screen. If either call fails, the rectangle stays as it was made.
    if (XGetWindowAttributes(display, window, &attributes) &&
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        rect = {x, y, attributes.width, attributes.height};
    XCloseDisplay(display);
    return rect;
}

// With the pointer resting outside the window from the start, no input ever comes: the first
// frame is drawn all the same, and so is the part of the window another window uncovers.
TEST(OculentEndToEnd, TheWindowIsDrawnWithThePointerOutsideItFromTheStart) {
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "1150", "700"}), 0);
    int32_t pointerX = 0, pointerY = 0;
    ASSERT_TRUE(PointerAt(pointerX, pointerY));
    // Confirms that the pointer really got there; on a screen narrower than 1151 pixels it would
    // stop at the edge.
    ASSERT_EQ(std::make_pair(pointerX, pointerY), std::make_pair(1150, 700));
    OculentRun run;
    ASSERT_TRUE(run.Start({"--no-infoform"}));
    unsigned long window = 0;
    ASSERT_TRUE(WaitUntil([&] { return (window = run.WindowId()) != 0; })) << run.LogText();
    ASSERT_TRUE(run.WaitForLog("MAIN LOOP")) << run.LogText();
    const ScreenRect placed = OnScreen(window);
    ASSERT_EQ(placed.width, 1024);
    ASSERT_EQ(placed.height, 768);
    // The position 1150 alone proves nothing, as it depends on where the window was placed: a
    // window at left 0 ends at column 1023, one at left 200 would hold the pointer.
    ASSERT_FALSE(placed.Holds(pointerX, pointerY)) << "the pointer rests outside the window";

    ScreenRect agreement;
    ASSERT_TRUE(WaitUntil([&] {
        return run.HasFirstFrame() && FindControl(run.Controls(), "Doc.EULAForm", agreement);
    })) << "the first frame is drawn\n"
        << run.LogText();
    // The same value colours the cover and is compared with the grabbed pixels, so the two uses
    // must stay equal.
    constexpr uint32_t Magenta = 0xFF00FF;
    size_t drawn = 0, magenta = 0;
    EXPECT_TRUE(WaitUntil([&] {
        CountInside(run, agreement, Magenta, drawn, magenta);
        return drawn > 1000;
    })) << drawn
        << " agreement pixels drawn";

    // A window over the agreement, then taken away: the agreement is drawn again where it lay.
    CoveringWindow cover({placed.left + agreement.left, placed.top + agreement.top, agreement.width, agreement.height},
                         Magenta);
    ASSERT_TRUE(cover.Shown());
    // No sampled pixel may be anything but magenta or black before the cover goes; otherwise the
    // redraw below would prove nothing.
    ASSERT_TRUE(WaitUntil([&] {
        CountInside(run, agreement, Magenta, drawn, magenta);
        return drawn == 0;
    })) << "the covering window shows";
    cover.Remove();
    // Both halves are needed: magenta at 0 alone would accept an area left black, and drawn alone
    // would accept a partial redraw.
    EXPECT_TRUE(WaitUntil([&] {
        CountInside(run, agreement, Magenta, drawn, magenta);
        return drawn > 1000 && magenta == 0;
    })) << drawn
        << " agreement pixels drawn, " << magenta << " left of the covering window";
    // The pointer is still outside, so the redraw was not set off by its moving over the window.
    ASSERT_TRUE(PointerAt(pointerX, pointerY));
    EXPECT_FALSE(placed.Holds(pointerX, pointerY)) << "no input reached the window";
    run.ExpectCleanEndOnTerm();
}

TEST(OculentEndToEnd, DeclineEndsTheProgram) {
    OculentRun run;
    ASSERT_TRUE(run.Start());
    WaitForAgreement(run);
    const ScreenRect decline = run.Controls().at("Doc.EULAForm.Decline");
    run.Click(decline.CentreX(), decline.CentreY());
    int status = -1;
    ASSERT_TRUE(run.WaitForExit(status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(
        MissingInOrder(run.LogText(), {"User declined the terms of the agreement", "Goodbye. LogOffQuit=0"}).empty())
        << run.LogText();
}

// The keys are held down until the question is logged and released before the result is asserted,
// so a failing test does not leave Shift or Escape pressed for the tests after it.
TEST(OculentEndToEnd, ShiftEscapeAsksAndYesQuits) {
    OculentRun run;
    ASSERT_TRUE(run.Start());
    WaitForAgreement(run);
    const std::string window = std::to_string(run.WindowId());
    RunTool({"xdotool", "windowfocus", "--sync", window});
    RunTool({"xdotool", "keydown", "shift", "keydown", "Escape"});
    const bool asked = run.WaitForLog("CAPTION = Quit?");
    RunTool({"xdotool", "keyup", "Escape", "keyup", "shift"});
    ASSERT_TRUE(asked) << run.LogText();
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.MessageBox.Button_YES") > 0; }));
    const ScreenRect yes = run.Controls().at("Doc.MessageBox.Button_YES");
    run.Click(yes.CentreX(), yes.CentreY());
    int status = -1;
    ASSERT_TRUE(run.WaitForExit(status));
    EXPECT_EQ(status, 0);
    EXPECT_NE(run.LogText().find("User Selected To Quit"), std::string::npos) << run.LogText();
}

TEST(OculentEndToEnd, HelpPrintsTheOptionGroupsWithoutAWindow) {
    OculentRun run;
    ASSERT_TRUE(run.Start({"--help"}, true));
    std::string output;
    std::string line;
    // The output is read to its end before the exit is awaited, since a program whose output pipe
    // is full would block and not finish.
    while (run.Process().ReadOutputLine(line, 60000))
        output += line + "\n";
    int status = -1;
    ASSERT_TRUE(run.WaitForExit(status));
    EXPECT_EQ(status, 0);
    for (const char* group : {"General Options", "Stereo Options", "Display Options", "Functional Options",
                              "Anonymity Options", "Debug Options"})
        EXPECT_NE(output.find(group), std::string::npos) << group << "\n" << output;
    // The log must not mention the window's creation, which shows that help was answered before
    // that step.
    EXPECT_EQ(run.LogText().find("CreateGLWindow"), std::string::npos);
}

TEST(OculentEndToEnd, WithoutADisplayTheWindowFailsWithTwo) {
    OculentRun run;
    // Has to come before Start, because the program takes its environment over when it starts.
    testing_support::ScopedEnvironment noDisplay("DISPLAY", nullptr);
    ASSERT_TRUE(run.Start());
    int status = -1;
    ASSERT_TRUE(run.WaitForExit(status));
    EXPECT_EQ(status, 2);
    EXPECT_NE(run.LogText().find("* 687|Application CreateGLWindow Failed"), std::string::npos) << run.LogText();
}

TEST(OculentEndToEnd, WithoutFontsItStopsWithThreeAfterShuttingDown) {
    OculentRun run;
    // This file takes the place of the system's fontconfig settings and names a single folder,
    // which the test never creates, so no font can be found. The cache also lies in the run's own
    // folder.
    testing_support::WriteFileBytes(run.Home() + "/fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" +
                                                                    run.Home() + "/none</dir><cachedir>" + run.Home() +
                                                                    "/cache</cachedir></fontconfig>\n");
    testing_support::ScopedEnvironment noFonts("FONTCONFIG_FILE", (run.Home() + "/fonts.conf").c_str());
    ASSERT_TRUE(run.Start());
    int status = -1;
    ASSERT_TRUE(run.WaitForExit(status));
    EXPECT_EQ(status, 3);
    // The goodbye after the font message shows that the program went through its shutdown and did
    // not just stop; status 3 sets this case apart from the failed window's 2.
    EXPECT_TRUE(MissingInOrder(run.LogText(), {"Font Problem", "Goodbye. LogOffQuit=0"}).empty()) << run.LogText();
    EXPECT_EQ(run.LogText().find("Make Document"), std::string::npos);
}

} // namespace
