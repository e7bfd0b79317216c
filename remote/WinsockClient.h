// One TCP connection to one remote service host and the client side of its text commands:
// connecting with a greeting (keep-alive) and a seed exchange that switches the link to
// scrambled text, keep-alive, goodbye, and the file and text dialogues. Every operation runs
// on the owning worker thread; other threads only read the status through the getters.
//
// A dialogue that fails in a way that needs a fresh connection records one pending reconnect;
// the entry points (Connect, KeepAlive, SendFile, GetFile) then work them off in a loop of at
// most MaxReconnectsInARow, so a host that keeps answering wrongly never nests reconnects.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Sockets.h"
#include "remote/FileNameMappers.h"
#include "remote/Scrambler.h"

class PortSettings;

class WinsockClient {
  public:
    // Replies of the greeting, the seed exchange, the file dialogues and send-text are at most
    // this long.
    static constexpr uint32_t ReplyCap = 65536;
    static constexpr int MaxReconnectsInARow = 3;
    static constexpr int ReplyReadAttempts = 100;

    // (host, port, time-out in ms) → a connected socket, or an invalid one with the last socket
    // error set. ConnectTcp unless a test injects another.
    using Connector = std::function<TcpSocket(const std::string& host, uint16_t port, int32_t ioTimeoutMs)>;

    struct Options {
        PortSettings* portSettings = nullptr;     // ProcessPortSettings() when null
        Connector connector;                      // ConnectTcp when empty
        std::string saveFolderName = "SaveFiles"; // received files stay in "Oculent/Tess/" + this
        std::string localAddress;                 // LocalIPv4Address() when empty
    };

    explicit WinsockClient(const std::string& host);
    WinsockClient(const std::string& host, Options options);
    virtual ~WinsockClient();
    WinsockClient(const WinsockClient&) = delete;
    WinsockClient& operator=(const WinsockClient&) = delete;

    // Returns connected.
    bool Connect(bool skipKeepAlive, bool withSeedExchange);
    void Disconnect();
    void KeepAlive();
    void SeedExchange();
    bool WriteText(const std::string& text);
    // One message, unscrambled when scrambled; empty and false on failure.
    bool ReadText(std::string& text, uint32_t maximum = ReplyCap);
    bool SendFile(const std::string& path, const FileNameMapper& mapper, const std::string& subFolder,
                  const std::string& folder);
    bool GetFile(const std::string& fileName);
    // The Winsock name of the code. A connection-loss code also shuts the socket down, closes it
    // and clears connected (with an empty error line when it was set).
    std::string ErrorCode(int32_t code);
    void GetPeerIP();

    // Asked once the worker is to stop: no reconnect starts after it returns true.
    void SetStopQuery(std::function<bool()> stopRequested);
    // From another thread: ends a blocked read on the current socket and on any socket opened
    // later, so a stopping worker is never held by a silent host.
    void ShutdownReceive();

    // Status, safe to read from any thread.
    bool IsConnected() const { return connected_.load(); }
    bool IsScrambled() const { return scrambled_.load(); }
    int32_t Port() const { return port_.load(); }
    int32_t LastConnectionError() const { return lastConnectionError_.load(); }
    void SetLastConnectionError(int32_t code) { lastConnectionError_.store(code); }
    std::string Host() const;
    std::string ReportedName() const;
    std::string PeerAddressText() const;
    const std::string& LocalAddress() const { return localAddress_; }

  private:
    struct Reconnect {
        bool skipKeepAlive;
        bool withSeedExchange;
    };

    bool ConnectOnce(bool skipKeepAlive, bool withSeedExchange);
    void KeepAliveConnected();
    bool SendFileOnce(const std::string& path, const FileNameMapper& mapper, const std::string& subFolder,
                      const std::string& folder);
    bool GetFileOnce(const std::string& fileName);
    // The reply of a file dialogue: up to ReplyReadAttempts reads; empty when all fail or one
    // fails with a connection-loss code.
    std::string ReadReply();
    void RequestReconnect(bool skipKeepAlive, bool withSeedExchange);
    void RunPendingReconnects();
    bool StopRequested() const;
    void RebuildPrefix();
    // Puts the new socket in place (closing an older one) under the socket lock.
    void InstallSocket(const TcpSocket& socket);
    bool CloseSocket();
    PortSettings& Settings();

    Options options_;
    std::string localAddress_;
    std::function<bool()> stopRequested_;

    // Written by the worker only; ShutdownReceive reads it under the lock.
    TcpSocket socket_;
    std::mutex socketMutex_;
    bool stopping_ = false; // under socketMutex_

    std::vector<unsigned char> buffer_;
    std::string prefix_;
    ScramblerState scrambler_;
    std::optional<Reconnect> pendingReconnect_;

    std::atomic<bool> connected_{false};
    std::atomic<bool> scrambled_{false};
    std::atomic<int32_t> port_{0};
    std::atomic<int32_t> lastConnectionError_{-1};

    mutable std::mutex textMutex_; // guards the texts below; never held during I/O
    std::string host_;
    std::string reportedName_;
    std::string peerAddress_;
};

// Codes that mean the connection is gone: 10038, 10053, 10054, 10056, 10060, 10065.
bool IsConnectionLossCode(int32_t code);
