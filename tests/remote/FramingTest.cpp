// Messages on the wire against the scripted host: length field, payload, texts, caps, time-out,
// closes inside a message, and sends to a host that has gone.
#include <gtest/gtest.h>

#include <chrono>

#include "LogCapture.h"
#include "ServiceHost.h"
#include "TestSupport.h"
#include "remote/WinsockFile.h"

using nlohmann::json;

namespace {

// Members are built in this order and destroyed in reverse: the host needs the folder's path when
// it is made, and it is gone before the folder is removed. The log capture comes last, so it holds
// only what is logged after the host object exists.
class FramingTest : public ::testing::Test {
  protected:
    // Call this after closing the socket when the script ends in expect_close, because the host
    // finishes that step only once the client has closed.
    void ExpectHostOk() {
        json report = host.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report.dump();
        EXPECT_EQ(report["exit"], 0);
    }

    testing_support::TempFolder temp;
    ServiceHost host{temp.Path()};
    LogCapture log;
};

TEST_F(FramingTest, WritesLengthFieldThenPayload) {
    // The length field is four bytes, low byte first, and counts the payload only. "abc" gives 03
    // 00 00 00 and three bytes, and an empty text is the length field alone. "Goodbye" sent with
    // its zero counts 7 + 1 = 8 and ends in 00.
    ASSERT_TRUE(host.Start({{{"op", "expect_raw"}, {"hex", "03000000616263"}},
                            {{"op", "expect_raw"}, {"hex", "00000000"}},
                            {{"op", "expect_raw"}, {"hex", "08000000476f6f6462796500"}},
                            {{"op", "expect_close"}}}));
    TcpSocket socket = host.Connect();
    std::vector<unsigned char> buffer;
    EXPECT_TRUE(WinsockFile::SendText(buffer, socket, "abc"));
    EXPECT_TRUE(WinsockFile::SendText(buffer, socket, ""));
    EXPECT_TRUE(WinsockFile::SendTextWithZero(socket, "Goodbye"));
    Close(socket);
    ExpectHostOk();
}

TEST_F(FramingTest, ReadsEmptyMessageWithoutAnotherReceive) {
    // After the empty message the host waits for an answer: a second receive would hang until
    // the time-out instead of reading the empty payload at once.
    ASSERT_TRUE(host.Start({SendText(""), ExpectText("next"), {{"op", "expect_close"}}}));
    TcpSocket socket = host.Connect();
    // Starts with stale bytes, so the empty buffer afterwards shows that Read clears what was
    // there.
    std::vector<unsigned char> buffer = {1, 2, 3};
    EXPECT_TRUE(WinsockFile::Read(buffer, socket));
    EXPECT_TRUE(buffer.empty());
    EXPECT_TRUE(WinsockFile::SendText(buffer, socket, "next"));
    Close(socket);
    ExpectHostOk();
}

TEST(MessageBufferTest, KeepsTextUpToTheLimitWhole) {
    std::vector<unsigned char> buffer;
    // A text of exactly the limit is stored with nothing added to it. One character more is
    // refused as a whole and leaves the buffer empty, not cut to the limit.
    std::string text(WinsockFile::MaxTextLength, 'x');
    EXPECT_TRUE(WinsockFile::PutText(buffer, text));
    EXPECT_EQ(buffer.size(), WinsockFile::MaxTextLength);
    text.push_back('y');
    EXPECT_FALSE(WinsockFile::PutText(buffer, text));
    EXPECT_TRUE(buffer.empty());
}

TEST_F(FramingTest, ReadsLengthFieldArrivingInTwoParts) {
    // The split after byte 2 falls inside the four-byte length field. A TCP receive may return
    // fewer bytes than asked for, so Read has to gather all four before it uses the length 5.
    ASSERT_TRUE(host.Start(
        {{{"op", "raw"}, {"hex", "0500000068656c6c6f"}, {"split", {2}}, {"pause", 0.3}}, {{"op", "expect_close"}}}));
    TcpSocket socket = host.Connect();
    std::vector<unsigned char> buffer;
    ASSERT_TRUE(WinsockFile::Read(buffer, socket));
    EXPECT_EQ(MessageText(buffer), "hello");
    Close(socket);
    ExpectHostOk();
}

TEST_F(FramingTest, CloseInsideMessageFailsAtOnce) {
    struct Case {
        const char* what;
        json step;
    };
    // The first case holds two of the four length bytes. The second announces 10 bytes (0a) and
    // delivers three.
    const Case cases[] = {
        {"inside the length field", {{"op", "raw"}, {"hex", "0500"}}},
        {"inside the payload", {{"op", "raw"}, {"hex", "0a000000616263"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempFolder caseTemp;
        ServiceHost caseHost(caseTemp.Path());
        LogCapture caseLog;
        ASSERT_TRUE(caseHost.Start({c.step, {{"op", "close"}}}));
        TcpSocket socket = caseHost.Connect();
        std::vector<unsigned char> buffer;
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(WinsockFile::Read(buffer, socket));
        // Without this bound a Read that sat out its time-out would also return false and pass.
        EXPECT_LT(std::chrono::steady_clock::now() - started, testing_support::HangTimeout); // not the time-out
        EXPECT_TRUE(caseLog.Contains("|WinsockFile::Read READ ERROR WSAEDISCON")) << caseLog.Text();
        Close(socket);
        json report = caseHost.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report.dump();
    }
}

TEST_F(FramingTest, RefusesOverlongLengthBeforeAllocating) {
    // The length field claims 0xFFFFFFF0 = 4294967280 bytes for a one-byte payload. The limit in
    // the log line, 134217728, is 128 * 1024 * 1024.
    ASSERT_TRUE(host.Start({{{"op", "send"}, {"text", "x"}, {"frame_length", 0xFFFFFFF0u}}, {{"op", "expect_close"}}}));
    TcpSocket socket = host.Connect();
    std::vector<unsigned char> buffer;
    EXPECT_FALSE(WinsockFile::Read(buffer, socket));
    // Capacity is checked instead of size, since a buffer that was enlarged and then cleared would
    // also have size 0.
    EXPECT_TRUE(buffer.capacity() == 0);
    EXPECT_TRUE(log.Contains("READ ERROR TOO LONG 4294967280 134217728")) << log.Text();
    Close(socket);
    ExpectHostOk();
}

TEST_F(FramingTest, SilentHostTimesOut) {
    ASSERT_TRUE(host.Start({{{"op", "expect_close"}}}));
    TcpSocket socket = host.Connect(300);
    std::vector<unsigned char> buffer;
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(WinsockFile::Read(buffer, socket));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    // Checked before Close, whose own socket calls could replace the last error.
    EXPECT_EQ(LastSocketError(), WinsockError::TimedOut);
    EXPECT_TRUE(log.Contains("READ ERROR WSAETIMEDOUT")) << log.Text();
    Close(socket);
    ExpectHostOk();
}

TEST_F(FramingTest, SendToClosedHostFailsAndProcessLives) {
    ASSERT_TRUE(host.Start({{{"op", "close"}}}));
    TcpSocket socket = host.Connect();
    json report = host.Finish(); // the host has closed and ended
    EXPECT_TRUE(report["ok"].get<bool>());
    // Large enough not to fit into the socket's send buffer: a small send can succeed locally even
    // though the other end is gone. On POSIX systems such a send can also raise SIGPIPE, which
    // ends the process by default, so reaching the checks below is part of the test.
    std::vector<unsigned char> large(8 * 1024 * 1024, 0x5A);
    EXPECT_FALSE(WinsockFile::Write(socket, large.data(), static_cast<uint32_t>(large.size())));
    const std::string text = log.Text();
    // Matched only up to "WSAE", because the error for a vanished peer can differ with the moment
    // at which the send notices it.
    EXPECT_NE(text.find("|WinsockFile::Write WRITE ERROR 1 WSAE"), std::string::npos) << text;
    Close(socket);
}

} // namespace
