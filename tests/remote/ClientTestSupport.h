// Shared pieces of the remote-service client tests: settings files, script steps of the
// greeting and the seed exchange, the workers' own logs and bounded polling.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "TestSupport.h"
#include "remote/PortSettings.h"

// Writes folder + "/Port.cfg" and returns settings that read it.
std::unique_ptr<PortSettings> MakePortSettings(const std::string& folder, int port, int readTimeoutSeconds,
                                               bool shouldUpdate = false);

// The host's side of the greeting: expects the keep-alive, answers with the name.
nlohmann::json GreetingSteps(const std::string& name);
// The host's side of a good seed exchange with its number.
nlohmann::json SeedSteps(int64_t value);
// The seed exchange's echoed prefix: "Do it better, faster, stronger: ".
extern const char SeedPrefix[];
nlohmann::json AcceptStep();
nlohmann::json ExpectPrefix(const std::string& prefix, bool scrambled = false);
nlohmann::json ExpectScrambled(const std::string& text);
nlohmann::json SendScrambled(const std::string& text);
// Joins step lists into one.
nlohmann::json Steps(std::initializer_list<nlohmann::json> parts);

// Everything the worker threads logged below folder + "/Oculent/Logs".
std::string WorkerLogs(const std::string& folder);
int CountOf(const std::string& text, const std::string& part);
// The log line holding the text; empty when none does.
std::string LineWith(const std::string& log, const std::string& text);

// Polls until the condition holds; false after a bound only a hang reaches.
bool WaitUntil(const std::function<bool()>& condition, int seconds = testing_support::HangTimeoutSeconds);
