// The worker thread of one host: posting, absorbing and describing requests, the text
// dialogues, bounded history and the end after a disconnect request.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "ClientTestSupport.h"
#include "ServiceHost.h"
#include "TestSupport.h"
#include "foundation/Locks.h"
#include "remote/WinsockClientThread.h"
#include "remote/WinsockFile.h"

namespace {

// The host's side played by the test on a real socket, for dialogues whose timing the test
// must hold in its hand.
struct Peer {
    TcpSocket listener;
    uint16_t port = 0;
    TcpSocket socket;
    // Starts from the same constants as the client's generator. Welcome seeds it, after which both
    // sides hold the same state.
    ScramblerState generator = ScramblerState::FromSettings();
    bool scrambled = false;
    std::vector<unsigned char> buffer;

    // The listener is opened in the body because port is initialized after listener. Done in the
    // member initializer, the chosen port would be overwritten with 0.
    Peer() { listener = ListenLoopback(0, port, 60000); }
    ~Peer() {
        Close(socket);
        Close(listener);
    }
    bool Accept() {
        // The leading colons are needed, since the member of the same name hides the free
        // function.
        socket = ::Accept(listener, 60000);
        return socket.IsValid();
    }
    std::string Read() {
        // A failed read gives a text that matches no expected message, so the comparison in the
        // test fails and shows what happened.
        if (!WinsockFile::Read(buffer, socket))
            return "<read failed>";
        const std::string text = MessageText(buffer);
        // ScrambleText serves both directions: applied to a scrambled text with the matching
        // generator state it gives the clear text back.
        return scrambled ? ScrambleText(text, generator) : text;
    }
    void Write(const std::string& text) {
        WinsockFile::SendText(buffer, socket, scrambled ? ScrambleText(text, generator) : text);
    }
    // Answers the greeting and a seed exchange.
    void Welcome() {
        // A search with rfind limited to position 0 tests whether the text starts with the prefix.
        // The rest, an address here and the client's own number below, is left open.
        EXPECT_EQ(Read().rfind("Fall in: ", 0), 0u);
        Write("Reporting for Duty: P");
        EXPECT_EQ(Read().rfind(SeedPrefix, 0), 0u);
        Write(std::string(SeedPrefix) + "5");
        // Seeding and the switch come after the reply, which has to travel in clear. Set any
        // earlier, the flag would scramble the very message that tells the client the number.
        generator.Seed(5);
        scrambled = true;
    }
};

// A connector whose first call waits until the test opens it; every call fails with 10061.
struct GatedRefusal {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    WinsockClient::Connector Connector() {
        // The lambda keeps a pointer to this object, so the gate must outlive the worker that
        // calls it. The test declares it first for that reason.
        return [this](const std::string&, uint16_t, int32_t) {
            std::unique_lock lock(mutex);
            entered = true;
            // Both flags share one condition variable, so waiters test their own flag again after
            // each wake-up. The wait below releases the mutex, which lets Open take it, and open
            // then stays true, so later calls pass without stopping.
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
            SetLastSocketError(10061);
            return TcpSocket{};
        };
    }
    // Returns once the worker is inside the connector, which means that the connect request is
    // running and no longer just queued.
    void WaitEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

WinsockClient::Connector Refusing() {
    return [](const std::string&, uint16_t, int32_t) {
        SetLastSocketError(10061);
        return TcpSocket{};
    };
}

bool Done(WinsockClientThread& worker) {
    // A keep-alive can post a connect of its own, so having run every record is checked together
    // with no connect being pending.
    return worker.NextIndex() == worker.QueueLength() && !worker.ConnectPending();
}

} // namespace

TEST(WinsockClientThreadTest, PostsAbsorbsAndDescribesRequestsUntilADisconnect) {
    testing_support::TempFolder folder;
    testing_support::ScopedWorkingDirectory cwd(folder.Path());
    std::unique_ptr<PortSettings> settings = MakePortSettings(folder / "settings", 63026, 60);
    Peer peer;
    ASSERT_TRUE(peer.listener.IsValid());
    // Counted before the worker exists and compared after the inner block has destroyed it, so a
    // semaphore left behind by the worker or its requests shows up as a difference.
    const int32_t semaphores = LiveSemaphoreCount.load();
    {
        WinsockClient::Options options;
        options.portSettings = settings.get();
        // A fixed address makes the greeting predictable, so the test can compare the whole text.
        options.localAddress = "10.1.2.3";
        options.connector = [&](const std::string&, uint16_t, int32_t timeoutMs) {
            // The host name and the port from the settings are ignored, and every connect goes to
            // the test's own listener.
            return ConnectTcp("127.0.0.1", peer.port, timeoutMs);
        };
        WinsockClientThread worker("peer", options);
        EXPECT_EQ(worker.DescribeRequest(-1), "");
        EXPECT_EQ(worker.DescribeRequest(0), "");
        EXPECT_EQ(worker.RequestConnect(), 0);
        // The first connect cannot have finished yet: it needs the greeting and seed replies that
        // Welcome gives below. A second one is therefore refused with -1 instead of an index.
        EXPECT_EQ(worker.RequestConnect(), -1); // pending
        ASSERT_TRUE(peer.Accept());
        peer.Welcome();
        // The next index moves past a request once it has finished, so 1 means that request 0 is
        // done, seed exchange included.
        ASSERT_TRUE(WaitUntil([&] { return worker.NextIndex() == 1; }));
        EXPECT_TRUE(worker.Connection().IsScrambled());

        EXPECT_EQ(worker.RequestKeepAlive(), 1);
        EXPECT_EQ(peer.Read(), "Fall in: 10.1.2.3"); // the keep-alive runs and waits for its reply
        // The worker is held inside the keep-alive until the reply is written below, so the record
        // can be seen as current without a race. Type 2 is a keep-alive and type 0 a connect.
        EXPECT_EQ(worker.DescribeRequest(1), "\t1) Type: 2 Past: 0 Current: 1 Success: 0");
        EXPECT_EQ(worker.RequestKeepAlive(), 1); // absorbed by the running one
        EXPECT_EQ(worker.QueueLength(), 2);
        peer.Write("Reporting for Duty: Q");
        ASSERT_TRUE(WaitUntil([&] { return worker.NextIndex() == 2; }));
        EXPECT_EQ(worker.RequestKeepAlive(), 2); // the first has finished
        EXPECT_EQ(peer.Read(), "Fall in: 10.1.2.3");
        peer.Write("Reporting for Duty: Q");
        ASSERT_TRUE(WaitUntil([&] { return worker.NextIndex() == 3; }));
        EXPECT_EQ(worker.DescribeRequest(2), "\t2) Type: 2 Past: 1 Current: 0 Success: 1");
        EXPECT_EQ(worker.Connection().ReportedName(), "Q");

        // A connect while connected succeeds without a byte on the wire: the next is the probe.
        EXPECT_EQ(worker.RequestConnect(), 3);
        ASSERT_TRUE(WaitUntil([&] { return worker.NextIndex() == 4; }));
        EXPECT_EQ(worker.DescribeRequest(3), "\t3) Type: 0 Past: 1 Current: 0 Success: 1");
        EXPECT_FALSE(worker.ConnectPending());
        EXPECT_EQ(worker.RequestSendText("Probe"), 4);
        EXPECT_EQ(peer.Read(), "Probe");
        peer.Write("Thanks.");
        ASSERT_TRUE(WaitUntil([&] { return worker.NextIndex() == 5; }));
        EXPECT_TRUE(worker.RequestSucceeded(4));
        // The queue length is one past the last record, so it is treated like a negative index and
        // gives an empty text.
        EXPECT_EQ(worker.DescribeRequest(worker.QueueLength()), "");

        EXPECT_EQ(worker.RequestDisconnect(), 5);
        EXPECT_EQ(peer.Read(), "Goodbye.");
        EXPECT_EQ(worker.Wait(CThread::Infinite), 0u);
        EXPECT_FALSE(worker.Connection().IsConnected());
        // The thread has ended, but a request can still be posted and gets an index. Nothing runs
        // it, so the next index stays at 6, the position of this very record.
        EXPECT_EQ(worker.RequestKeepAlive(), 6);
        EXPECT_EQ(worker.DescribeRequest(6), "\t6) Type: 2 Past: 0 Current: 0 Success: 0");
        EXPECT_EQ(worker.NextIndex(), 6);
    }
    EXPECT_EQ(LiveSemaphoreCount.load(), semaphores);
    const std::string logs = WorkerLogs(folder.Path());
    // The library's build stamp, not this file's: the two may be compiled on different days.
    EXPECT_TRUE(std::regex_search(logs, std::regex("Version: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} "
                                                   "[0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << logs;
}

// Requests are piled up behind a connect that the gate holds open. The records are 0 connect, 1
// keep-alive, 2 text and 3 keep-alive, and the fifth is posted by the worker itself.
TEST(WinsockClientThreadTest, AKeepAliveWhileAConnectIsPendingAddsNothing) {
    testing_support::TempFolder folder;
    testing_support::ScopedWorkingDirectory cwd(folder.Path());
    std::unique_ptr<PortSettings> settings = MakePortSettings(folder / "settings", 63026, 60);
    GatedRefusal gate;
    WinsockClient::Options options;
    options.portSettings = settings.get();
    options.connector = gate.Connector();
    WinsockClientThread worker("down", options);
    EXPECT_EQ(worker.RequestConnect(), 0);
    // Without this wait the connect might still be queued when the others are posted, and the
    // order under test would depend on timing.
    gate.WaitEntered();
    EXPECT_EQ(worker.RequestKeepAlive(), 1);
    EXPECT_EQ(worker.RequestSendText("t"), 2);
    // With the text posted in between, this keep-alive gets a record of its own instead of sharing
    // record 1.
    EXPECT_EQ(worker.RequestKeepAlive(), 3);
    gate.Open();
    // The first keep-alive posts a connect (4); the second finds it pending and adds nothing.
    ASSERT_TRUE(WaitUntil([&] { return worker.NextIndex() == 5; }));
    EXPECT_TRUE(Done(worker));
    EXPECT_EQ(worker.QueueLength(), 5);
    EXPECT_EQ(worker.DescribeRequest(4), "\t4) Type: 0 Past: 1 Current: 0 Success: 0");
}

TEST(WinsockClientThreadTest, KeepsABoundedHistoryWithAbsoluteIndices) {
    testing_support::TempFolder folder;
    testing_support::ScopedWorkingDirectory cwd(folder.Path());
    std::unique_ptr<PortSettings> settings = MakePortSettings(folder / "settings", 63026, 60);
    WinsockClient::Options options;
    options.portSettings = settings.get();
    options.connector = Refusing();
    WinsockClientThread worker("down", options);
    // Starts below the first valid index, so that index 0 passes the comparison in the first
    // round.
    int32_t previous = -1;
    size_t mostHeld = 0;
    for (int round = 0; round < 5000; ++round) {
        const int32_t index = worker.RequestKeepAlive();
        // The indices rise but may skip numbers, because a keep-alive on a dead link posts a
        // connect that takes an index as well. For the same reason the final length is checked as
        // at least 5000.
        ASSERT_GT(index, previous);
        previous = index;
        while (worker.NextIndex() <= index)
            std::this_thread::yield();
        mostHeld = std::max(mostHeld, worker.HeldRecords());
    }
    ASSERT_TRUE(WaitUntil([&] { return Done(worker); }));
    EXPECT_LE(mostHeld, WinsockClientThread::MaxHeldRecords);
    // The peak lies above the number of finished records that are kept, so the test did reach the
    // point where old ones had to be dropped.
    EXPECT_GT(mostHeld, WinsockClientThread::KeptRunRecords);
    const int32_t length = worker.QueueLength();
    EXPECT_GE(length, 5000);
    // The records the request log shows are all still there; the oldest are gone.
    for (int32_t index = length - 1; index >= length - static_cast<int32_t>(WinsockClientThread::KeptRunRecords);
         --index)
        EXPECT_EQ(worker.DescribeRequest(index).rfind("\t" + std::to_string(index) + ") Type: ", 0), 0u) << index;
    // Dropped records keep their numbers: index 0 is not reused for a newer request, but answers
    // like one that does not exist.
    EXPECT_EQ(worker.DescribeRequest(0), "");
    EXPECT_FALSE(worker.RequestSucceeded(0));
    // Only the first of the keep-alives' own connect requests is logged.
    EXPECT_EQ(CountOf(WorkerLogs(folder.Path()), "Connect Failed with: 10061 WSAECONNREFUSED"), 1);
}

TEST(WinsockClientThreadTest, SendsAndGetsTextsWithoutReconnecting) {
    testing_support::TempFolder folder;
    testing_support::ScopedWorkingDirectory cwd(folder.Path());
    ServiceHost host(folder / "host1");
    // A text succeeds when the reply is exactly "Thanks.", so the second one fails for want of the
    // full stop. The last request meets a closed connection. None of these failures may lead to a
    // second connect.
    ASSERT_TRUE(host.Start(Steps({GreetingSteps("A"),
                                  SeedSteps(9),
                                  ExpectScrambled("first"),
                                  SendScrambled("Thanks."),
                                  ExpectScrambled("second"),
                                  SendScrambled("Thanks"),
                                  ExpectScrambled("Sending UID: 42"),
                                  SendScrambled("Some text"),
                                  ExpectScrambled("Sending UID: 43"),
                                  {{"op", "close"}}}),
                           90));
    std::unique_ptr<PortSettings> settings = MakePortSettings(folder / "settings", host.Port(), 60);
    // The reply is shared by the test, the reader thread and the worker, so it stays alive for
    // whichever of them uses it last.
    auto reply = std::make_shared<TextReply>();
    {
        WinsockClient::Options options;
        options.portSettings = settings.get();
        WinsockClientThread worker("127.0.0.1", options);
        // The owner reads the reply while the worker writes it.
        std::atomic<bool> reading{true};
        std::thread reader([&] {
            while (reading) {
                // Before the first change there is no text to compare. Once the count is above
                // zero, the whole text must be readable, not a part of it.
                if (reply->Changes() > 0) {
                    EXPECT_EQ(reply->Get(), "Some text");
                }
                std::this_thread::yield();
            }
        });
        EXPECT_EQ(worker.RequestConnect(), 0);
        EXPECT_EQ(worker.RequestSendText("first"), 1);
        EXPECT_EQ(worker.RequestSendText("second"), 2);
        EXPECT_EQ(worker.RequestGetText(42, reply), 3);
        EXPECT_EQ(worker.RequestGetText(43, reply), 4);
        // This is a plain expectation on purpose of control flow: a fatal one would leave the
        // function with the reader thread still joinable, and its destructor would end the
        // program.
        EXPECT_TRUE(WaitUntil([&] { return worker.NextIndex() == 5; }));
        // The flag has to fall before the join, since the reader loops for as long as it is set.
        reading = false;
        reader.join();
        EXPECT_TRUE(worker.RequestSucceeded(1));
        EXPECT_FALSE(worker.RequestSucceeded(2));
        EXPECT_TRUE(worker.RequestSucceeded(3));
        EXPECT_FALSE(worker.RequestSucceeded(4));
        EXPECT_EQ(reply->Get(), "Some text");
        // The failed request for 43 used the same reply object but left both its text and its
        // count as request 42 had set them.
        EXPECT_EQ(reply->Changes(), 1u);
    }
    const nlohmann::json report = host.Finish();
    EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
    EXPECT_EQ(report["connections"], 1);
    const std::string logs = WorkerLogs(folder.Path());
    EXPECT_NE(logs.find("|WinsockClientThread::GetText Unable to Read Get Text"), std::string::npos) << logs;
    // The inner search finds the first connect line and the outer one starts a character later, so
    // finding nothing means that there was no second connect.
    EXPECT_EQ(logs.find("Connecting to: 127.0.0.1", logs.find("Connecting to: 127.0.0.1") + 1), std::string::npos)
        << logs;
}
