// The update runner: a thread that, per run, holds a plain-text dialogue with every remote
// service host of "Oculent/Oculent.ini" on a connection of its own (log in, download folders
// and modules into "Download/", install them into "Oculent/", upload "Oculent/Logs/", goodbye)
// and then keeps only the newest log files. ServerInterface::PerformUpdate starts it.
//
// The flags are written by the runner's thread only and read by the main thread.
// Stopping is cooperative: the stop request shuts the connection down, a copy in progress is
// ended by the runner's thread, and Run checks the stop flag between steps and files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/LocalAddress.h"
#include "platform/Sockets.h"
#include "remote/ReceivedNames.h"
#include "remote/ServerInterface.h"

class LogPhases;
class PortSettings;

class Runner : public UpdateRunner {
  public:
    static constexpr int32_t KeptLogFiles = 25;
    static constexpr uint32_t CopyBoundMs = 600000;
    static constexpr int32_t CopyWaitSliceMs = 50;
    static constexpr size_t MessageReserve = 65536;
    // "Welcome To MN" and a count reply "from its tenth byte on".
    static constexpr char Greeting[] = "Welcome To MN";
    static constexpr size_t CountOffset = 9;

    struct Options {
        std::string programFolder;                                 // GetWorkingDirectory() when empty
        PortSettings* portSettings = nullptr;                      // ProcessPortSettings() when null
        std::function<std::vector<InterfaceAddress>()> interfaces; // ListInterfaceAddresses when empty
        uint32_t copyBoundMs = CopyBoundMs;
    };

    Runner();
    explicit Runner(Options options);
    ~Runner() override;

    uint32_t Run(uint32_t argument) override;
    void OnStopRequested() override;

    bool Busy() const override { return busy_.load() != 0; }
    bool Succeeded() const override { return succeeded_.load() != 0; }
    bool Finished() const override { return finished_.load() != 0; }
    const std::string& LocalAddress() const { return localAddress_; }

    // Copies the folder from into the folder to (both relative to the program folder) with
    // /bin/cp, never a shell; a missing from is made first. True when the copy succeeded.
    bool CopyDirectory(const std::string& from, const std::string& to);
    // Connects to the host at the port with the read time-out; logs the failure.
    bool ConnectSocket(TcpSocket& socket, uint16_t port, const std::string& host);

  private:
    bool Dialogue(const std::string& host, uint16_t port);
    bool Talk(const TcpSocket& socket, LogPhases& phases);
    // A count reply: at least 10 bytes, "%lld" from the tenth byte on, within 32 bits.
    bool ReadCountReply(const TcpSocket& socket, int32_t& count);
    void PruneLogs();
    void SetSocket(const TcpSocket& socket);
    void CloseSocket();

    Options options_;
    PortSettings* settings_ = nullptr;
    std::string localAddress_;
    ReceiveFolders downloads_;
    int32_t readTimeoutMs_ = 0;
    std::vector<unsigned char> message_;

    std::atomic<uint8_t> succeeded_{0};
    std::atomic<uint8_t> busy_{0};
    std::atomic<uint8_t> finished_{0};

    std::mutex socketMutex_; // guards socket_ between the runner and the stop request
    TcpSocket socket_;
};

// Makes ServerInterface create this runner.
void RegisterUpdateRunner();
