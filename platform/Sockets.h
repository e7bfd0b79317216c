// Blocking TCP sockets with an I/O time-out, reporting failures as Winsock error numbers, so
// the remote-service code logs and compares the error names it always has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Winsock numbers the callers compare against.
namespace WinsockError {
inline constexpr int32_t NoBuffers = 10055;         // WSAENOBUFS
inline constexpr int32_t NotSocket = 10038;         // WSAENOTSOCK
inline constexpr int32_t ConnectionAborted = 10053; // WSAECONNABORTED
inline constexpr int32_t ConnectionReset = 10054;   // WSAECONNRESET
inline constexpr int32_t TimedOut = 10060;          // WSAETIMEDOUT
inline constexpr int32_t ConnectionRefused = 10061; // WSAECONNREFUSED
inline constexpr int32_t Disconnected = 10101;      // WSAEDISCON: the peer closed in order
} // namespace WinsockError

// A socket handle with the time-out its sends and receives wait at most. A plain value like
// the Winsock handle it replaces: copies refer to the same socket, and Close invalidates only
// the copy it is given.
struct TcpSocket {
    int descriptor = -1;
    int32_t ioTimeoutMs = 120000; // 0 or less waits without limit

    bool IsValid() const { return descriptor >= 0; }
};

// The process-wide start: ignores SIGPIPE once, so a send to a closed peer fails instead of
// ending the process. Cannot fail; calling it again does nothing.
void SocketStartup();

// The Winsock number of the calling thread's last failed socket call (0 before any failure).
int32_t LastSocketError();
void SetLastSocketError(int32_t code);

// errno → Winsock number (values without a Winsock counterpart stay as they are).
int32_t WinsockErrorFromErrno(int error);
// getaddrinfo result → Winsock number.
int32_t WinsockErrorFromAddressLookup(int result, int error);

// Resolves the host (name or dotted address) to its first IPv4 address and connects, waiting
// at most the time-out; TCP_NODELAY on. An invalid socket on failure (see LastSocketError).
TcpSocket ConnectTcp(const std::string& host, uint16_t port, int32_t ioTimeoutMs);
// A listening socket on 127.0.0.1; port 0 picks a free one, reported in boundPort.
TcpSocket ListenLoopback(uint16_t port, uint16_t& boundPort, int32_t ioTimeoutMs);
// Waits up to the listener's time-out for one connection; the new socket gets the time-out.
TcpSocket Accept(const TcpSocket& listener, int32_t ioTimeoutMs);

// Bytes sent (at least 1), or -1. Waits for room up to the time-out (then WSAETIMEDOUT).
int64_t Send(const TcpSocket& socket, const void* data, size_t count);
// Bytes received (at least 1), 0 when the peer has closed (last error WSAEDISCON), or -1.
// Waits for data up to the time-out (then WSAETIMEDOUT). A count of 0 returns 0 at once.
int64_t Recv(const TcpSocket& socket, void* data, size_t count);

// The dotted IPv4 address of the connected peer; false when it cannot be read.
bool PeerAddress(const TcpSocket& socket, std::string& dotted);

bool ShutdownSend(const TcpSocket& socket);
bool ShutdownReceive(const TcpSocket& socket);
// Shuts a descriptor owned by a library down in both directions: a receive blocked on it in
// another thread returns 0 and later sends fail, while the descriptor number stays taken until
// its owner closes it.
bool ShutdownDescriptor(int descriptor);
// Receives whatever has arrived on a descriptor owned by a library, without waiting: the count
// (above 0), 0 when the connection ended, -1 when nothing has arrived yet or on failure (the
// owner's own receive then reports it).
int64_t ReceiveArrived(int descriptor, void* data, size_t count);
// Closes and invalidates the handle; false (WSAENOTSOCK) for an invalid one.
bool Close(TcpSocket& socket);
void SetIoTimeout(TcpSocket& socket, int32_t ioTimeoutMs);
