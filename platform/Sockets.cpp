/*
 * Offers blocking-style IPv4 TCP calls with time-outs on top of poll, and reports failures as
 * Winsock error numbers. ConnectTcp, ListenLoopback and Accept produce a TcpSocket that carries
 * its descriptor and time-out; Send and Recv wait under that time-out, and Close ends the
 * descriptor's life. Most failures pass through Fail, which stores the code for LastSocketError on
 * the same thread, so a caller should read it there before its next socket call.
 */
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One value per thread, so a failure on one thread does not overwrite the code another is about to
// read. Success does not reset it.
thread_local int32_t lastSocketError = 0;

// Returning the code allows "return Fail(code), false", which records the error and gives the
// caller its result in one statement.
int32_t Fail(int32_t code) {
    lastSocketError = code;
    return code;
}

// Must run before another call that could change errno.
int32_t FailWithErrno() {
    return Fail(WinsockErrorFromErrno(errno));
}

using Clock = std::chrono::steady_clock;

// Milliseconds left before the deadline, or -1 for no limit.
int RemainingMs(bool limited, Clock::time_point deadline) {
    if (!limited)
        return -1;
    // Rounded up, so the wait never ends before the deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // With 0.4 ms left this gives 1, and with the deadline passed it gives 0, which makes poll
    // return at once instead of waiting without limit as -1 would.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the socket is ready for the events, the time-out expires (WSAETIMEDOUT) or poll
// fails. Signals interrupting the wait do not count.
bool WaitReady(int descriptor, short events, int32_t timeoutMs) {
    // A time-out of 0 or less means no limit. The deadline is fixed once, so repeated signals
    // shorten the remaining wait instead of restarting it.
    const bool limited = timeoutMs > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd entry{descriptor, events, 0};
        int result = ::poll(&entry, 1, RemainingMs(limited, deadline));
        if (result > 0)
            return true; // errors and hang-ups are reported by the call that follows
        if (result == 0 && limited && Clock::now() < deadline)
            continue;
        if (result == 0) {
            Fail(WinsockError::TimedOut);
            return false;
        }
        if (errno != EINTR) {
            FailWithErrno();
            return false;
        }
    }
}

// The time-out is just stored for later waits. On failure the descriptor stays negative and the
// error is already recorded, so callers test IsValid and return. SOCK_CLOEXEC keeps the socket out
// of programs started later.
TcpSocket MakeSocket(int32_t ioTimeoutMs) {
    TcpSocket socket;
    socket.ioTimeoutMs = ioTimeoutMs;
    socket.descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket.descriptor < 0)
        FailWithErrno();
    return socket;
}

// Used on failure paths: it leaves the recorded socket error alone, so the caller still sees the
// reason for the failure and not the result of this close.
void CloseQuietly(TcpSocket& socket) {
    if (socket.descriptor >= 0)
        ::close(socket.descriptor);
    socket.descriptor = -1;
}

bool SetBlocking(int descriptor, bool blocking) {
    int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0)
        return false;
    // Changes the one flag and keeps the other status flags as they were read.
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(descriptor, F_SETFL, flags) == 0;
}

} // namespace

void SocketStartup() {
    static std::once_flag started;
    // Writing to a connection the peer has closed would otherwise end the process by SIGPIPE;
    // ignored, it shows up as EPIPE, which maps to 10053. The setting is process-wide and made
    // once.
    std::call_once(started, [] { std::signal(SIGPIPE, SIG_IGN); });
}

int32_t LastSocketError() {
    return lastSocketError;
}

void SetLastSocketError(int32_t code) {
    lastSocketError = code;
}

// ECONNREFUSED becomes 10061, for example. Several errno values may share a code, as EBADF and
// ENOTSOCK do, so the mapping cannot be reversed. A value without a case comes back unchanged:
// ENOMEM stays 12, and 0 stays 0.
int32_t WinsockErrorFromErrno(int error) {
    switch (error) {
    case EACCES:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
        return 10024;
    case EAGAIN:
        return 10035; // EWOULDBLOCK is the same number on Linux
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case EBADF:
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EPFNOSUPPORT:
        return 10046;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
    case EPIPE:
        return 10053;
    case ECONNRESET:
        return 10054;
    case ENOBUFS:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ESHUTDOWN:
        return 10058;
    case ETOOMANYREFS:
        return 10059;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case ELOOP:
        return 10062;
    case ENAMETOOLONG:
        return 10063;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    case ENOTEMPTY:
        return 10066;
    case EUSERS:
        return 10068;
    case EDQUOT:
        return 10069;
    case ESTALE:
        return 10070;
    case EREMOTE:
        return 10071;
    default:
        return error;
    }
}

// The second argument is the errno saved from the lookup and matters for EAI_SYSTEM alone; the
// other results carry their own meaning.
int32_t WinsockErrorFromAddressLookup(int result, int error) {
    switch (result) {
    case 0:
        return 0;
    case EAI_NONAME:
        return 11001; // WSAHOST_NOT_FOUND
    case EAI_AGAIN:
        return 11002; // WSATRY_AGAIN
    case EAI_FAIL:
        return 11003; // WSANO_RECOVERY
    case EAI_NODATA:
        return 11004; // WSANO_DATA
    case EAI_SYSTEM:
        return WinsockErrorFromErrno(error);
    default:
        return 11003; // a lookup that cannot succeed by trying again
    }
}

// Resolves the host to IPv4 and tries the first address found. The time-out covers the connect,
// which starts after the lookup, and then stays with the socket for Send and Recv. An invalid
// socket means failure, with the reason in LastSocketError.
TcpSocket ConnectTcp(const std::string& host, uint16_t port, int32_t ioTimeoutMs) {
    SocketStartup();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int lookup = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (lookup != 0 || found == nullptr) {
        Fail(lookup != 0 ? WinsockErrorFromAddressLookup(lookup, errno) : 11001);
        return {};
    }
    sockaddr_in address{};
    // The address is copied out because the list is freed next. AF_INET in the hints makes it a
    // sockaddr_in. The lookup was given no service name, so the port is filled in separately, in
    // network byte order.
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    address.sin_port = htons(port);

    TcpSocket socket = MakeSocket(ioTimeoutMs);
    if (!socket.IsValid())
        return {};
    int on = 1;
    ::setsockopt(socket.descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    // Connect without blocking, so an unreachable host costs the time-out, not the kernel's.
    SetBlocking(socket.descriptor, false);
    if (::connect(socket.descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Both values mean that the connection attempt goes on in the background; calling connect
        // again is not needed, and waiting for POLLOUT tells when it is decided.
        if (errno != EINPROGRESS && errno != EINTR) {
            FailWithErrno();
            CloseQuietly(socket);
            return {};
        }
        if (!WaitReady(socket.descriptor, POLLOUT, ioTimeoutMs)) {
            CloseQuietly(socket);
            return {};
        }
        // The socket also turns writable when the attempt fails, so SO_ERROR gives the actual
        // outcome. When getsockopt itself fails, error is still 0 and errno is used instead.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            Fail(WinsockErrorFromErrno(error != 0 ? error : errno));
            CloseQuietly(socket);
            return {};
        }
    }
    // Later calls ask for non-blocking behaviour one by one with MSG_DONTWAIT, so the descriptor
    // goes back to its normal mode.
    SetBlocking(socket.descriptor, true);
    return socket;
}

TcpSocket ListenLoopback(uint16_t port, uint16_t& boundPort, int32_t ioTimeoutMs) {
    SocketStartup();
    boundPort = 0;
    TcpSocket socket = MakeSocket(ioTimeoutMs);
    if (!socket.IsValid())
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.descriptor, 8) != 0) {
        FailWithErrno();
        CloseQuietly(socket);
        return {};
    }
    // Reads the address back into the same structure, since a port asked for as 0 is known only
    // after bind.
    socklen_t length = sizeof address;
    if (::getsockname(socket.descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        FailWithErrno();
        CloseQuietly(socket);
        return {};
    }
    boundPort = ntohs(address.sin_port);
    return socket;
}

// Two time-outs are at work: the listener's own limits the wait for a connection, and the argument
// is stored in the accepted socket for its later Send and Recv.
TcpSocket Accept(const TcpSocket& listener, int32_t ioTimeoutMs) {
    if (!listener.IsValid()) {
        Fail(WinsockError::NotSocket);
        return {};
    }
    if (!WaitReady(listener.descriptor, POLLIN, listener.ioTimeoutMs))
        return {};
    TcpSocket socket;
    socket.ioTimeoutMs = ioTimeoutMs;
    do {
        socket.descriptor = ::accept4(listener.descriptor, nullptr, nullptr, SOCK_CLOEXEC);
    } while (socket.descriptor < 0 && errno == EINTR);
    if (socket.descriptor < 0) {
        FailWithErrno();
        return {};
    }
    int on = 1;
    ::setsockopt(socket.descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

// Sends once and returns the number of bytes taken, which may be less than count, so a caller with
// more to send must call again with the rest. -1 means failure or time-out.
int64_t Send(const TcpSocket& socket, const void* data, size_t count) {
    if (!socket.IsValid()) {
        Fail(WinsockError::NotSocket);
        return -1;
    }
    for (;;) {
        if (!WaitReady(socket.descriptor, POLLOUT, socket.ioTimeoutMs))
            return -1;
        // MSG_DONTWAIT keeps send from blocking beyond the time-out when the buffer has no room
        // after all; EAGAIN then leads back to WaitReady, with a fresh time-out. MSG_NOSIGNAL
        // prevents SIGPIPE for this call.
        ssize_t sent = ::send(socket.descriptor, data, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return sent;
        if (errno != EINTR && errno != EAGAIN) {
            FailWithErrno();
            return -1;
        }
    }
}

// Returns as soon as some bytes are there, possibly fewer than count. 0 for a non-zero count means
// that the peer has finished sending, with Disconnected recorded; -1 means failure or time-out.
int64_t Recv(const TcpSocket& socket, void* data, size_t count) {
    if (!socket.IsValid()) {
        Fail(WinsockError::NotSocket);
        return -1;
    }
    // Asking for nothing must not wait, nor be taken for a disconnect by the zero check below.
    if (count == 0)
        return 0;
    for (;;) {
        if (!WaitReady(socket.descriptor, POLLIN, socket.ioTimeoutMs))
            return -1;
        ssize_t received = ::recv(socket.descriptor, data, count, MSG_DONTWAIT);
        if (received > 0)
            return received;
        if (received == 0) {
            Fail(WinsockError::Disconnected);
            return 0;
        }
        if (errno != EINTR && errno != EAGAIN) {
            FailWithErrno();
            return -1;
        }
    }
}

// Gives the peer's IPv4 address without its port; dotted is left untouched on failure.
bool PeerAddress(const TcpSocket& socket, std::string& dotted) {
    if (!socket.IsValid())
        return Fail(WinsockError::NotSocket), false;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket.descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return FailWithErrno(), false;
    if (address.sin_family != AF_INET)
        return Fail(10047), false; // WSAEAFNOSUPPORT
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
        return FailWithErrno(), false;
    dotted = text;
    return true;
}

// The peer reads the end of the stream after the data already sent, while this side can still
// receive. The descriptor stays open and still needs Close.
bool ShutdownSend(const TcpSocket& socket) {
    if (!socket.IsValid())
        return Fail(WinsockError::NotSocket), false;
    if (::shutdown(socket.descriptor, SHUT_WR) != 0)
        return FailWithErrno(), false;
    return true;
}

// On Linux this also wakes a Recv waiting on another thread, which then sees the end of the
// stream.
bool ShutdownReceive(const TcpSocket& socket) {
    if (!socket.IsValid())
        return Fail(WinsockError::NotSocket), false;
    if (::shutdown(socket.descriptor, SHUT_RD) != 0)
        return FailWithErrno(), false;
    return true;
}

// Works on the bare number and ends both directions, which wakes waits on that socket. It does not
// close the descriptor; that stays with the owner of the TcpSocket.
bool ShutdownDescriptor(int descriptor) {
    if (descriptor < 0)
        return Fail(WinsockError::NotSocket), false;
    if (::shutdown(descriptor, SHUT_RDWR) != 0)
        return FailWithErrno(), false;
    return true;
}

// Takes what has already arrived, without waiting. -1 also covers "nothing there yet"; errno tells
// the cases apart, because LastSocketError is not updated here. 0 for a non-zero count is the end
// of the stream.
int64_t ReceiveArrived(int descriptor, void* data, size_t count) {
    for (;;) {
        const ssize_t received = ::recv(descriptor, data, count, MSG_DONTWAIT);
        if (received < 0 && errno == EINTR)
            continue;
        return received < 0 ? -1 : static_cast<int64_t>(received);
    }
}

bool Close(TcpSocket& socket) {
    if (!socket.IsValid())
        return Fail(WinsockError::NotSocket), false;
    // The descriptor is released even when close reports an error, so it is never closed twice.
    int result = ::close(socket.descriptor);
    // Marks the handle invalid, so a second Close on it returns false with NotSocket instead of
    // closing a number that may have been reused.
    socket.descriptor = -1;
    if (result != 0 && errno != EINTR)
        return FailWithErrno(), false;
    return true;
}

// Takes effect with the next wait on this handle, since Send, Recv and Accept read the field when
// they begin to wait; 0 or less removes the limit.
void SetIoTimeout(TcpSocket& socket, int32_t ioTimeoutMs) {
    socket.ioTimeoutMs = ioTimeoutMs;
}
