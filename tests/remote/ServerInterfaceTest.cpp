// The facade over every host of "Oculent/Oculent.ini": posting, waiting for file requests,
// status text, request log, update runner and shutdown, against scripted hosts.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "ClientTestSupport.h"
#include "LogCapture.h"
#include "ServiceHost.h"
#include "TestSupport.h"
#include "remote/ServerInterface.h"
#include "remote/WinsockClientThread.h"

namespace {

// A program folder with its host list and settings; host names map to scripted hosts' ports,
// every other name is refused.
struct FacadeRun {
    // The folder has to exist before the working directory enters it. The connector below holds a
    // pointer to this object, so it must stay in place and outlive the facades made from its
    // options.
    testing_support::TempFolder folder;
    testing_support::ScopedWorkingDirectory cwd{folder.Path()};
    std::unique_ptr<PortSettings> settings;
    // Read by the connector on the worker threads, so a test fills it before it makes the facade.
    std::map<std::string, uint16_t> ports;
    ServerInterface::Options options;

    // The hosts {"a", "b"} become the list "2\na\nb\n". Tests that need a faulty list overwrite
    // the file afterwards.
    explicit FacadeRun(const std::vector<std::string>& hosts, int readTimeoutSeconds = 100, bool shouldUpdate = false) {
        std::string list = std::to_string(hosts.size()) + "\n";
        for (const std::string& host : hosts)
            list += host + "\n";
        testing_support::WriteFileBytes(folder / "Oculent/Oculent.ini", list);
        // This port appears in the status text but is not dialled: the connector ignores it and
        // takes the scripted host's port from the map.
        settings = MakePortSettings(folder / "settings", 63026, readTimeoutSeconds, shouldUpdate);
        options.programFolder = folder.Path();
        options.client.portSettings = settings.get();
        options.client.saveFolderName = "SaveFiles";
        // Replaces name lookup and dialling. An unknown name leaves error 10061 and an empty
        // socket, which the worker logs as a refused connection.
        options.client.connector = [this](const std::string& host, uint16_t, int32_t timeoutMs) {
            const auto found = ports.find(host);
            if (found == ports.end()) {
                SetLastSocketError(10061);
                return TcpSocket{};
            }
            return ConnectTcp("127.0.0.1", found->second, timeoutMs);
        };
    }
};

// A worker handles its requests in index order, so a next index beyond this one means that the
// request is over, whether it succeeded or not.
bool Finished(WinsockClientThread& server, int32_t index) {
    return server.NextIndex() > index;
}

// Also asks for the first request to be over, so that a test does not go on while the connect
// request is still being worked on.
bool Linked(WinsockClientThread& server) {
    return server.Connection().IsConnected() && server.Connection().IsScrambled() && server.NextIndex() >= 1;
}

// Counts its runs in a number owned by the test, which can still be read when the facade and the
// runner are gone.
struct CountingRunner : UpdateRunner {
    std::atomic<int>* runs;
    explicit CountingRunner(std::atomic<int>* counter) : runs(counter) {}
    // The thread has to end here, while this part of the object exists, because it calls the
    // virtual Run; a base class destructor would be too late.
    ~CountingRunner() override { Stop(true); }
    bool Busy() const override { return false; }
    uint32_t Run(uint32_t) override {
        ++*runs;
        return 1;
    }
};

} // namespace

// Goes through three lists: a full one of 25 hosts, one with fewer names than its count, and one
// whose count of 26 is not accepted.
TEST(ServerInterfaceTest, MakesOneWorkerPerHostAndARunnerOnlyForAWholeList) {
    std::atomic<int> runs{0};
    SetRunnerFactory([&runs] { return std::make_unique<CountingRunner>(&runs); });
    {
        std::vector<std::string> hosts;
        for (int i = 0; i < 25; ++i)
            hosts.push_back("host" + std::to_string(i));
        FacadeRun run(hosts, 100, true);
        ServerInterface facade(run.options);
        EXPECT_EQ(facade.ServerCount(), 25);
        EXPECT_EQ(facade.Server(24).Connection().Host(), "host24");
        ASSERT_NE(facade.Runner(), nullptr);
        LogCapture log;
        facade.PerformUpdate();
        EXPECT_TRUE(log.Contains("Performing Update"));
        // Waiting for the thread's end before reading the counter makes the number certain.
        EXPECT_EQ(facade.Runner()->Wait(CThread::Infinite), 0u);
        EXPECT_EQ(runs.load(), 1);
    }
    {
        FacadeRun run({"a", "b", "c"}, 100, true);
        // Promises three hosts and names two. The two get workers, but the list is not whole, so
        // there is no runner; PerformUpdate still logs its line and the run count stays at 1.
        testing_support::WriteFileBytes(run.folder / "Oculent/Oculent.ini", "3\na\nb\n");
        LogCapture log;
        ServerInterface facade(run.options);
        EXPECT_TRUE(log.Contains("Couldn't load VuzodaRad host (2)"));
        EXPECT_EQ(facade.ServerCount(), 2);
        EXPECT_EQ(facade.Runner(), nullptr);
        facade.PerformUpdate();
        EXPECT_TRUE(log.Contains("Performing Update"));
        EXPECT_EQ(runs.load(), 1);
    }
    // The factory refers to the local counter, so it is removed before the test ends.
    SetRunnerFactory({});
    {
        FacadeRun run({"a"}, 100, false);
        // Without hosts there are no workers, and the calls on the facade return false or empty
        // text instead of failing.
        testing_support::WriteFileBytes(run.folder / "Oculent/Oculent.ini", "26\n");
        ServerInterface facade(run.options);
        EXPECT_EQ(facade.ServerCount(), 0);
        EXPECT_FALSE(facade.Connect());
        EXPECT_FALSE(facade.SendFile("x"));
        EXPECT_EQ(facade.GetStatusText(), "");
        EXPECT_EQ(facade.GetRequestLog(), "");
        LogCapture log;
        facade.PerformUpdate(); // the update switch is off
        EXPECT_FALSE(log.Contains("Performing Update"));
    }
}

// "alpha" is served and "beta" has no port in the map, so the text shows one connected and one
// refused host. The name in brackets stays empty for a host that never answered.
TEST(ServerInterfaceTest, StatusTextNamesEveryHost) {
    FacadeRun run({"alpha", "beta"});
    ServiceHost alpha(run.folder / "alpha");
    ASSERT_TRUE(alpha.Start(nlohmann::json::array({{{"op", "serve"}, {"name", "Alpha"}, {"seed", 3}}})));
    run.ports["alpha"] = alpha.Port();
    {
        ServerInterface facade(run.options);
        // Connect posts the requests and returns without waiting for their outcome, so nothing is
        // connected yet.
        EXPECT_FALSE(facade.Connect());
        ASSERT_TRUE(WaitUntil([&] { return Linked(facade.Server(0)) && Finished(facade.Server(1), 0); }));
        EXPECT_EQ(facade.GetStatusText(), "1) alpha (Alpha:63026) - Connected and Encrypted\n"
                                          "2) beta (:63026) - Not Connected \n");
        EXPECT_TRUE(facade.AnyConnected());
        EXPECT_TRUE(facade.AnyRequestSucceeded());
    }
    // Asked for after the inner block, because the goodbye is sent when the facade goes away.
    const nlohmann::json report = alpha.Finish();
    EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
    EXPECT_EQ(report["received_texts"].back(), "Goodbye.");
}

// Holds one connection attempt open so that the log has a fixed state: request 11 waiting, request
// 10 current, and 9 to 5 as the last five of ten that have run. Older ones are not shown.
TEST(ServerInterfaceTest, RequestLogShowsTheWaitingAndTheLastFiveRun) {
    FacadeRun run({"down"});
    // The mutex and condition that hold the connector back. The connector keeps its own share of
    // them, while the two flags belong to the test.
    auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    bool entered = false;
    bool open = false;
    run.options.client.connector = [&, gate](const std::string&, uint16_t, int32_t) {
        std::unique_lock lock(gate->first);
        entered = true;
        gate->second.notify_all();
        // The wait gives up the lock, which lets the test see that the connector was entered and
        // later open it.
        gate->second.wait(lock, [&] { return open; });
        SetLastSocketError(10061);
        return TcpSocket{};
    };
    // Made after the flags and so destroyed before them, because its worker reads them through the
    // connector.
    ServerInterface facade(run.options);
    WinsockClientThread& server = facade.Server(0);
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(facade.SendText("t" + std::to_string(i)));
    // The ten texts have to be over first, so that the connect request gets index 10 and starts at
    // once.
    ASSERT_TRUE(WaitUntil([&] { return server.NextIndex() == 10; }));
    facade.Connect();
    EXPECT_EQ(facade.LastRequestIndices()[0], 10);
    {
        // Until the connector is entered, request 10 might still be waiting rather than current.
        std::unique_lock lock(gate->first);
        gate->second.wait(lock, [&] { return entered; });
    }
    facade.Connect();
    // A second connect while one is pending is not queued, which the index -1 reports. So the
    // keep-alive that follows gets 11, not 12.
    EXPECT_EQ(facade.LastRequestIndices()[0], -1);
    facade.KeepAlive();
    EXPECT_EQ(facade.LastRequestIndices()[0], 11);
    EXPECT_EQ(facade.GetRequestLog(), "\n"
                                      "\t11) Type: 2 Past: 0 Current: 0 Success: 0\n"
                                      "\t10) Type: 0 Past: 0 Current: 1 Success: 0\n"
                                      "\t9) Type: 3 Past: 1 Current: 0 Success: 0\n"
                                      "\t8) Type: 3 Past: 1 Current: 0 Success: 0\n"
                                      "\t7) Type: 3 Past: 1 Current: 0 Success: 0\n"
                                      "\t6) Type: 3 Past: 1 Current: 0 Success: 0\n"
                                      "\t5) Type: 3 Past: 1 Current: 0 Success: 0\n");
    {
        // Set under the lock so that the waiting connector cannot miss the change. It must happen
        // before the facade goes, whose worker is still inside the connector.
        std::lock_guard lock(gate->first);
        open = true;
    }
    gate->second.notify_all();
}

TEST(ServerInterfaceTest, ARefusingHostIsLoggedOncePerExplicitConnect) {
    FacadeRun run({"down"});
    ServerInterface facade(run.options);
    WinsockClientThread& server = facade.Server(0);
    // Nothing is left in the queue and no connect is outstanding. The second condition matters
    // because a round brings a further request after the keep-alive.
    auto settled = [&] { return server.NextIndex() == server.QueueLength() && !server.ConnectPending(); };
    facade.Connect();
    ASSERT_TRUE(WaitUntil(settled));
    for (int round = 0; round < 5; ++round) {
        facade.KeepAlive();
        ASSERT_TRUE(WaitUntil(settled));
    }
    // One request from Connect and two from each of the five rounds: 1 + 5 × 2 = 11.
    EXPECT_EQ(server.QueueLength(), 11);
    // The failures in the five rounds stay out of the log, which would otherwise fill up while a
    // host is down. The explicit Connect below is logged again.
    EXPECT_EQ(CountOf(WorkerLogs(run.folder.Path()), "Connect Failed with: 10061 WSAECONNREFUSED"), 1);
    facade.Connect();
    ASSERT_TRUE(WaitUntil(settled));
    EXPECT_EQ(CountOf(WorkerLogs(run.folder.Path()), "Connect Failed with: 10061 WSAECONNREFUSED"), 2);
}

// The replaced sleep function counts the steps of the wait. A step is 25 ms and there are at most
// 400, so a request waits for ten seconds at most.
TEST(ServerInterfaceTest, FileRequestsWaitWithinTheirBound) {
    {
        // Every host down: done after the first sleep.
        FacadeRun run({"down1", "down2"});
        int sleeps = 0;
        run.options.sleep = [&](int milliseconds) {
            EXPECT_EQ(milliseconds, 25);
            ++sleeps;
        };
        ServerInterface facade(run.options);
        EXPECT_FALSE(facade.SendFile(run.folder / "drawing.draw"));
        EXPECT_EQ(sleeps, 1);
    }
    {
        // A host that never answers: all 400 sleeps.
        FacadeRun run({"silent"});
        ServiceHost silent(run.folder / "silent");
        // The host reads the file's announcement and does not answer it. It still expects the
        // goodbye, which the facade sends when it goes away.
        ASSERT_TRUE(silent.Start(Steps(
            {GreetingSteps("S"), SeedSteps(2), ExpectPrefix("Sending File: ", true), ExpectScrambled("Goodbye.")})));
        run.ports["silent"] = silent.Port();
        int sleeps = 0;
        run.options.sleep = [&](int) { ++sleeps; };
        {
            ServerInterface facade(run.options);
            facade.Connect();
            ASSERT_TRUE(WaitUntil([&] { return Linked(facade.Server(0)); }));
            testing_support::WriteFileBytes(run.folder / "drawing.draw", "outline");
            EXPECT_FALSE(facade.SendFile(run.folder / "drawing.draw"));
            EXPECT_EQ(sleeps, 400);
            // Giving up the wait does not withdraw the request. The counted sleeps take no time,
            // so the worker may not have reached the request yet; hence the polling.
            const int32_t index = facade.LastRequestIndices()[0];
            ASSERT_TRUE(WaitUntil(
                [&] { return facade.Server(0).DescribeRequest(index).find("Current: 1") != std::string::npos; }));
        }
        const nlohmann::json report = silent.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
    }
    {
        // One good host is enough.
        FacadeRun run({"good", "down"});
        ServiceHost good(run.folder / "good");
        // Put at the path below the host's root that the request names; the client stores the file
        // at the same path below its own folder.
        testing_support::WriteFileBytes(good.Root() + "/Oculent/Tess/SaveFiles/plan.draw", "contours");
        ASSERT_TRUE(good.Start(nlohmann::json::array({{{"op", "serve"}, {"seed", 6}}})));
        run.ports["good"] = good.Port();
        // The request's steps together wait as long as only a hang takes.
        run.options.sleep = [](int) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(testing_support::HangTimeoutMs / ServerInterface::MaxWaitSteps));
        };
        {
            ServerInterface facade(run.options);
            facade.Connect();
            // The second host has to be refused first, so that the request meets one connected and
            // one failed host.
            ASSERT_TRUE(WaitUntil([&] { return Linked(facade.Server(0)) && Finished(facade.Server(1), 0); }));
            LogCapture log;
            EXPECT_TRUE(facade.GetFile("Oculent\\Tess\\SaveFiles\\plan.draw"));
            EXPECT_TRUE(log.Contains("Get File: Oculent\\Tess\\SaveFiles\\plan.draw"));
            EXPECT_EQ(testing_support::ReadFileBytes(run.folder / "Oculent/Tess/SaveFiles/plan.draw"), "contours");
        }
        const nlohmann::json report = good.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
    }
}

// Shuts down with workers in three states: one idle on a live connection, one in the middle of a
// read and one whose host refused.
TEST(ServerInterfaceTest, ShutdownSaysGoodbyeAndEndsEveryWorkerWithinItsBudget) {
    // The silent host's read would outlast the budget, and the budget only a hang reaches.
    FacadeRun run({"serving", "silent", "down"}, 2 * testing_support::HangTimeoutSeconds);
    run.options.stopBudgetMs = testing_support::HangTimeoutMs;
    ServiceHost serving(run.folder / "serving");
    ServiceHost silent(run.folder / "silent");
    ASSERT_TRUE(serving.Start(nlohmann::json::array({{{"op", "serve"}, {"seed", 12}}})));
    ASSERT_TRUE(silent.Start(
        Steps({GreetingSteps("S"), SeedSteps(13), ExpectPrefix("Fall in: ", true), ExpectScrambled("Goodbye.")})));
    run.ports["serving"] = serving.Port();
    run.ports["silent"] = silent.Port();
    LogCapture log;
    {
        ServerInterface facade(run.options);
        facade.Connect();
        ASSERT_TRUE(WaitUntil(
            [&] { return Linked(facade.Server(0)) && Linked(facade.Server(1)) && Finished(facade.Server(2), 0); }));
        facade.KeepAlive();
        const std::vector<int32_t> indices = facade.LastRequestIndices();
        // Makes sure of those states: the serving host has answered its keep-alive, while the
        // silent host's is still current and its worker is blocked in the read.
        ASSERT_TRUE(WaitUntil([&] {
            return Finished(facade.Server(0), indices[0]) &&
                   facade.Server(1).DescribeRequest(indices[1]).find("Current: 1") != std::string::npos;
        }));
        const auto start = std::chrono::steady_clock::now();
        facade.Shutdown();
        const auto spent = std::chrono::steady_clock::now() - start;
        // The shutdown ends the silent host's read at once rather than waiting for its time-out.
        EXPECT_LT(spent, testing_support::HangTimeout);
        for (int32_t i = 0; i < facade.ServerCount(); ++i) {
            EXPECT_FALSE(facade.Server(i).IsRunning()) << i;
            EXPECT_TRUE(facade.Server(i).RunEnded()) << i;
        }
        // Still inside the block: Shutdown itself has to end the connections, not the facade's
        // destructor.
        EXPECT_FALSE(facade.AnyConnected());
    }
    // Checked after the facade is gone, so that complaints from its destruction would be seen too.
    EXPECT_FALSE(log.Contains("did not stop"));
    EXPECT_FALSE(log.Contains("still runs"));
    const nlohmann::json servingReport = serving.Finish();
    EXPECT_TRUE(servingReport["ok"].get<bool>()) << servingReport["mismatch"];
    EXPECT_EQ(servingReport["received_texts"].back(), "Goodbye.");
    const nlohmann::json silentReport = silent.Finish();
    EXPECT_TRUE(silentReport["ok"].get<bool>()) << silentReport["mismatch"];
}

namespace {

TEST(ServerInterfaceTest, AFileRequestJudgesItsOwnIndicesAndEndsOnItsStopQuery) {
    FacadeRun run({"silent"});
    ServiceHost silent(run.folder / "silent");
    ASSERT_TRUE(silent.Start(
        Steps({GreetingSteps("S"), SeedSteps(3), ExpectPrefix("Sending File: ", true), ExpectScrambled("Goodbye.")})));
    run.ports["silent"] = silent.Port();
    int sleeps = 0;
    // The sleeps are merely counted, so the steps pass at once and the count can drive the stop
    // query below.
    run.options.sleep = [&](int) { ++sleeps; };
    {
        ServerInterface facade(run.options);
        facade.Connect();
        ASSERT_TRUE(WaitUntil([&] { return Linked(facade.Server(0)); }));
        testing_support::WriteFileBytes(run.folder / "drawing.draw", "outline");
        // The stop comes after three steps: the wait ends there, not at the bound.
        EXPECT_FALSE(facade.SendFile(run.folder / "drawing.draw", [&] { return sleeps >= 3; }));
        // Exactly three shows that the query is asked after each step, with no further sleep once
        // it says yes.
        EXPECT_EQ(sleeps, 3);
        const int32_t fileIndex = facade.LastRequestIndices()[0];
        // A later keep-alive rewrites the shared list; the file request kept its own.
        facade.KeepAlive();
        // The keep-alive takes the next index on the same worker, so the facade's list no longer
        // holds the file request's index.
        EXPECT_EQ(facade.LastRequestIndices()[0], fileIndex + 1);
    }
    // The host's report is not the point here: the facade left mid-transfer.
    silent.Finish();
}

} // namespace
