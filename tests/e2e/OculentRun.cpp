/*
 * Drives the built program from outside the way a user would: it prepares a home folder and
 * environment, starts the process, then watches it through its files, X11 and command line tools.
 * What is on screen comes from controls.map, which is read afresh at each look; ReadMap parses it,
 * and the control lookups and the slide-out code build on the result. Input goes through xdotool,
 * started by RunTool and aimed at the window WindowId finds. The program sends the tests no
 * signal, so waiting means polling with WaitUntil. The constructor must have written the
 * configuration before Start, and clicks need a window that is already up.
 */
#include "OculentRun.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "PpmPicture.h"

namespace {

namespace fs = std::filesystem;

// Binds a loopback socket to port 0, which makes the kernel pick an unused port, and reads the
// pick back with getsockname. Returns 0 when either call fails.
uint16_t FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // The socket has to go before the number is handed out, since the program under test binds
    // that port itself.
    close(s);
    return port;
}

} // namespace

namespace {

// The length test comes first because the subtraction is unsigned: a name shorter than the suffix
// would wrap to a huge start position.
bool EndsWith(const std::string& name, const std::string& suffix) {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The window's size in pixels.
bool WindowSize(unsigned long window, int32_t& width, int32_t& height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XWindowAttributes attributes{};
    const bool read = XGetWindowAttributes(display, window, &attributes) != 0;
    XCloseDisplay(display);
    // The attributes were copied into the local struct, so they can still be read after the
    // connection is closed.
    width = attributes.width;
    height = attributes.height;
    return read;
}

} // namespace

// The map is ordered by name, so when several names share the suffix the alphabetically first one
// wins, not the first one drawn. Without a match rect keeps its old value.
bool FindControl(const std::map<std::string, ScreenRect>& controls, const std::string& suffix, ScreenRect& rect) {
    for (const auto& [name, bounds] : controls)
        if (EndsWith(name, suffix)) {
            rect = bounds;
            return true;
        }
    return false;
}

std::vector<std::string> FilesIn(const std::string& folder, bool recursive) {
    std::vector<std::string> files;
    if (recursive) {
        // This overload takes no error_code, so a missing folder throws instead of giving an empty
        // list.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
    } else {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
    }
    // Directory iteration has no defined order; sorting gives the same list on each run for the
    // same files.
    std::sort(files.begin(), files.end());
    return files;
}

// Works on the list rather than the map, so rows that share one full name are counted one by one;
// the tests rely on that when they wait for exactly one row or two thumbnails.
std::vector<ScreenRect> ControlsEndingWith(const std::vector<std::pair<std::string, ScreenRect>>& controls,
                                           const std::string& suffix) {
    std::vector<ScreenRect> found;
    for (const auto& [name, rect] : controls)
        if (EndsWith(name, suffix))
            found.push_back(rect);
    return found;
}

void KeepPicture(const std::string& name, const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    const char* folder = std::getenv("OCULENT_E2E_PICTURES");
    if (!folder)
        return;
    testing_support::WritePpm(std::string(folder) + "/" + name + ".ppm", width, height, [&](int32_t x, int32_t y) {
        // Pixels are stored row by row, as OculentRun::Pixels returns them: at width 1024, x = 5
        // and y = 2 is entry 2 * 1024 + 5 = 2053. The vector must hold width * height entries.
        const uint32_t pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
        // Splits 0xRRGGBB into its bytes, red first: 0x123456 gives 0x12, 0x34, 0x56.
        return std::array<unsigned char, 3>{static_cast<unsigned char>(pixel >> 16),
                                            static_cast<unsigned char>(pixel >> 8), static_cast<unsigned char>(pixel)};
    });
}

// The condition is tested before the clock, so it runs at least once even with a time-out of 0. A
// slow condition is not interrupted; the bound is checked only after it has returned false.
bool WaitUntil(const std::function<bool()>& condition, int32_t timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// OCULENT_EXECUTABLE and the four macros after it must be defined when this file is compiled.
const char* OculentProgram() { return OCULENT_EXECUTABLE; }
const char* AtlasgenProgram() { return OCULENT_ATLASGEN; }
const char* MakeDicomFixturesProgram() { return OCULENT_MAKE_DICOM_FIXTURES; }
const char* IgtlTestServerProgram() { return OCULENT_IGTL_TEST_SERVER; }
const char* TestCaptureLibrary() { return OCULENT_TEST_CAPTURE_LIBRARY; }

int RunTool(const std::vector<std::string>& arguments, std::vector<std::string>* output) {
    ChildProcess tool;
    if (!tool.Start(arguments, true))
        return -1;
    std::string line;
    // The output is read to its end even when the caller wants none of it, so that a talkative
    // tool cannot block on a full pipe. The 60 seconds bound the wait for one line, not the whole
    // run.
    while (tool.ReadOutputLine(line, 60000)) {
        if (output)
            output->push_back(line);
    }
    // Stays -1, the same value as for a tool that did not start, if Wait gives no status.
    int status = -1;
    tool.Wait(60000, status);
    return status;
}

OculentRun::OculentRun() : storagePort_(FreePort()) {
    // Both files must be in place before Start. The window height matters to the tests too:
    // LeavePointer in the redraw test parks the pointer at y = 764, just inside 768.
    testing_support::WriteFileBytes(home_ / "config.cfg", "1024\n768\n100\n");
    testing_support::WriteFileBytes(home_ / "StoreSCP.cfg", "<Port Value=\"" + std::to_string(storagePort_) +
                                                                "\" />\n<AETitle Value=\"OCULENT\" />\n");
    const std::pair<const char*, std::string> variables[] = {
        {"OCULENT_HOME", home_.Path()},
        {"OCULENT_HEADLESS", "1"},
        {"OCULENT_REMOTE_SESSION", "0"},
        {"OCULENT_INSTANCE_LOCK", home_ / "instance.lock"},
        {"OCULENT_CONTROL_MAP", home_ / "controls.map"},
    };
    // The variables are held by members, so they last as long as this object and are there
    // whenever Start is called.
    for (const auto& [name, value] : variables)
        environment_.push_back(std::make_unique<testing_support::ScopedEnvironment>(name, value.c_str()));
}

// Members go in reverse order of declaration: the process first, then the environment, and the
// home folder last, after what refers to it.
OculentRun::~OculentRun() = default;

bool OculentRun::Start(const std::vector<std::string>& extra, bool captureOutput) {
    std::vector<std::string> arguments{OCULENT_EXECUTABLE, "--windowed"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return process_.Start(arguments, captureOutput);
}

bool OculentRun::StartAndAccept(const std::vector<std::string>& extra) {
    // The click needs both the button's rectangle and a window id, so both are awaited before
    // anything is sent.
    if (!Start(extra) || !WaitUntil([&] { return HasFirstFrame() && Controls().count("Doc.EULAForm.Accept"); }) ||
        !WaitUntil([&] { return WindowId() != 0; }))
        return false;
    const ScreenRect accept = Controls().at("Doc.EULAForm.Accept");
    // Returning true means the click was sent, not that the program has acted on it; callers wait
    // for whatever should come next.
    Click(accept.CentreX(), accept.CentreY());
    return true;
}

std::string OculentRun::LogText() const {
    std::vector<std::string> logs;
    std::error_code error;
    // With the error_code a log folder that does not exist yet gives an empty range instead of an
    // exception, so polling may begin before the program has written anything.
    for (const auto& entry : fs::directory_iterator(home_ / "Oculent/Logs", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("View", 0) == 0)
            logs.push_back(entry.path().string());
    }
    // Sorts by path, so the logs come oldest first as far as their names sort by time.
    std::sort(logs.begin(), logs.end());
    std::string text;
    for (const std::string& log : logs)
        text += testing_support::ReadFileBytes(log);
    return text;
}

// Searches the whole log text at each look, so a line written before the call matches as well. To
// wait for a second occurrence the needle must differ from the first.
bool OculentRun::WaitForLog(const std::string& needle, int32_t timeoutMs) const {
    return WaitUntil([&] { return LogText().find(needle) != std::string::npos; }, timeoutMs);
}

std::map<std::string, ScreenRect> OculentRun::Controls() const {
    std::map<std::string, ScreenRect> controls;
    for (const auto& [name, rect] : ControlList())
        controls.emplace(name, rect);
    return controls;
}

std::vector<std::pair<std::string, ScreenRect>> OculentRun::ControlList() const {
    std::vector<std::pair<std::string, ScreenRect>> controls;
    std::string hover;
    ReadMap(controls, hover);
    return controls;
}

// Fills both results from a single read, so the hover name and the rectangles belong to the same
// frame. A missing file leaves both empty.
void OculentRun::ReadMap(std::vector<std::pair<std::string, ScreenRect>>& controls, std::string& hover) const {
    controls.clear();
    hover.clear();
    // The program replaces the whole file at once: one read is one frame's map.
    std::istringstream map(testing_support::PathExists(home_ / "controls.map")
                               ? testing_support::ReadFileBytes(home_ / "controls.map")
                               : std::string());
    std::string line;
    while (std::getline(map, line)) {
        if (line.rfind("hover ", 0) == 0) {
            hover = line.substr(6);
            continue;
        }
        // The four numbers end the line; the name before them may hold blanks.
        std::vector<size_t> starts;
        // Collects where each word begins; a run of blanks counts as one separator.
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] != ' ' && (i == 0 || line[i - 1] == ' '))
                starts.push_back(i);
        // A control needs at least one word of name and four numbers. A loop line such as "frames
        // 120 idle" has three words and drops out here.
        if (starts.size() < 5)
            continue;
        // For "Doc.List Row 10 20 300 40" the words start at 0, 9, 13, 16, 19 and 23, so the
        // numbers begin at 13 and the name, cut after its last non-blank, is "Doc.List Row".
        const size_t numbers = starts[starts.size() - 4];
        const std::string name = line.substr(0, line.find_last_not_of(' ', numbers - 1) + 1);
        std::istringstream fields(line.substr(numbers));
        ScreenRect rect;
        // The first-frame marker can have the shape of a control line, so it is excluded by name.
        if (fields >> rect.left >> rect.top >> rect.width >> rect.height && name != "first-frame")
            controls.emplace_back(name, rect);
    }
}

bool OculentRun::HasFirstFrame() const {
    // The marker counts only at the very start of the file.
    return testing_support::PathExists(home_ / "controls.map") &&
           testing_support::ReadFileBytes(home_ / "controls.map").rfind("first-frame ", 0) == 0;
}

bool OculentRun::LoopState(int64_t& frames, bool& idle) const {
    if (!testing_support::PathExists(home_ / "controls.map"))
        return false;
    std::istringstream map(testing_support::ReadFileBytes(home_ / "controls.map"));
    std::string line;
    while (std::getline(map, line)) {
        std::istringstream fields(line);
        std::string word, state;
        // "frames 120 idle" gives 120 and true; another state word gives false. A line lacking the
        // number or the state is passed over, and idle is written only on success.
        if (fields >> word && word == "frames" && fields >> frames >> state) {
            idle = state == "idle";
            return true;
        }
    }
    return false;
}

bool OculentRun::WaitUntilSettled(int32_t timeoutMs) const {
    // Start value that no frame count equals, so the first idle look always begins a new span.
    int64_t seen = -1;
    auto since = std::chrono::steady_clock::now();
    return WaitUntil(
        [&] {
            int64_t frames = 0;
            bool idle = false;
            const auto now = std::chrono::steady_clock::now();
            if (!LoopState(frames, idle) || !idle) {
                // Forgetting the count restarts the span after a busy look even if no frame was
                // drawn meanwhile.
                seen = -1;
                return false;
            }
            // A new frame restarts the span: idle at frame 120 from 0 ms, then frame 121 seen at
            // 300 ms, means success at 800 ms at the earliest, not at 500.
            if (frames != seen) {
                seen = frames;
                since = now;
                return false;
            }
            return now - since >= std::chrono::milliseconds(SettledSpanMs);
        },
        timeoutMs);
}

unsigned long OculentRun::WindowId() const {
    std::vector<std::string> ids;
    // By its class: once speech has set a UTF-8 character type, the title is a UTF8_STRING that
    // xdotool, in the tests' C locale, cannot match by name.
    RunTool({"xdotool", "search", "--classname", "^oculent$"}, &ids);
    // If several windows match, the first one listed is used.
    return ids.empty() ? 0 : std::stoul(ids.front());
}

std::vector<uint32_t> OculentRun::Pixels(int32_t& width, int32_t& height) const {
    std::vector<uint32_t> pixels;
    const unsigned long window = WindowId();
    Display* display = XOpenDisplay(nullptr);
    // On this path width and height are left untouched, so callers should test the vector for
    // being empty before using them.
    if (!display || !window) {
        if (display)
            XCloseDisplay(display);
        return pixels;
    }
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    width = attributes.width;
    height = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image) {
        pixels.reserve(static_cast<size_t>(width) * height);
        // Goes row by row and keeps the low 24 bits, so bits above the colour cannot make two
        // grabs differ.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

void OculentRun::Click(int32_t x, int32_t y) const {
    const std::string window = std::to_string(WindowId());
    // The click lands wherever the pointer is, so the move must come first. The pointer stays
    // there afterwards and may keep a control hovered.
    RunTool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    RunTool({"xdotool", "click", "1"});
}

bool OculentRun::SlideOutOnto(const std::string& form, DockEdge edge, const std::string& control,
                              ScreenRect& rect) const {
    const unsigned long window = WindowId();
    int32_t windowWidth = 0, windowHeight = 0;
    if (!window || !WindowSize(window, windowWidth, windowHeight))
        return false;
    const auto moveTo = [&](int32_t x, int32_t y) {
        RunTool({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y)});
    };
    int32_t nudge = 0;
    // Where the last look sent the pointer. Starting outside the window keeps a control inside it
    // from counting as reached before a move was made.
    int32_t pointerX = -1, pointerY = -1;
    // WaitUntil also returns true when the search is given up, so this flag tells a form without
    // the control from success.
    bool missing = false;
    const bool done = WaitUntil([&] {
        std::vector<std::pair<std::string, ScreenRect>> controls;
        std::string hover;
        ReadMap(controls, hover);
        ScreenRect docked, target;
        bool found = false, hasTarget = false;
        // Names can repeat in the map; the first entry of each is taken, as Controls does.
        for (const auto& [name, bounds] : controls) {
            if (name == form && !found) {
                docked = bounds;
                found = true;
            }
            if (name == control && !hasTarget) {
                target = bounds;
                hasTarget = true;
            }
        }
        if (!found)
            return false;
        // A form is fully out when it touches its edge: left at 0, or for the bottom edge top +
        // height equal to the window's height, such as 568 + 200 = 768.
        const bool out = edge == DockEdge::Left ? docked.left == 0 : docked.top + docked.height == windowHeight;
        if (out && !hasTarget) {
            missing = true;
            return true;
        }
        // The frame that judged the form's auto-hide had the pointer on the control: it stays out.
        if (out && hover == control && target.Holds(pointerX, pointerY)) {
            rect = target;
            return true;
        }
        // Every look moves the pointer by one unit: a form that was still sliding in when the pointer
        // came ignored it, and the program sees no move to the same place.
        nudge = 1 - nudge;
        // Once out, the pointer goes to the control's centre. Until then it rests on the strip at
        // the edge: x = 1 or 2 on the left, or y = 766 in a window 768 high.
        if (out) {
            pointerX = target.CentreX() + nudge;
            pointerY = target.CentreY();
        } else if (edge == DockEdge::Left) {
            pointerX = 1 + nudge;
            pointerY = docked.CentreY();
        } else {
            pointerX = docked.CentreX() + nudge;
            pointerY = windowHeight - 2;
        }
        moveTo(pointerX, pointerY);
        return false;
    });
    return done && !missing;
}

bool OculentRun::SlideOutAndClick(const std::string& form, DockEdge edge, const std::string& control,
                                  int button) const {
    ScreenRect rect;
    if (!SlideOutOnto(form, edge, control, rect))
        return false;
    // No move before the click: the pointer already rests on the control.
    RunTool({"xdotool", "click", std::to_string(button)});
    return true;
}

bool OculentRun::Shown(const std::string& suffix) const {
    ScreenRect rect;
    return FindControl(Controls(), suffix, rect);
}

bool OculentRun::ClickControl(const std::string& suffix) const {
    ScreenRect rect;
    // The look that succeeds also fills rect, so the click uses the position from that same map.
    if (!WaitUntil([&] { return FindControl(Controls(), suffix, rect); }))
        return false;
    Click(rect.CentreX(), rect.CentreY());
    return true;
}

bool OculentRun::ImportThroughTheBrowser() const {
    // The button is a toggle, so it is pressed only when the browser is not shown; otherwise the
    // press would close it.
    if (!Shown(".PACSPreviewForm") && !ClickControl("Doc.SearchForm.PACSPreviewButton"))
        return false;
    const std::string view = std::string(ReceivedRows) + ".ButtonView";
    // Either the study page is already there or the received row offers its View button; waiting
    // for both would hang in the first case.
    if (!WaitUntil([&] { return Shown("SeriesPreview.ButtonImport") || Shown(view); }))
        return false;
    if (!Shown("SeriesPreview.ButtonImport") && !ClickControl(view))
        return false;
    return ClickControl("SeriesPreview.ButtonImport");
}

void OculentRun::Drag(const std::vector<std::pair<int32_t, int32_t>>& points, int button) const {
    if (points.empty())
        return;
    // Looked up once, before the press, so no window search runs while the button is held.
    const std::string window = std::to_string(WindowId());
    auto moveTo = [&](const std::pair<int32_t, int32_t>& point) {
        RunTool(
            {"xdotool", "mousemove", "--window", window, std::to_string(point.first), std::to_string(point.second)});
    };
    moveTo(points.front());
    RunTool({"xdotool", "mousedown", std::to_string(button)});
    // Starts at the second point, since the pointer is already at the first; a single point
    // becomes a press and release in place.
    for (size_t i = 1; i < points.size(); ++i)
        moveTo(points[i]);
    RunTool({"xdotool", "mouseup", std::to_string(button)});
}

double OculentRun::ProcessorSeconds() const {
    // Fields 14 and 15 of /proc/<pid>/stat, after the command in parentheses (which may hold
    // spaces): user and system time in clock ticks.
    const std::string stat = testing_support::ReadFileBytes("/proc/" + std::to_string(process_.Id()) + "/stat");
    // The last ')' ends the command even if the command itself contains one; skipping it and the
    // blank puts the stream at field 3, where the loop's index starts.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            user = std::stoull(field);
        else if (index == 15)
            system = std::stoull(field);
    }
    // Ticks over ticks per second: 250 ticks at 100 per second are 2.5 s. Callers take the
    // difference of two readings to get the use over a span.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int OculentRun::PushToStorage(const std::vector<std::string>& files) const {
    std::vector<std::string> command = {
        "storescu", "-to", "300", "-ta", "300", "-td", "300", "127.0.0.1", std::to_string(StoragePort())};
    // The files follow the host and port on storescu's command line, so they are appended last.
    command.insert(command.end(), files.begin(), files.end());
    return RunTool(command);
}

bool OculentRun::WaitForExit(int& status, int32_t timeoutMs) {
    return process_.Wait(timeoutMs, status);
}

void OculentRun::ExpectCleanEndOnTerm() {
    // A failed ASSERT leaves only this function; a caller that must stop as well has to check
    // HasFatalFailure itself.
    ASSERT_EQ(kill(process_.Id(), SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(WaitForExit(status)) << "the program did not end after SIGTERM";
    EXPECT_EQ(status, 0) << "exit status after SIGTERM";
}
