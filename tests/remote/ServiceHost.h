// Runs tests/remote/service_host.py: writes its script, starts it with an argument vector,
// connects to the port it prints and collects its report when it ends.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "TestSupport.h"
#include "platform/Process.h"
#include "platform/Sockets.h"
#include "remote/Scrambler.h"

class ServiceHost {
  public:
    // The host's root is folder + "/host"; script and report lie beside it.
    explicit ServiceHost(const std::string& folder);
    ~ServiceHost();

    // The generator constants the host uses (default: the client's constants in force).
    void SetConstants(const ScramblerState& constants) { constants_ = constants; }
    const std::string& Root() const { return root_; }
    // Where the host listens on 127.0.0.1 (known after Start).
    uint16_t Port() const { return port_; }

    // Starts the host on the steps; false when it does not report its port.
    // The time limit only ends a hung host.
    bool Start(const nlohmann::json& steps, int timeLimitSeconds = testing_support::HangTimeoutSeconds);
    // A client socket connected to the host; its reads and writes time out only on a hang
    // unless a test that is about the time-out gives its own.
    TcpSocket Connect(int32_t ioTimeoutMs = testing_support::HangTimeoutMs);
    // Waits for the host to end (killing it when it outlives its time limit) and returns its
    // report; "exit" holds its exit status.
    nlohmann::json Finish();

  private:
    std::string folder_;
    std::string root_;
    ScramblerState constants_;
    ChildProcess process_;
    uint16_t port_ = 0;
    int timeLimitSeconds_ = testing_support::HangTimeoutSeconds;
};

// Shorthands for script steps.
nlohmann::json SendText(const std::string& text);
nlohmann::json ExpectText(const std::string& text);
nlohmann::json ExpectHex(const std::string& hex);
std::string ToHex(const std::string& bytes);
