// Tracking through the navigation window: from the server's send of a TDATA to the instrument
// objects rebuilt by the scene's update on a 60 Hz main loop (receive thread, tracking page,
// scene hand-over, IGTLSet::Update), 4 tools at 25 Hz for 20 s, median and p99; beside the plain
// OpenIGTLink receive loop on the same scripted server (send to unpacked message), as
// igtl_intake_bench measures it.
#include <igtlClientSocket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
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
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "render/AtlasViewLink.h"

using Clock = std::chrono::steady_clock;
using namespace igtl_test;

namespace {

const std::vector<ToolFixture> FourTools = {{"Tool1", 2}, {"Tool2", 3}, {"Tool3", 4}, {"Tool4", 2}};
// 40,000 microseconds between frames is the 25 Hz of the scripted server.
constexpr auto Period = std::chrono::microseconds(40000);
// 20 seconds at 25 frames a second, so 500 frames in each of the two runs.
constexpr size_t Count = 20 * 25;
// One pass of a 60 Hz loop, 1/60 s rounded to whole microseconds.
constexpr auto Pass = std::chrono::microseconds(16667);

struct Latencies {
    double median = 0;
    double p99 = 0;
};

// Pairs the i-th send with the i-th arrival, so both lists must be in frame order; entries beyond
// the shorter list are ignored. The percentiles are picked by index from the sorted latencies:
// with 500 samples the median is ms[250] and the p99 is ms[495]. No pairs at all gives zeros.
Latencies Summarise(const std::vector<Clock::time_point>& sent, const std::vector<Clock::time_point>& arrived) {
    std::vector<double> ms;
    for (size_t i = 0; i < std::min(sent.size(), arrived.size()); ++i)
        ms.push_back(std::chrono::duration<double, std::milli>(arrived[i] - sent[i]).count());
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

// Milliseconds the scene's update took in the passes that rebuilt the instruments.
std::vector<double> updateMilliseconds;

// Plays the main thread of the program by hand: it connects the session to the scripted server,
// then runs passes until every frame has been seen by a scene update or the deadline passes.
Latencies ThroughTheWindow() {
    bench::SetUpNavigationWindowState();
    const auto session = GetIGTLInterface();
    for (const ToolFixture& tool : FourTools)
        session->SetTrackerEnabled(tool.name, true);
    Panel root(nullptr, "Root", 0, 0, 1280, 1024);
    std::vector<Clock::time_point> rebuilt;
    {
        auto window = std::make_unique<IGTLForm>(&root, "IGTLForm", 0, 0, 800, 600);
        window->Show();
        window->OnUpdate();
        const std::shared_ptr<IGTLSet> scene = window->GetSet();
        IgtlTestServer server;
        server.SetTracking(FourTools, Period);
        server.SetTrackingLimit(Count);
        // The session's counter is not assumed to start at zero, so the loop works with the
        // difference from this value.
        const uint32_t before = session->GetTrackingFrameCount();
        session->Connect("127.0.0.1", server.GetServerPort());
        // Streaming starts only once the client is connected, so the first frames are not sent
        // before there is a receiver.
        server.WaitForClient();
        server.StartStreaming();
        auto next = Clock::now();
        // The frames take about 20 s; the deadline ends the loop if some never arrive, and the
        // summary then uses those that did.
        const auto deadline = next + std::chrono::seconds(120);
        while (rebuilt.size() < Count && Clock::now() < deadline) {
            // Wake times step from the previous target and not from the current time, so a slow
            // pass does not shift the ones after it.
            next += Pass;
            std::this_thread::sleep_until(next);
            // One pass: the posted tasks, then the scene's update rebuilds the newest frame.
            MainTaskQueue().RunAll();
            // Read before the update: a frame arriving while Update runs is credited to the next
            // pass, never to one that may have missed it.
            const uint32_t arrived = session->GetTrackingFrameCount() - before;
            const auto start = Clock::now();
            scene->Update();
            const auto now = Clock::now();
            // rebuilt still holds the count of the previous pass here, so passes without a new
            // frame stay out of the update times.
            if (arrived > rebuilt.size())
                updateMilliseconds.push_back(std::chrono::duration<double, std::milli>(now - start).count());
            // Frames that arrived since the last pass share one time stamp. With 10 entries and 12
            // arrived, two are added with the same time, which keeps index i matched to the i-th
            // send.
            while (rebuilt.size() < std::min<size_t>(arrived, Count))
                rebuilt.push_back(now);
        }
        const Latencies latencies = Summarise(server.TrackingSendTimes(), rebuilt);
        // The connection ends before the window goes, and the queue is run once more for tasks
        // posted up to then.
        session->Disconnect();
        window.reset();
        MainTaskQueue().RunAll();
        SetAtlasViewLink(nullptr);
        return latencies;
    }
}

// The same tools, period and frame count as the window run, read on this thread without a main
// loop, so the difference between the two is what the window's path adds.
Latencies PlainLoop() {
    IgtlTestServer server;
    server.SetTracking(FourTools, Period);
    server.SetTrackingLimit(Count);
    igtl::ClientSocket::Pointer socket = igtl::ClientSocket::New();
    socket->ConnectToServer("127.0.0.1", server.GetServerPort());
    server.WaitForClient();
    server.StartStreaming();
    std::vector<Clock::time_point> arrivals;
    bench::ReadTrackingArrivals(socket, Count, arrivals);
    return Summarise(server.TrackingSendTimes(), arrivals);
}

} // namespace

int main() {
    testing_support::TempFolder folder;
    WorkingDirectory = folder.Path(); // the client's log goes here
    GetIGTLInterface()->SetLogPath("");
    const Latencies window = ThroughTheWindow();
    const Latencies plain = PlainLoop();
    std::printf("TDATA 25 Hz, 4 tools, 20 s, to the instruments rebuilt on a 60 Hz loop: median %.3f ms, p99 %.3f ms"
                "   | plain library loop: median %.3f ms, p99 %.3f ms\n",
                window.median, window.p99, plain.median, plain.p99);
    // The percentiles below are taken by index and need sorted values.
    std::sort(updateMilliseconds.begin(), updateMilliseconds.end());
    if (!updateMilliseconds.empty())
        std::printf("scene update with a new frame: median %.3f ms, p99 %.3f ms\n",
                    updateMilliseconds[updateMilliseconds.size() / 2],
                    updateMilliseconds[std::min(updateMilliseconds.size() - 1, updateMilliseconds.size() * 99 / 100)]);
    // The goal is judged on the difference, not on the printed ratio: a plain p99 of 1 ms allows
    // up to 18 ms through the window. Missing it does not change the exit code.
    const double added = window.p99 - plain.p99;
    PrintSummaryRow("25 Hz, 4 tools: p99 send to rebuilt instruments", SummaryText("%.2f ms", window.p99),
                    SummaryText("plain library loop %.2f ms", plain.p99), plain.p99 > 0 ? window.p99 / plain.p99 : 0,
                    "<= peer + 17 ms (one 60 Hz pass)", added <= 17.0);
    return 0;
}
