#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>

#include "OculentRun.h"

namespace {

TEST(NavigationEndToEnd, TypedServerIsConnectedAskedAndClosedAtShutdown) {
    testing_support::TempFolder serverFolder;
    testing_support::WriteFileBytes(serverFolder / "script.json",
                                    R"({"points": [{"name": "P1", "position": [1, 2, 3]}]})");
    ChildProcess server;
    ASSERT_TRUE(server.Start({OCULENT_IGTL_TEST_SERVER, "--script", serverFolder / "script.json", "--report",
                              serverFolder / "report.json", "--time-limit", "300"},
                             true));
    std::string line;
    ASSERT_TRUE(server.ReadOutputLine(line, 60000));
    ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
    const std::string port = line.substr(5);

    testing_support::ScopedEnvironment show("OCULENT_SHOW_FORMS", "IGTLForm");
    OculentRun run;
    ASSERT_TRUE(run.StartAndAccept({"--no-infoform"})) << run.LogText();

    ScreenRect host, portBox, start, refresh;
    ASSERT_TRUE(WaitUntil([&] {
        const auto controls = run.Controls();
        return FindControl(controls, "IGTLConnectionForm.TextHostname", host) &&
               FindControl(controls, "IGTLConnectionForm.TextPort", portBox) &&
               FindControl(controls, "IGTLConnectionForm.ButtonConnect", start) &&
               FindControl(controls, "IGTLConnectionForm.ButtonRefresh", refresh);
    })) << run.LogText();
    const std::string window = std::to_string(run.WindowId());
    RunTool({"xdotool", "windowfocus", "--sync", window});
    run.Click(host.CentreX(), host.CentreY());
    RunTool({"xdotool", "type", "--delay", "30", "127.0.0.1"});
    run.Click(portBox.CentreX(), portBox.CentreY());
    RunTool({"xdotool", "type", "--delay", "30", port});
    run.Click(start.CentreX(), start.CentreY());
    ASSERT_TRUE(run.WaitForLog("Connection Success")) << run.LogText();
    run.Click(refresh.CentreX(), refresh.CentreY());
    ASSERT_TRUE(run.WaitForLog("Sending GET_TRAJ")) << run.LogText();

    const std::string settings = testing_support::ReadFileBytes(run.Home() + "/IGTLConnect.xml");
    EXPECT_NE(settings.find("<Hostname Value=\"127.0.0.1\" />"), std::string::npos) << settings;
    EXPECT_NE(settings.find("<Port Value=\"" + port + "\" />"), std::string::npos) << settings;

    run.ExpectCleanEndOnTerm();
    EXPECT_NE(run.LogText().find("Shutdown step: ButtonDisconnect"), std::string::npos);

    int serverStatus = -1;
    ASSERT_TRUE(server.Wait(120000, serverStatus));
    EXPECT_EQ(serverStatus, 0);
    const auto report = nlohmann::json::parse(testing_support::ReadFileBytes(serverFolder / "report.json"));
    EXPECT_TRUE(report["clientGone"].get<bool>());
    std::vector<std::string> types;
    for (const auto& message : report["received"])
        types.push_back(message["type"]);
    for (const char* type : {"GET_IMGMETA", "GET_LBMETA", "GET_POINT", "GET_TRAJ"})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
}

TEST(NavigationEndToEnd, ImagesLoadPointsListAndAPointOpensTheProximityForm) {
    testing_support::TempFolder serverFolder;
    testing_support::WriteFileBytes(serverFolder / "script.json", R"({
        "imageMetas": [{"name": "Head", "deviceName": "DevA", "size": [8, 8, 4]},
                       {"name": "Chest", "deviceName": "DevB", "size": [8, 8, 4]}],
        "images": [{"deviceName": "DevA", "scalarType": 4, "dimensions": [8, 8, 4]},
                   {"deviceName": "DevB", "scalarType": 4, "dimensions": [8, 8, 4]}],
        "points": [{"name": "P1", "position": [1, 2, 3]}, {"name": "P2", "position": [4, 5, 6]},
                   {"name": "P3", "position": [7, 8, 9]}]})");
    ChildProcess server;
    ASSERT_TRUE(server.Start({OCULENT_IGTL_TEST_SERVER, "--script", serverFolder / "script.json", "--report",
                              serverFolder / "report.json", "--time-limit", "300"},
                             true));
    std::string line;
    ASSERT_TRUE(server.ReadOutputLine(line, 60000));
    ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
    const std::string port = line.substr(5);

    OculentRun run;
    ASSERT_EQ(RunTool({OCULENT_ATLASGEN, run.Home()}), 0);
    testing_support::WriteFileBytes(run.Home() + "/IGTLConnect.xml",
                                    "<?xml version=\"1.0\" ?>\n<PreviousConnection Version=\"1\">\n"
                                    "    <Hostname Value=\"127.0.0.1\" />\n    <Port Value=\"" +
                                        port + "\" />\n</PreviousConnection>\n");
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    ASSERT_TRUE(run.WaitForLog("Test selection applied")) << run.LogText();

    // Clicks the one shown control whose name ends so, once the map shows it.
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
    const auto rowsOf = [&](const std::string& suffix, size_t count) {
        return WaitUntil([&] { return ControlsEndingWith(run.ControlList(), suffix).size() == count; });
    };
    ASSERT_TRUE(clickOn(".NavigationButton")) << run.LogText();
    ASSERT_TRUE(clickOn("IGTLConnectionForm.ButtonConnect")) << run.LogText();
    ASSERT_TRUE(run.WaitForLog("Connection Success")) << run.LogText();
    ASSERT_TRUE(clickOn("IGTLConnectionForm.ButtonRefresh"));
    ASSERT_TRUE(clickOn("IGTLForm.ButtonImages"));
    ASSERT_TRUE(rowsOf(".IGTLImageListItem", 2)) << run.LogText();
    ASSERT_TRUE(clickOn("IGTLImageListItem.ImageVisible"));
    ASSERT_TRUE(run.WaitForLog("IGTLSet::LoadScan(162):  Attempting to Load")) << run.LogText();
    ASSERT_TRUE(clickOn("IGTLForm.ButtonPoints"));
    ASSERT_TRUE(rowsOf(".IGTLPointListItem", 3)) << run.LogText();
    ASSERT_TRUE(clickOn("IGTLPointListItem.ButtonProximity"));
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.ProximityForm") == 1; })) << run.LogText();
    EXPECT_EQ(run.LogText().find("Unable to load image"), std::string::npos);

    run.ExpectCleanEndOnTerm();
    int serverStatus = -1;
    ASSERT_TRUE(server.Wait(120000, serverStatus));
}

TEST(NavigationEndToEnd, TrackClicksListTheStreamedToolsAndASecondClickStopsTheStream) {
    testing_support::TempFolder serverFolder;
    testing_support::WriteFileBytes(serverFolder / "script.json", R"({
        "tracking": {"periodMs": 40, "tools": [
            {"name": "Pointer", "type": 2, "matrix": [1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1]},
            {"name": "Reference", "type": 1}]}})");
    ChildProcess server;
    ASSERT_TRUE(server.Start({OCULENT_IGTL_TEST_SERVER, "--script", serverFolder / "script.json", "--report",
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
