/*
 * Drives the program through its own window against a local OpenIGTLink test server and checks
 * both ends: what the window shows and logs, and, in two of the tests, what the server's report
 * says it received. Each test writes a script, starts the server, reads the port from its first
 * output line and hands it on, typed into the form or through IGTLConnect.xml. Controls are found
 * by the end of their names and clicked at their centres, with waits on controls and log lines
 * keeping the steps in order. The program is ended before the server is waited for.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "AtlasPixels.h"
#include "OculentRun.h"

namespace {

// The crosshair's green (the slice view's current point).
bool IsCrosshairGreen(uint32_t pixel) {
    // Red lies in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. 0x10C020 splits into 16, 192
    // and 32 and passes; white fails because its red and blue are 255.
    const int red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF), blue = int(pixel & 0xFF);
    return green >= 100 && red <= 60 && blue <= 60;
}

// Where the crosshair's two lines cross: the row and the column with the most of its green; an
// empty rectangle while no line of it is drawn.
ScreenRect CrosshairCentre(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    // One count per row and one per column. A straight line adds its whole length to a single row
    // or column, while scattered green adds only a little to many, so the highest counts mark the
    // two lines.
    std::vector<int32_t> rows(size_t(height), 0), columns(size_t(width), 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (!IsCrosshairGreen(pixels[i]))
            continue;
        // Pixels lie row after row, so the index splits by the width: at a width of 1024, index
        // 2053 is row 2, column 5.
        ++rows[i / size_t(width)];
        ++columns[i % size_t(width)];
    }
    // Of equal counts max_element takes the first, so a line several pixels thick can be marked at
    // its top or left edge. For an empty frame it returns end(), which the test below checks
    // before it reads the counts.
    const auto row = std::max_element(rows.begin(), rows.end());
    const auto column = std::max_element(columns.begin(), columns.end());
    if (row == rows.end() || column == columns.end() || *row < 20 || *column < 20)
        return ScreenRect{};
    // A found crosshair is one pixel large, so callers test width > 0 to tell it from the empty
    // rectangle.
    return ScreenRect{int32_t(column - columns.begin()), int32_t(row - rows.begin()), 1, 1};
}

// The box of the rows and columns holding at least 20 pixels of a scan's grey (a voxel's value
// drawn through the window) that were not so in the frame before, within `reach` of the centre;
// the outlines' rims, changed with what lies under them, hold fewer. An empty rectangle when
// there are none.
ScreenRect NewScanBox(const std::vector<uint32_t>& before, const std::vector<uint32_t>& now, int32_t width,
                      const ScreenRect& centre, int32_t reach) {
    // The centre pixel lies in the middle of the searched square: a reach of 150 gives 301 rows
    // and columns, with the centre at offset 150.
    const int32_t side = 2 * reach + 1;
    std::vector<int32_t> rows(size_t(side), 0), columns(size_t(side), 0);
    for (int32_t dy = 0; dy < side; ++dy)
        for (int32_t dx = 0; dx < side; ++dx) {
            const int32_t x = centre.left - reach + dx, y = centre.top - reach + dy;
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            // The square can run past the frame. A negative x or y makes i meaningless, so the
            // signs are tested before i is used. An x beyond the width would land in the next row
            // and needs its own test; too large a y shows as an i past the end.
            if (x < 0 || y < 0 || x >= width || i >= now.size() || i >= before.size())
                continue;
            const uint32_t pixel = now[i];
            const int red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF), blue = int(pixel & 0xFF);
            // Grey here means red of at least 24 and neighbouring channels at most 12 apart, which
            // drops black ground and coloured lines. 0x646068 (100, 96, 104) passes, unless the
            // earlier frame had the same value there.
            if (red < 24 || std::abs(red - green) > 12 || std::abs(green - blue) > 12 || pixel == before[i])
                continue;
            ++rows[size_t(dy)];
            ++columns[size_t(dx)];
        }
    const auto full = [](int32_t count) { return count >= 20; };
    const auto top = std::find_if(rows.begin(), rows.end(), full);
    const auto left = std::find_if(columns.begin(), columns.end(), full);
    if (top == rows.end() || left == columns.end())
        return ScreenRect{};
    // Searching from the back gives the last full row and column. Both exist, since the forward
    // searches found one.
    const auto bottom = std::find_if(rows.rbegin(), rows.rend(), full);
    const auto right = std::find_if(columns.rbegin(), columns.rend(), full);
    const int32_t x0 = int32_t(left - columns.begin()), y0 = int32_t(top - rows.begin());
    // A reverse offset counts from the far end. With side 301, a reverse offset of 50 means column
    // 301 - 1 - 50 = 250; with x0 at 50 the width becomes 250 - 50 + 1 = 201.
    const int32_t x1 = side - 1 - int32_t(right - columns.rbegin()), y1 = side - 1 - int32_t(bottom - rows.rbegin());
    // Offsets in the square are turned back into frame coordinates. Rows and columns between the
    // first and last full ones belong to the box even if they are not full, so the crosshair's
    // lines across the scan do not split it.
    return ScreenRect{centre.left - reach + x0, centre.top - reach + y0, x1 - x0 + 1, y1 - y0 + 1};
}

TEST(NavigationEndToEnd, TypedServerIsConnectedAskedAndClosedAtShutdown) {
    testing_support::TempFolder serverFolder;
    testing_support::WriteFileBytes(serverFolder / "script.json",
                                    R"({"points": [{"name": "P1", "position": [1, 2, 3]}]})");
    ChildProcess server;
    ASSERT_TRUE(server.Start({IgtlTestServerProgram(), "--script", serverFolder / "script.json", "--report",
                              serverFolder / "report.json", "--time-limit", "300"},
                             true));
    std::string line;
    // The port is known only from this line, so nothing can connect before it arrives. rfind from
    // position 0 tests for a prefix: "PORT 40123" passes, and substr(5) leaves "40123".
    ASSERT_TRUE(server.ReadOutputLine(line, 60000));
    ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
    const std::string port = line.substr(5);

    // A process gets its environment when it starts, so this has to be set before StartAndAccept.
    testing_support::ScopedEnvironment show("OCULENT_SHOW_FORMS", "IGTLForm");
    OculentRun run;
    ASSERT_TRUE(run.StartAndAccept({"--no-infoform"})) << run.LogText();

    ScreenRect host, portBox, start, refresh;
    // All four rectangles have to come from one snapshot of the control map; a poll that finds
    // only some of them is repeated.
    ASSERT_TRUE(WaitUntil([&] {
        const auto controls = run.Controls();
        return FindControl(controls, "IGTLConnectionForm.TextHostname", host) &&
               FindControl(controls, "IGTLConnectionForm.TextPort", portBox) &&
               FindControl(controls, "IGTLConnectionForm.ButtonConnect", start) &&
               FindControl(controls, "IGTLConnectionForm.ButtonRefresh", refresh);
    })) << run.LogText();
    const std::string window = std::to_string(run.WindowId());
    // Typed keys go to the window with the focus, so it is given first; the click on each box then
    // decides which control takes the text.
    RunTool({"xdotool", "windowfocus", "--sync", window});
    run.Click(host.CentreX(), host.CentreY());
    RunTool({"xdotool", "type", "--delay", "30", "127.0.0.1"});
    run.Click(portBox.CentreX(), portBox.CentreY());
    RunTool({"xdotool", "type", "--delay", "30", port});
    run.Click(start.CentreX(), start.CentreY());
    ASSERT_TRUE(run.WaitForLog("Connection Success")) << run.LogText();
    run.Click(refresh.CentreX(), refresh.CentreY());
    // Waiting for this request keeps the program from being ended before the refresh has got that
    // far; the report is checked for GET_TRAJ below.
    ASSERT_TRUE(run.WaitForLog("Sending GET_TRAJ")) << run.LogText();

    // Read while the program still runs, so the settings must have been saved by connecting and
    // not only at the end.
    const std::string settings = testing_support::ReadFileBytes(run.Home() + "/IGTLConnect.xml");
    EXPECT_NE(settings.find("<Hostname Value=\"127.0.0.1\" />"), std::string::npos) << settings;
    EXPECT_NE(settings.find("<Port Value=\"" + port + "\" />"), std::string::npos) << settings;

    run.ExpectCleanEndOnTerm();
    EXPECT_NE(run.LogText().find("Shutdown step: ButtonDisconnect"), std::string::npos);

    int serverStatus = -1;
    // The report is read only once the server has ended; an earlier read could find it absent or
    // half written.
    ASSERT_TRUE(server.Wait(120000, serverStatus));
    EXPECT_EQ(serverStatus, 0);
    const auto report = nlohmann::json::parse(testing_support::ReadFileBytes(serverFolder / "report.json"));
    EXPECT_TRUE(report["clientGone"].get<bool>());
    std::vector<std::string> types;
    for (const auto& message : report["received"])
        types.push_back(message["type"]);
    // Only the presence of each request counts, not its order or how often it came.
    for (const char* type : {"GET_IMGMETA", "GET_LBMETA", "GET_POINT", "GET_TRAJ"})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
}

TEST(NavigationEndToEnd, ImagesLoadPointsListAndAPointOpensTheProximityForm) {
    testing_support::TempFolder serverFolder;
    // Each image is tied to its list entry by deviceName. DevA's 8 x 8 x 4 voxels at a spacing of
    // 8, 8, 40 make the 64 x 64 x 160 mm block measured below.
    testing_support::WriteFileBytes(serverFolder / "script.json", R"({
        "imageMetas": [{"name": "Head", "deviceName": "DevA", "size": [8, 8, 4]},
                       {"name": "Chest", "deviceName": "DevB", "size": [8, 8, 4]}],
        "images": [{"deviceName": "DevA", "scalarType": 4, "dimensions": [8, 8, 4], "spacing": [8, 8, 40]},
                   {"deviceName": "DevB", "scalarType": 4, "dimensions": [8, 8, 4]}],
        "points": [{"name": "P1", "position": [1, 2, 3]}, {"name": "P2", "position": [4, 5, 6]},
                   {"name": "P3", "position": [7, 8, 9]}]})");
    ChildProcess server;
    ASSERT_TRUE(server.Start({IgtlTestServerProgram(), "--script", serverFolder / "script.json", "--report",
                              serverFolder / "report.json", "--time-limit", "300"},
                             true));
    std::string line;
    ASSERT_TRUE(server.ReadOutputLine(line, 60000));
    ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
    const std::string port = line.substr(5);

    OculentRun run;
    ASSERT_EQ(RunTool({AtlasgenProgram(), run.Home()}), 0);
    // The settings file is in place before the start, so this test connects without typing a host
    // or port.
    testing_support::WriteFileBytes(run.Home() + "/IGTLConnect.xml",
                                    "<?xml version=\"1.0\" ?>\n<PreviousConnection Version=\"1\">\n"
                                    "    <Hostname Value=\"127.0.0.1\" />\n    <Port Value=\"" +
                                        port + "\" />\n</PreviousConnection>\n");
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    ASSERT_TRUE(run.WaitForLog("Test selection applied")) << run.LogText();

    // The view before any navigation scan, the pointer parked and the docked forms away.
    const std::string window = std::to_string(run.WindowId());
    RunTool({"xdotool", "mousemove", "--window", window, "5", "700"});
    int32_t width = 0, height = 0;
    std::vector<uint32_t> before;
    // This frame is what NewScanBox compares with later, so it must already show the crosshair and
    // no docked forms. The lambda takes width and height by reference because they are still 0
    // when it is made.
    ASSERT_TRUE(WaitForFrameFormsAway(run, before, width, height, [&](const std::vector<uint32_t>& frame) {
        return CrosshairCentre(frame, width, height).width > 0;
    })) << "the slice view with its crosshair";

    // Clicks the one shown control whose name ends so, once the map shows it.
    const auto clickOn = [&](const std::string& suffix) {
        // The rectangles from the successful poll are the ones clicked. Where several controls
        // match, as with the three points' proximity buttons, the first in the list is taken.
        std::vector<ScreenRect> found;
        if (!WaitUntil([&] {
                found = ControlsEndingWith(run.ControlList(), suffix);
                return !found.empty();
            }))
            return false;
        run.Click(found.front().CentreX(), found.front().CentreY());
        return true;
    };
    const auto rowsOf = [&](const std::string& suffix, size_t count) {
        return WaitUntil([&] { return ControlsEndingWith(run.ControlList(), suffix).size() == count; });
    };
    ASSERT_TRUE(clickOn(".NavigationButton")) << run.LogText();
    ASSERT_TRUE(clickOn("IGTLConnectionForm.ButtonConnect")) << run.LogText();
    ASSERT_TRUE(run.WaitForLog("Connection Success")) << run.LogText();
    ASSERT_TRUE(clickOn("IGTLConnectionForm.ButtonRefresh"));
    ASSERT_TRUE(clickOn("IGTLForm.ButtonImages"));
    ASSERT_TRUE(rowsOf(".IGTLImageListItem", 2)) << run.LogText();
    // "Head", the server's first image, is the top row.
    const auto rows = ControlsEndingWith(run.ControlList(), "IGTLImageListItem.ImageVisible");
    // The top row is picked by its position, so the order of the control list does not matter. The
    // check against end() must come before head is used.
    const auto head = std::min_element(rows.begin(), rows.end(),
                                       [](const ScreenRect& a, const ScreenRect& b) { return a.top < b.top; });
    ASSERT_NE(head, rows.end());
    run.Click(head->CentreX(), head->CentreY());
    ASSERT_TRUE(run.WaitForLog("Attempting to Load: 1-Head")) << run.LogText();

    // The form closed and the pointer parked, the scan is drawn centred on the crosshair: its
    // OpenIGTLink geometry (64 x 64 x 160 mm) centres it on the body area, whose middle the
    // crosshair marks in the slice's plane; 160 mm tall about the area's middle depth (slice 20
    // of 40, 5 mm each), it reaches down past the Larynx's slice 13 the test selection shows.
    ASSERT_TRUE(clickOn("IGTLForm.CloseBox"));
    RunTool({"xdotool", "mousemove", "--window", window, "5", "700"});
    std::vector<uint32_t> shown;
    ScreenRect crosshair, scan;
    // The frame and both rectangles are declared outside the lambda, so the kept picture and the
    // failure message show the last poll. The equal sizes matter because both frames are indexed
    // with the same width.
    const bool drawn = WaitUntil([&] {
        const bool away = !run.Shown("Doc.IGTLForm") && DockedFormsAway(run.Controls(), height);
        shown = run.Pixels(width, height);
        crosshair = CrosshairCentre(shown, width, height);
        scan = NewScanBox(before, shown, width, crosshair, 150);
        return away && shown.size() == before.size() && crosshair.width > 0 && scan.width >= 20 && scan.height >= 20;
    });
    KeepPicture("navigation-scan", shown, width, height);
    ASSERT_TRUE(drawn) << "scan box " << scan.left << ", " << scan.top << ", " << scan.width << " x " << scan.height;
    // The box is the square's 64 mm both ways (its edges blurred by the texture's filtering).
    EXPECT_NEAR(scan.width, scan.height, 4);
    // Both sides are pixel centres: a box from column 400 with a width of 101 has its middle at
    // 450.5, which matches a crosshair in column 450.
    EXPECT_NEAR(scan.left + scan.width / 2.0, crosshair.left + 0.5, 3.0);
    EXPECT_NEAR(scan.top + scan.height / 2.0, crosshair.top + 0.5, 3.0);

    ASSERT_TRUE(clickOn(".NavigationButton")) << run.LogText();
    ASSERT_TRUE(clickOn("IGTLForm.ButtonPoints"));
    ASSERT_TRUE(rowsOf(".IGTLPointListItem", 3)) << run.LogText();
    ASSERT_TRUE(clickOn("IGTLPointListItem.ButtonProximity"));
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.ProximityForm") == 1; })) << run.LogText();
    // Searches the whole log, so an image that failed at an earlier step is caught here too.
    EXPECT_EQ(run.LogText().find("Unable to load image"), std::string::npos);

    run.ExpectCleanEndOnTerm();
    int serverStatus = -1;
    ASSERT_TRUE(server.Wait(120000, serverStatus));
}

// One button both starts and stops the stream. The script's two tools give the two list rows, and
// the server's report must hold the start and the stop request.
TEST(NavigationEndToEnd, TrackClicksListTheStreamedToolsAndASecondClickStopsTheStream) {
    testing_support::TempFolder serverFolder;
    testing_support::WriteFileBytes(serverFolder / "script.json", R"({
        "tracking": {"periodMs": 40, "tools": [
            {"name": "Pointer", "type": 2, "matrix": [1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1]},
            {"name": "Reference", "type": 1}]}})");
    ChildProcess server;
    ASSERT_TRUE(server.Start({IgtlTestServerProgram(), "--script", serverFolder / "script.json", "--report",
                              serverFolder / "report.json", "--time-limit", "300"},
                             true));
    std::string line;
    ASSERT_TRUE(server.ReadOutputLine(line, 60000));
    ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
    const std::string port = line.substr(5);

    OculentRun run;
    testing_support::WriteFileBytes(run.Home() + "/IGTLConnect.xml",
                                    "<?xml version=\"1.0\" ?>\n<PreviousConnection Version=\"1\">\n"
                                    "    <Hostname Value=\"127.0.0.1\" />\n    <Port Value=\"" +
                                        port + "\" />\n</PreviousConnection>\n");
    ASSERT_TRUE(run.StartAndAccept({"--no-infoform"})) << run.LogText();

    const auto clickOn = [&](const std::string& suffix) {
        std::vector<ScreenRect> found;
        if (!WaitUntil([&] {
                found = ControlsEndingWith(run.ControlList(), suffix);
                return !found.empty();
            }))
            return false;
        run.Click(found.front().CentreX(), found.front().CentreY());
        return true;
    };
    ASSERT_TRUE(clickOn(".NavigationButton")) << run.LogText();
    ASSERT_TRUE(clickOn("IGTLConnectionForm.ButtonConnect")) << run.LogText();
    ASSERT_TRUE(run.WaitForLog("Connection Success")) << run.LogText();
    ASSERT_TRUE(clickOn("IGTLForm.ButtonTracking"));
    ASSERT_TRUE(clickOn("IGTLTrackingForm.ButtonTrack"));
    ASSERT_TRUE(WaitUntil([&] { return ControlsEndingWith(run.ControlList(), ".IGTLTrackerListItem").size() == 2; }))
        << run.LogText();
    // The second click comes only after both tools are listed, so the stream was really running
    // when it is stopped.
    ASSERT_TRUE(clickOn("IGTLTrackingForm.ButtonTrack"));
    ASSERT_TRUE(run.WaitForLog("Sending STP_TDATA")) << run.LogText();

    run.ExpectCleanEndOnTerm();
    int serverStatus = -1;
    ASSERT_TRUE(server.Wait(120000, serverStatus));
    const auto report = nlohmann::json::parse(testing_support::ReadFileBytes(serverFolder / "report.json"));
    std::vector<std::string> types;
    for (const auto& message : report["received"])
        types.push_back(message["type"]);
    EXPECT_NE(std::find(types.begin(), types.end(), "STT_TDATA"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "STP_TDATA"), types.end());
}

} // namespace
