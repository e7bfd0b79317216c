// igtl_test_server --script S.json --report R.json [--time-limit 60]
//
// The scripted navigation server as a program, for the end-to-end runs: answers requests from
// the script's fixtures, prints "PORT n" once it listens on 127.0.0.1, and when its client has
// gone (or at the time limit) writes what it received to the report and exits 0.
//
// Script: {"imageMetas": [{"name", "deviceName", "size": [x, y, z]}], "labelMetas": [{"name",
// "deviceName", "size", "rgba": [r, g, b, a]}], "points": [{"name", "position": [x, y, z],
// "radius"}], "trajectories": [{"name", "type", "entry", "target", "radius"}],
// "tracking": {"periodMs": 40, "tools": [{"name", "type", "matrix": [16 values]}]}, "images":
// [{"deviceName", "scalarType", "dimensions": [x, y, z], "spacing": [x, y, z]}] (answered to
// GET_IMAGE, voxels a counting pattern)}; every part optional. Report: {"clientConnected": bool, "clientGone": bool,
// "received": [{"type", "name"}]}.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "IgtlTestServer.h"

using namespace igtl_test;
using nlohmann::json;

namespace {

template <typename T, size_t N> std::array<T, N> ArrayOf(const json& value, std::array<T, N> fallback) {
    if (!value.is_array() || value.size() != N)
        return fallback;
    std::array<T, N> result{};
    for (size_t i = 0; i < N; ++i)
        result[i] = value[i].get<T>();
    return result;
}

void LoadScript(const json& script, IgtlTestServer& server) {
    std::vector<ImageMetaFixture> imageMetas;
    for (const json& item : script.value("imageMetas", json::array())) {
        ImageMetaFixture meta;
        meta.name = item.value("name", "");
        meta.deviceName = item.value("deviceName", meta.name);
        meta.size = ArrayOf<uint16_t, 3>(item.value("size", json()), {0, 0, 0});
        imageMetas.push_back(meta);
    }
    server.SetImageMetas(imageMetas);
    std::vector<LabelMetaFixture> labelMetas;
    for (const json& item : script.value("labelMetas", json::array())) {
        LabelMetaFixture meta;
        meta.name = item.value("name", "");
        meta.deviceName = item.value("deviceName", meta.name);
        meta.size = ArrayOf<uint16_t, 3>(item.value("size", json()), {0, 0, 0});
        meta.rgba = ArrayOf<uint8_t, 4>(item.value("rgba", json()), meta.rgba);
        labelMetas.push_back(meta);
    }
    server.SetLabelMetas(labelMetas);
    std::vector<PointFixture> points;
    for (const json& item : script.value("points", json::array())) {
        PointFixture point;
        point.name = item.value("name", "");
        point.position = ArrayOf<float, 3>(item.value("position", json()), point.position);
        point.radius = item.value("radius", point.radius);
        points.push_back(point);
    }
    server.SetPoints(points);
    std::vector<TrajectoryFixture> trajectories;
    for (const json& item : script.value("trajectories", json::array())) {
        TrajectoryFixture trajectory;
        trajectory.name = item.value("name", "");
        trajectory.type = item.value("type", trajectory.type);
        trajectory.entry = ArrayOf<float, 3>(item.value("entry", json()), trajectory.entry);
        trajectory.target = ArrayOf<float, 3>(item.value("target", json()), trajectory.target);
        trajectory.radius = item.value("radius", trajectory.radius);
        trajectories.push_back(trajectory);
    }
    server.SetTrajectories(trajectories);
    for (const json& item : script.value("images", json::array())) {
        ImageFixture image;
        image.deviceName = item.value("deviceName", "");
        image.scalarType = item.value("scalarType", image.scalarType);
        image.dimensions = ArrayOf<int, 3>(item.value("dimensions", json()), image.dimensions);
        image.spacing = ArrayOf<float, 3>(item.value("spacing", json()), image.spacing);
        server.AddImage(image);
    }
    if (script.contains("tracking")) {
        const json& tracking = script["tracking"];
        std::vector<ToolFixture> tools;
        for (const json& item : tracking.value("tools", json::array())) {
            ToolFixture tool;
            tool.name = item.value("name", "");
            tool.type = item.value("type", tool.type);
            tool.matrix = ArrayOf<float, 16>(item.value("matrix", json()), tool.matrix);
            tools.push_back(tool);
        }
        server.SetTracking(tools, std::chrono::milliseconds(tracking.value("periodMs", 40)));
    }
}

int Usage() {
    std::fprintf(stderr, "usage: igtl_test_server --script S.json --report R.json [--time-limit 60]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string scriptPath, reportPath;
    int timeLimit = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc)
            return Usage();
        if (argument == "--script")
            scriptPath = argv[++i];
        else if (argument == "--report")
            reportPath = argv[++i];
        else if (argument == "--time-limit")
            timeLimit = std::atoi(argv[++i]);
        else
            return Usage();
    }
    if (scriptPath.empty() || reportPath.empty() || timeLimit <= 0)
        return Usage();
    json script;
    try {
        std::ifstream file(scriptPath);
        script = json::parse(file);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "igtl_test_server: cannot read the script: %s\n", error.what());
        return 1;
    }

    IgtlTestServer server{std::chrono::seconds(timeLimit)};
    try {
        LoadScript(script, server);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "igtl_test_server: bad script: %s\n", error.what());
        return 1;
    }
    std::cout << "PORT " << server.GetServerPort() << std::endl;

    // Until the client has come and gone, or the time limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimit);
    while (std::chrono::steady_clock::now() < deadline && !server.ClientGone())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool connected = server.ClientConnected() || server.ClientGone();
    const bool gone = server.ClientGone();
    json report;
    report["clientConnected"] = connected;
    report["clientGone"] = gone;
    report["received"] = json::array();
    for (const auto& message : server.Received())
        report["received"].push_back(json{{"type", message.type}, {"name", message.name}});
    const std::string partPath = reportPath + ".part";
    {
        std::ofstream file(partPath);
        file << report.dump(2) << "\n";
        if (!file)
            return 1;
    }
    return std::rename(partPath.c_str(), reportPath.c_str()) == 0 ? 0 : 1;
}
