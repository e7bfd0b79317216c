// Navigation intake: the client's receive thread beside a plain receive loop written here on the
// OpenIGTLink library itself (header and body with ClientSocket::Receive, the typed Unpack with
// its checksum), both against the same scripted server in the same run:
//   (a) TDATA at 25 Hz with 4 tools for 60 s: send-to-callback latency, median and p99 (both
//       streams in the same 60 s; with fewer messages the p99, a handful of the slowest, swung
//       by half between runs of the same build);
//   (b) a flood of 100,000 TDATA: messages per second into the tracking history, p99 latency
//       (the server sends runs of messages, so that the readers, not the sender, set the rate);
//   (c) one 512 x 512 x 300 int16 IMAGE: MB/s into the image record, also beside a raw socket
//       copy of the same bytes;
//   (d) the navigation window's main-thread passes at 60 Hz (posted tasks, the window's update
//       with its tracking page shown, the scene's update) while a flood of 100,000 TDATA arrives: p99 against 50 ms.
#include <igtlClientSocket.h>
#include <igtlImageMessage.h>
#include <igtlMessageHeader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSummary.h"
#include "IgtlTestServer.h"
#include "NavigationWindowBench.h"
#include "PlainIgtlReceive.h"
#include "TestSupport.h"
#include "foundation/Paths.h"
#include "foundation/TaskQueue.h"
#include "gui/Panel.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLSet.h"
#include "navigation/IGTLTrackingForm.h"
#include "navigation/NavigationGlobals.h"

using Clock = std::chrono::steady_clock;
using namespace igtl_test;

namespace {

const std::vector<ToolFixture> FourTools = {{"Tool1"}, {"Tool2"}, {"Tool3"}, {"Tool4"}};

struct Latencies {
    double median = 0;
    double p99 = 0;
};

Latencies Summarise(const std::vector<Clock::time_point>& sent, const std::vector<Clock::time_point>& arrived) {
    std::vector<double> ms;
    for (size_t i = 0; i < std::min(sent.size(), arrived.size()); ++i)
        ms.push_back(std::chrono::duration<double, std::milli>(arrived[i] - sent[i]).count());
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

// The client: arrival times taken in the tracking callback.
struct ClientRun {
    testing_support::TempFolder folder;
    IGTLInterface client;
    std::mutex mutex;
    std::condition_variable arrived; // notified once, at the awaited count
    size_t awaited = 0;
    std::vector<Clock::time_point> arrivals;
    Clock::time_point imageTime; // written before imageArrived
    std::atomic<bool> imageArrived{false};

    ClientRun() {
        client.SetTrackingDataCallback(this, [](void* context, std::vector<NavigationTrackingData>) {
            auto* run = static_cast<ClientRun*>(context);
            const auto now = Clock::now();
            std::lock_guard<std::mutex> lock(run->mutex);
            run->arrivals.push_back(now);
            if (run->arrivals.size() == run->awaited)
                run->arrived.notify_all();
        });
        client.SetImageCallback(this, [](void* context, std::shared_ptr<NavigationImage>) {
            auto* run = static_cast<ClientRun*>(context);
            run->imageTime = Clock::now();
            run->imageArrived.store(true);
        });
    }
    // Woken by the callback, not polling: a waiter waking every millisecond would be one more
    // source of noise in the latencies measured.
    void WaitForCount(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        awaited = count;
        arrived.wait_for(lock, std::chrono::seconds(600), [&] { return arrivals.size() >= count; });
    }
};

// The plain loop: reads messages until it has count TDATA, or one IMAGE.
struct PlainLoop {
    igtl::ClientSocket::Pointer socket = igtl::ClientSocket::New();
    std::vector<Clock::time_point> arrivals;
    std::vector<unsigned char> voxels;

    bool Connect(int port) { return socket->ConnectToServer("127.0.0.1", port) == 0; }

    void ReadTracking(size_t count) { bench::ReadTrackingArrivals(socket, count, arrivals); }

    void ReadImage(bool unpack) {
        auto header = igtl::MessageHeader::New();
        header->InitPack();
        if (socket->Receive(header->GetPackPointer(), header->GetPackSize()) != header->GetPackSize())
            return;
        header->Unpack();
        auto message = igtl::ImageMessage::New();
        message->SetMessageHeader(header);
        message->AllocatePack();
        socket->Receive(message->GetPackBodyPointer(), message->GetPackBodySize());
        if (unpack && (message->Unpack(1) & igtl::MessageHeader::UNPACK_BODY)) {
            const auto* data = static_cast<const unsigned char*>(message->GetScalarPointer());
            voxels.assign(data, data + message->GetImageSize());
        }
    }
};

void WaitFor(const std::function<bool()>& condition) {
    WaitUntil(condition, std::chrono::seconds(600));
}

void TrackingAtRate() {
    Latencies client;
    Latencies plain;
    const auto period = std::chrono::microseconds(40000);
    const size_t count = 60 * 25;
    // Both streams run in the same 60 s, the plain loop's half a period after the client's: a
    // tail latency taken in two different windows of a shared machine compares the windows.
    IgtlTestServer clientServer;
    IgtlTestServer plainServer;
    for (IgtlTestServer* server : {&clientServer, &plainServer}) {
        server->SetTracking(FourTools, period);
        server->SetTrackingLimit(count);
    }
    ClientRun run;
    run.client.Connect("127.0.0.1", clientServer.GetServerPort());
    clientServer.WaitForClient();
    PlainLoop loop;
    loop.Connect(plainServer.GetServerPort());
    plainServer.WaitForClient();
    std::thread plainReader([&] { loop.ReadTracking(count); });
    clientServer.StartStreaming();
    std::this_thread::sleep_for(period / 2);
    plainServer.StartStreaming();
    run.WaitForCount(count);
    plainReader.join();
    client = Summarise(clientServer.TrackingSendTimes(), run.arrivals);
    plain = Summarise(plainServer.TrackingSendTimes(), loop.arrivals);
    run.client.Disconnect();
    std::printf("(a) TDATA 25 Hz, 4 tools, 60 s: latency median %.3f ms, p99 %.3f ms"
                "   | plain library loop: median %.3f ms, p99 %.3f ms\n",
                client.median, client.p99, plain.median, plain.p99);
    PrintSummaryRow("(a) 25 Hz, 4 tools: p99 latency", SummaryText("%.2f ms", client.p99),
                    SummaryText("plain library loop %.2f ms", plain.p99), client.p99 / plain.p99, "<= 1.20",
                    client.p99 <= 1.2 * plain.p99);
}

void TrackingFlood() {
    const size_t count = 100000;
    double clientRate = 0;
    double plainRate = 0;
    Latencies client;
    Latencies plain;
    {
        IgtlTestServer server;
        server.SetTracking(FourTools, std::chrono::microseconds(0));
        server.SetTrackingLimit(count);
        ClientRun run;
        run.client.Connect("127.0.0.1", server.GetServerPort());
        server.WaitForClient();
        const auto start = Clock::now();
        server.StartStreaming();
        WaitFor([&] { return run.client.GetTrackingFrameCount() >= count; });
        // Both rates end at the last frame's arrival (not when a poll sees the count).
        clientRate = count / std::chrono::duration<double>(run.arrivals.back() - start).count();
        client = Summarise(server.TrackingSendTimes(), run.arrivals);
        run.client.Disconnect();
    }
    {
        IgtlTestServer server;
        server.SetTracking(FourTools, std::chrono::microseconds(0));
        server.SetTrackingLimit(count);
        PlainLoop loop;
        loop.Connect(server.GetServerPort());
        server.WaitForClient();
        const auto start = Clock::now();
        server.StartStreaming();
        loop.ReadTracking(count);
        plainRate = count / std::chrono::duration<double>(loop.arrivals.back() - start).count();
        plain = Summarise(server.TrackingSendTimes(), loop.arrivals);
    }
    std::printf("(b) 100,000 TDATA flood: %.0f messages/s into the history, p99 latency %.3f ms"
                "   | plain library loop: %.0f messages/s, p99 %.3f ms\n",
                clientRate, client.p99, plainRate, plain.p99);
    PrintSummaryRow("(b) 100,000 TDATA flood: messages/s", SummaryText("%.0f/s", clientRate),
                    SummaryText("plain library loop %.0f/s", plainRate), clientRate / plainRate, ">= 0.90",
                    clientRate >= 0.9 * plainRate);
    PrintSummaryRow("(b) 100,000 TDATA flood: p99 latency", SummaryText("%.1f ms", client.p99),
                    SummaryText("plain library loop %.1f ms", plain.p99), client.p99 / plain.p99, "<= 2.00",
                    client.p99 <= 2.0 * plain.p99);
}

void LargeImage() {
    ImageFixture image;
    image.deviceName = "Scan";
    image.scalarType = 4;
    image.dimensions = {512, 512, 300};
    const std::string packed = PackImage(image);
    const double megabytes = static_cast<double>(packed.size()) / 1e6;
    auto rate = [megabytes](Clock::time_point start, Clock::time_point end) {
        return megabytes / std::chrono::duration<double>(end - start).count();
    };
    double clientRate = 0;
    double plainRate = 0;
    double rawRate = 0;
    {
        IgtlTestServer server;
        ClientRun run;
        run.client.Connect("127.0.0.1", server.GetServerPort());
        server.WaitForClient();
        server.Send(PackImageMeta({{"Scan", "Scan"}}));
        WaitFor([&] { return run.client.GetImageMetas().size() == 1; });
        // The server's copy of the message is made before the clock starts (as below).
        std::string bytes = packed;
        const auto start = Clock::now();
        server.Send(std::move(bytes));
        WaitFor([&] { return run.imageArrived.load(); });
        clientRate = rate(start, run.imageTime);
        run.client.Disconnect();
    }
    for (bool unpack : {true, false}) {
        IgtlTestServer server;
        PlainLoop loop;
        loop.Connect(server.GetServerPort());
        server.WaitForClient();
        std::string bytes = packed;
        const auto start = Clock::now();
        server.Send(std::move(bytes));
        loop.ReadImage(unpack);
        (unpack ? plainRate : rawRate) = rate(start, Clock::now());
    }
    std::printf("(c) 512 x 512 x 300 int16 IMAGE (%.0f MB): %.0f MB/s into the image record"
                "   | plain library loop: %.0f MB/s   | raw socket copy: %.0f MB/s\n",
                megabytes, clientRate, plainRate, rawRate);
    PrintSummaryRow("(c) 157 MB image", SummaryText("%.0f MB/s", clientRate),
                    SummaryText("raw socket copy %.0f MB/s", rawRate), clientRate / rawRate, ">= 0.90",
                    clientRate >= 0.9 * rawRate);
}

void FloodFrames() {
    const size_t count = 100000;
    bench::SetUpNavigationWindowState();
    const auto session = GetIGTLInterface();
    for (const ToolFixture& tool : FourTools)
        session->SetTrackerEnabled(tool.name, true);
    Panel root(nullptr, "Root", 0, 0, 1280, 1024);
    std::vector<double> passes;
    {
        auto window = std::make_unique<IGTLForm>(&root, "IGTLForm", 0, 0, 800, 600);
        window->Show();
        // The tracking page shown: its rows follow every frame.
        for (int page = 0; page < IGTLForm::PageCount; ++page)
            if (dynamic_cast<IGTLTrackingForm*>(window->GetPage(page)))
                window->ShowPage(window->GetToggle(page));
        window->OnUpdate();
        const std::shared_ptr<IGTLSet> scene = window->GetSet();
        IgtlTestServer server;
        server.SetTracking(FourTools, std::chrono::microseconds(0));
        server.SetTrackingLimit(count);
        const uint32_t before = session->GetTrackingFrameCount();
        session->Connect("127.0.0.1", server.GetServerPort());
        server.WaitForClient();
        server.StartStreaming();
        const auto pass = std::chrono::microseconds(16667);
        auto next = Clock::now();
        const auto deadline = next + std::chrono::seconds(600);
        while (session->GetTrackingFrameCount() - before < count && Clock::now() < deadline) {
            next += pass;
            std::this_thread::sleep_until(next);
            const auto start = Clock::now();
            MainTaskQueue().RunAll();
            root.Update();
            if (scene)
                scene->Update();
            passes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // A late pass starts the next at once rather than catching up on missed ones.
            next = std::max(next, Clock::now());
        }
        session->Disconnect();
        window.reset();
        MainTaskQueue().RunAll();
    }
    SetAtlasViewLink(nullptr);
    std::sort(passes.begin(), passes.end());
    const double median = passes.empty() ? 0 : passes[passes.size() / 2];
    const double p99 = passes.empty() ? 0 : passes[std::min(passes.size() - 1, passes.size() * 99 / 100)];
    std::printf("(d) navigation window during a 100,000 TDATA flood: %zu main-thread passes, median %.3f ms, "
                "p99 %.3f ms\n",
                passes.size(), median, p99);
    PrintSummaryRow("(d) window pass during a flood: p99", SummaryText("%.1f ms", p99), "goal 50 ms", p99 / 50.0,
                    "<= 1.00", !passes.empty() && p99 <= 50.0);
}

} // namespace

// Without arguments every part runs; "a" … "d" run only those (for profiling one).
int main(int argc, char** argv) {
    testing_support::TempFolder folder;
    WorkingDirectory = folder.Path(); // the client's log goes here
    const auto wanted = [&](const char* part) {
        if (argc < 2)
            return true;
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]) == part)
                return true;
        return false;
    };
    if (wanted("a"))
        TrackingAtRate();
    if (wanted("b"))
        TrackingFlood();
    if (wanted("c"))
        LargeImage();
    if (wanted("d"))
        FloodFrames();
    return 0;
}
