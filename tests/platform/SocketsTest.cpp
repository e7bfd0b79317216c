// TCP sockets on 127.0.0.1: Winsock numbers for errno values and for the failures callers see.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <thread>
#include <vector>

#include "platform/Sockets.h"

namespace {

// Some errno values share a number: EBADF and ENOTSOCK both give 10038, ECONNABORTED and EPIPE
// both 10053. The last two rows, ENOENT and EIO, come back unchanged.
TEST(SocketErrorTest, MapsErrnoToWinsockNumbers) {
    struct Case {
        int error;
        int32_t winsock;
    };
    const Case cases[] = {
        {EACCES, 10013},          {EFAULT, 10014},       {EINVAL, 10022},
        {EMFILE, 10024},          {EAGAIN, 10035},       {EWOULDBLOCK, 10035},
        {EINPROGRESS, 10036},     {EALREADY, 10037},     {EBADF, 10038},
        {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},
        {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
        {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},
        {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},
        {ENETDOWN, 10050},        {ENETUNREACH, 10051},  {ENETRESET, 10052},
        {ECONNABORTED, 10053},    {EPIPE, 10053},        {ECONNRESET, 10054},
        {ENOBUFS, 10055},         {EISCONN, 10056},      {ENOTCONN, 10057},
        {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061},    {ELOOP, 10062},        {ENAMETOOLONG, 10063},
        {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},
        {EUSERS, 10068},          {EDQUOT, 10069},       {ESTALE, 10070},
        {EREMOTE, 10071},         {ENOENT, ENOENT},      {EIO, EIO},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinsockErrorFromErrno(c.error), c.winsock) << "errno " << c.error;
}

// The second argument is an errno value that matters for EAI_SYSTEM: ECONNREFUSED there gives
// 10061, the same number as in the errno table.
TEST(SocketErrorTest, MapsAddressLookupFailures) {
    EXPECT_EQ(WinsockErrorFromAddressLookup(EAI_NONAME, 0), 11001);
    EXPECT_EQ(WinsockErrorFromAddressLookup(EAI_AGAIN, 0), 11002);
    EXPECT_EQ(WinsockErrorFromAddressLookup(EAI_FAIL, 0), 11003);
    EXPECT_EQ(WinsockErrorFromAddressLookup(EAI_NODATA, 0), 11004);
    EXPECT_EQ(WinsockErrorFromAddressLookup(EAI_SYSTEM, ECONNREFUSED), 10061);
}

// A new thread starts with 0 although this one has just stored 10054, and the 10060 it stores
// doesn't come back here. The join makes sure that the other thread's write has happened before
// the last check.
TEST(SocketErrorTest, LastErrorBelongsToItsThread) {
    SetLastSocketError(10054);
    std::thread other([] {
        EXPECT_EQ(LastSocketError(), 0);
        SetLastSocketError(10060);
    });
    other.join();
    EXPECT_EQ(LastSocketError(), 10054);
}

// A connected client and server within one process, with the listener kept open beside them. Port
// 0 lets the system choose a free port, which ListenLoopback hands back through its reference
// argument.
class LoopbackPair : public ::testing::Test {
  protected:
    void SetUp() override {
        uint16_t port = 0;
        listener = ListenLoopback(0, port, 5000);
        ASSERT_TRUE(listener.IsValid());
        // Connecting before Accept works on a single thread, because the kernel completes the
        // connection while it waits in the listener's queue.
        client = ConnectTcp("127.0.0.1", port, 5000);
        ASSERT_TRUE(client.IsValid());
        server = Accept(listener, 5000);
        ASSERT_TRUE(server.IsValid());
    }
    void TearDown() override {
        // The check is needed because a test may have closed its end already, and because TearDown
        // also runs after an assertion in SetUp has failed partway.
        for (TcpSocket* socket : {&client, &server, &listener}) {
            if (socket->IsValid())
                Close(*socket);
        }
    }

    TcpSocket listener, client, server;
};

TEST_F(LoopbackPair, CarriesBytesBothWays) {
    const char hello[] = "hello";
    ASSERT_EQ(Send(client, hello, 5), 5);
    // Only the five letters are sent, without the terminating zero; the zeroed buffer supplies it
    // for the string comparison.
    char received[8] = {};
    ASSERT_EQ(Recv(server, received, sizeof received), 5);
    EXPECT_STREQ(received, "hello");
}

TEST_F(LoopbackPair, OrderlyCloseReadsAsDisconnect) {
    ASSERT_TRUE(ShutdownSend(server));
    char byte = 0;
    // The end of the stream reads as 0 rather than -1, yet it still sets the last error, so a
    // caller can look there in both cases.
    EXPECT_EQ(Recv(client, &byte, 1), 0);
    EXPECT_EQ(LastSocketError(), WinsockError::Disconnected);
}

TEST_F(LoopbackPair, ShutdownDescriptorWakesABlockedReceiveAndFailsLaterSends) {
    SetIoTimeout(client, 0);
    // Starts at a value that neither the end of the stream (0) nor a failure (-1) gives, so the
    // check after the join shows that the receive really returned.
    int64_t received = -2;
    std::thread reader([&] {
        char byte = 0;
        received = Recv(client, &byte, 1);
    });
    // The reader may not have reached Recv yet; the result is 0 in either order, since a receive
    // begun after the shutdown also finds the end of the stream.
    ASSERT_TRUE(ShutdownDescriptor(client.descriptor));
    reader.join();
    EXPECT_EQ(received, 0);
    char byte = 'x';
    EXPECT_EQ(Send(client, &byte, 1), -1);
    EXPECT_TRUE(client.IsValid()); // the descriptor stays taken until it is closed
    EXPECT_FALSE(ShutdownDescriptor(-1));
    EXPECT_EQ(LastSocketError(), WinsockError::NotSocket);
}

TEST_F(LoopbackPair, SilentPeerTimesOut) {
    SetIoTimeout(client, 200);
    char byte = 0;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Recv(client, &byte, 1), -1);
    // Only the lower bound is checked, as a busy machine may wake the thread much later than 200
    // ms.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
    EXPECT_EQ(LastSocketError(), WinsockError::TimedOut);
}

TEST_F(LoopbackPair, SendToClosedPeerFailsWithoutSignal) {
    Close(server);
    // One megabyte a time, 64 at most, is meant to outrun the socket buffers; the loop stops at
    // the first negative result.
    std::vector<char> block(1 << 20, 'x');
    int64_t result = 0;
    // The first sends may still be buffered; the peer's reset fails a later one.
    for (int i = 0; i < 64 && result >= 0; ++i)
        result = Send(client, block.data(), block.size());
    EXPECT_EQ(result, -1);
    // Which error comes depends on timing: a reset connection gives ECONNRESET, a later write
    // gives EPIPE, which maps to ConnectionAborted. A SIGPIPE let through would end the whole test
    // program.
    EXPECT_TRUE(LastSocketError() == WinsockError::ConnectionAborted ||
                LastSocketError() == WinsockError::ConnectionReset)
        << LastSocketError();
}

TEST(SocketTest, InvalidSocketIsNotASocket) {
    TcpSocket none;
    char byte = 0;
    EXPECT_EQ(Send(none, &byte, 1), -1);
    EXPECT_EQ(LastSocketError(), WinsockError::NotSocket);
    EXPECT_EQ(Recv(none, &byte, 1), -1);
    EXPECT_EQ(LastSocketError(), WinsockError::NotSocket);
    EXPECT_FALSE(Close(none));
    EXPECT_FALSE(ShutdownSend(none));
}

TEST(SocketTest, RefusedConnection) {
    uint16_t port = 0;
    // Listening first yields a port number that was free a moment ago, instead of a fixed one that
    // some other program might hold.
    TcpSocket listener = ListenLoopback(0, port, 1000);
    ASSERT_TRUE(listener.IsValid());
    Close(listener); // the port is free again and nobody listens
    TcpSocket socket = ConnectTcp("127.0.0.1", port, 2000);
    EXPECT_FALSE(socket.IsValid());
    EXPECT_EQ(LastSocketError(), WinsockError::ConnectionRefused);
}

TEST(SocketTest, UnknownHostIsNotFound) {
    TcpSocket socket = ConnectTcp("no-such-host.invalid", 80, 2000);
    EXPECT_FALSE(socket.IsValid());
    // The .invalid domain is reserved and never resolves, but the resolver's answer varies with
    // the machine's network, so each of the four lookup errors is accepted.
    EXPECT_TRUE(LastSocketError() >= 11001 && LastSocketError() <= 11004) << LastSocketError();
}

TEST(SocketTest, AcceptWaitsAtMostTheTimeOut) {
    uint16_t port = 0;
    TcpSocket listener = ListenLoopback(0, port, 100);
    ASSERT_TRUE(listener.IsValid());
    // Nobody connects, so the wait runs out and gives an invalid socket.
    EXPECT_FALSE(Accept(listener, 100).IsValid());
    EXPECT_EQ(LastSocketError(), WinsockError::TimedOut);
    Close(listener);
}

} // namespace
