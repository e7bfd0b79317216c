/*
 * Builds the JSON steps that a scripted host plays against the remote-service clients, and reads
 * back what those clients left in their logs. The step builders return either one step object or
 * an array of steps, and Steps flattens a mix of both into the one list a host takes. The log
 * helpers work on plain text: WorkerLogs gathers it, then CountOf and LineWith search it.
 * WaitUntil bridges the gap to work done on other threads.
 */
#include "ClientTestSupport.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "ServiceHost.h"
#include "TestSupport.h"

const char SeedPrefix[] = "Do it better, faster, stronger: ";

std::unique_ptr<PortSettings> MakePortSettings(const std::string& folder, int port, int readTimeoutSeconds,
                                               bool shouldUpdate) {
    // The file is written before the settings object is made, so it is in place whenever the
    // settings read it.
    testing_support::WriteFileBytes(
        folder + "/Port.cfg", "<?xml version=\"1.0\" ?>\n<ConnectionPort Value=\"" + std::to_string(port) +
                                  "\" />\n<ShouldUpdate Value=\"" + (shouldUpdate ? "1" : "0") +
                                  "\" />\n<ReadTimeout Value=\"" + std::to_string(readTimeoutSeconds) + "\" />\n");
    return std::make_unique<PortSettings>(folder);
}

nlohmann::json GreetingSteps(const std::string& name) {
    return nlohmann::json::array({ExpectPrefix("Fall in: "), SendText("Reporting for Duty: " + name)});
}

nlohmann::json SeedSteps(int64_t value) {
    // The number goes out twice, as text after the echoed prefix and as the value of the seed
    // step, and the two must agree.
    return nlohmann::json::array(
        {ExpectPrefix(SeedPrefix), SendText(SeedPrefix + std::to_string(value)), {{"op", "seed"}, {"value", value}}});
}

nlohmann::json AcceptStep() {
    return {{"op", "accept"}};
}

nlohmann::json ExpectPrefix(const std::string& prefix, bool scrambled) {
    return {{"op", "expect"}, {"prefix", prefix}, {"scrambled", scrambled}};
}

nlohmann::json ExpectScrambled(const std::string& text) {
    return {{"op", "expect"}, {"text", text}, {"scrambled", true}};
}

nlohmann::json SendScrambled(const std::string& text) {
    return {{"op", "send"}, {"text", text}, {"scrambled", true}};
}

nlohmann::json Steps(std::initializer_list<nlohmann::json> parts) {
    nlohmann::json steps = nlohmann::json::array();
    for (const nlohmann::json& part : parts) {
        // Arrays are opened one level deep, so GreetingSteps and AcceptStep can be passed side by
        // side.
        if (part.is_array()) {
            for (const nlohmann::json& step : part)
                steps.push_back(step);
        } else {
            steps.push_back(part);
        }
    }
    return steps;
}

std::string WorkerLogs(const std::string& folder) {
    std::string text;
    for (const std::string& path : testing_support::FilesBelow(folder + "/Oculent/Logs")) {
        // rfind with position 0 tests the start of the file name only, so other threads' logs are
        // left out.
        if (std::filesystem::path(path).filename().string().rfind("WsCT", 0) == 0)
            text += testing_support::ReadFileBytes(path);
    }
    return text;
}

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string LineWith(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    if (at == std::string::npos)
        return std::string();
    const size_t start = log.rfind('\n', at);
    const size_t end = log.find('\n', at);
    // On the first line start is npos, and npos + 1 wraps to 0, so the length end - (start + 1) is
    // still right.
    return log.substr(start == std::string::npos ? 0 : start + 1,
                      end == std::string::npos ? std::string::npos : end - (start + 1));
}

bool WaitUntil(const std::function<bool()>& condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        // The clock is read only after the condition failed, so one that already holds succeeds
        // whatever the bound.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
