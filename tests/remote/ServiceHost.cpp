/*
 * Runs a helper process for a test and speaks to it over files, a pipe and a loopback socket.
 * Start writes the steps to disk, launches the child and learns its port from the child's first
 * output line; Connect then dials that port. Finish waits for the child to exit and turns the
 * report file into JSON. The constants go in on the command line, so a change to them must come
 * before Start.
 */
#include "ServiceHost.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

ServiceHost::ServiceHost(const std::string& folder)
    : folder_(folder), root_(folder + "/host"), constants_(ScramblerState::FromSettings()) {
    std::filesystem::create_directories(root_);
}

ServiceHost::~ServiceHost() {
    process_.Kill();
}

bool ServiceHost::Start(const nlohmann::json& steps, int timeLimitSeconds) {
    timeLimitSeconds_ = timeLimitSeconds;
    testing_support::WriteFileBytes(folder_ + "/script.json", nlohmann::json{{"steps", steps}}.dump());
    // A report left by an earlier run in this folder would otherwise be read by Finish as the new
    // one.
    std::filesystem::remove(folder_ + "/report.json");
    const std::vector<std::string> arguments = {OCULENT_PYTHON3,
                                                "-I",
                                                OCULENT_SERVICE_HOST,
                                                "--root",
                                                root_,
                                                "--script",
                                                folder_ + "/script.json",
                                                "--report",
                                                folder_ + "/report.json",
                                                "--addend",
                                                std::to_string(constants_.addend),
                                                "--modulus",
                                                std::to_string(constants_.modulus),
                                                "--multiplier",
                                                std::to_string(constants_.multiplier),
                                                "--time-limit",
                                                std::to_string(timeLimitSeconds)};
    if (!process_.Start(arguments, true))
        return false;
    std::string line;
    // The rfind at position 0 is a prefix test: "PORT 40123" passes, and substr(5) leaves "40123".
    if (!process_.ReadOutputLine(line, testing_support::HangTimeoutMs) || line.rfind("PORT ", 0) != 0)
        return false;
    port_ = static_cast<uint16_t>(std::stoi(line.substr(5)));
    return true;
}

TcpSocket ServiceHost::Connect(int32_t ioTimeoutMs) {
    return ConnectTcp("127.0.0.1", port_, ioTimeoutMs);
}

nlohmann::json ServiceHost::Finish() {
    int status = -1;
    // Ten seconds beyond the host's own limit let it stop by itself and still write a report.
    if (!process_.Wait((timeLimitSeconds_ + 10) * 1000, status)) {
        process_.Kill();
        ADD_FAILURE() << "the service host outlived its time limit";
        return nlohmann::json{{"ok", false}, {"exit", -1}};
    }
    // With exceptions off, a missing or broken report yields a discarded value, replaced below by
    // a failing one.
    nlohmann::json report =
        nlohmann::json::parse(testing_support::ReadFileBytes(folder_ + "/report.json"), nullptr, false);
    if (report.is_discarded())
        report = nlohmann::json{{"ok", false}, {"mismatch", "no report"}};
    report["exit"] = status;
    return report;
}

nlohmann::json SendText(const std::string& text) {
    return {{"op", "send"}, {"text", text}};
}
nlohmann::json ExpectText(const std::string& text) {
    return {{"op", "expect"}, {"text", text}};
}
nlohmann::json ExpectHex(const std::string& hex) {
    return {{"op", "expect"}, {"hex", hex}};
}

std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, so byte 0xAB indexes digits 10 and 11, giving "ab", instead of a negative
    // position.
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}
