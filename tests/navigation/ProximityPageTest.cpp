// The proximity page: its worker searching after every tracking frame, the rows it leaves for
// the main thread, the Track toggle it shares with the tracking page, its idle cost while
// hidden, and the window's teardown while the worker, the playback thread and a stream run.
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "NavigationPageTesting.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLPlayback.h"
#include "navigation/IGTLProximityForm.h"
#include "navigation/IGTLTrackingForm.h"
#include "navigation/NavigationPages.h"
#include "navigation/ProximityLink.h"
#include "navigation/ProximitySearch.h"
#include "tools/navigation_session/SampleNavigationSession.h"

using namespace navigation_test;
using igtl_test::WaitUntil;

namespace {

constexpr int ProximityToggle = 6;

NavigationTrackingData Tool(const std::string& name, std::array<float, 3> tip) {
    NavigationTrackingData record;
    record.Name = name;
    record.Type = 2;
    record.Tip = {tip[0], tip[1], tip[2], 0};
    return record;
}

std::chrono::nanoseconds ThreadCpu(pthread_t thread) {
    clockid_t clock{};
    if (pthread_getcpuclockid(thread, &clock) != 0)
        return {};
    timespec time{};
    clock_gettime(clock, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

class ProximityPageTest : public NavigationPageTest {
  protected:
    void TearDown() override {
        for (const char* name : {"Near A", "Near B"})
            GetIGTLInterface()->SetTrackerEnabled(name, false);
        NavigationPageTest::TearDown();
    }
    // The window with its scene over a 100-wide body area, the proximity page shown.
    IGTLProximityForm* ShowPage() {
        MakeWindow();
        MakeScene();
        view_->SetBodyAreaSize({100, 100, 100});
        window_->GetToggle(ProximityToggle)->PerformClick();
        return ProximityPage.load();
    }
    static void Receive(std::vector<NavigationTrackingData> frame) {
        IGTLTrackingForm* page = TrackingPage.load();
        std::thread receiver([page, frame] { page->ReceiveTrackingData(frame); });
        receiver.join();
    }
    // One main-loop update of the page, under the locks the root's update pass holds.
    void Frame(IGTLProximityForm* page) {
        ScopedLock focus(FocusLock);
        ScopedLock tree(GuiTreeLock);
        page->OnUpdate();
    }
    std::vector<std::pair<int32_t, double>> RowsOf(IGTLProximityForm* page) {
        std::vector<std::pair<int32_t, double>> rows;
        for (ProximityLink* link : Rows<ProximityLink>(page->GetList()))
            rows.emplace_back(link->GetElementId(), link->GetDistance());
        return rows;
    }
    bool RowsBecome(IGTLProximityForm* page, const std::vector<std::pair<int32_t, double>>& expected) {
        return WaitUntil([&] {
            Frame(page);
            return RowsOf(page) == expected;
        });
    }
};

TEST_F(ProximityPageTest, EnabledInstrumentsGiveRowsNearestFirstOnePerElementAndNoneEnabledClearsThem) {
    IGTLProximityForm* page = ShowPage();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->IsHidden());
    // Tips are RAS about the body area's centre: (0, 0, 0) is its (50, 50, 50), and (-8, 0, 0),
    // 8 mm to the patient's left, its (58, 50, 50).
    view_->SetElementPoint(1, {53, 50, 50});
    view_->SetElementPoint(2, {60, 50, 50});
    view_->SetElementPoint(3, {200, 50, 50});
    GetIGTLInterface()->SetTrackerEnabled("Near A", true);
    GetIGTLInterface()->SetTrackerEnabled("Near B", true);
    // A is 3 from element 1 and 10 from element 2; B is 2 from element 2 and 5 from element 1.
    Receive({Tool("Near A", {0, 0, 0}), Tool("Near B", {-8, 0, 0})});
    ASSERT_TRUE(RowsBecome(page, {{2, 2.0}, {1, 3.0}}));
    for (ProximityLink* link : Rows<ProximityLink>(page->GetList())) {
        const ColorRGBA band = ProximityBandColor(link->GetDistance());
        const ColorRGBA shown = link->GetDistanceLabel()->GetTextColor();
        EXPECT_EQ(std::make_tuple(shown.red, shown.green, shown.blue),
                  std::make_tuple(band.red, band.green, band.blue));
    }

    // Only B enabled: its own distances.
    GetIGTLInterface()->SetTrackerEnabled("Near A", false);
    Receive({Tool("Near A", {0, 0, 0}), Tool("Near B", {-8, 0, 0})});
    ASSERT_TRUE(RowsBecome(page, {{2, 2.0}, {1, 5.0}}));

    GetIGTLInterface()->SetTrackerEnabled("Near B", false);
    Receive({Tool("Near A", {0, 0, 0}), Tool("Near B", {-8, 0, 0})});
    EXPECT_TRUE(RowsBecome(page, {}));
}

TEST_F(ProximityPageTest, BothTrackTogglesShowOneStateEachLogsItsOwnLinesAndTheRequestsWaitForTheNextConnection) {
    MakeWindow();
    IGTLProximityForm* proximity = ProximityPage.load();
    IGTLTrackingForm* tracking = TrackingPage.load();
    ASSERT_TRUE(proximity && tracking);
    // The proximity page is made first.
    EXPECT_EQ(static_cast<Control*>(proximity), window_->GetPage(6));
    tracking->GetTrackToggle()->PerformClick();
    proximity->OnUpdate();
    EXPECT_TRUE(proximity->GetTrackToggle()->IsChecked());
    proximity->GetTrackToggle()->PerformClick();
    EXPECT_FALSE(tracking->IsTrackingChecked());
    EXPECT_FALSE(tracking->GetTrackToggle()->IsChecked());
    proximity->GetTrackToggle()->PerformClick();
    EXPECT_TRUE(tracking->IsTrackingChecked());
    const std::string log = GetIGTLInterface()->GetText();
    EXPECT_NE(log.find("IGTLTrackingForm::EventOccured(267):  Started Tracking"), std::string::npos);
    EXPECT_NE(log.find("IGTLProximityForm::EventOccured(279):  Stopped Tracking"), std::string::npos);
    EXPECT_NE(log.find("IGTLProximityForm::EventOccured(274):  Started Tracking"), std::string::npos);

    // Without a connection the requests wait in the process-wide session's queue: the next
    // connection sends them in click order (left queued, they went to the next test's server).
    proximity->GetTrackToggle()->PerformClick();
    igtl_test::IgtlTestServer server;
    server.SetTrackingLimit(0);
    const auto session = GetIGTLInterface();
    ASSERT_EQ(session->Connect("127.0.0.1", server.GetServerPort()), 0);
    ASSERT_TRUE(server.WaitForReceived(4));
    EXPECT_EQ(server.ReceivedTypes(), (std::vector<std::string>{"STT_TDATA", "STP_TDATA", "STT_TDATA", "STP_TDATA"}));
    EXPECT_EQ(session->Disconnect(), 0);
    EXPECT_FALSE(session->IsTracking());
}

TEST_F(ProximityPageTest, AHiddenPageSleepsWithoutTakingSignalsAndWorksThemOffWhenShown) {
    MakeWindow();
    MakeScene();
    view_->SetBodyAreaSize({100, 100, 100});
    IGTLProximityForm* page = ProximityPage.load();
    ASSERT_TRUE(page->IsHidden());
    const int32_t pending = TrackingUpdateSemaphore().Count();
    for (int i = 0; i < 3; ++i)
        Receive({Tool("Near A", {static_cast<float>(i), 0, 0})});
    const auto before = ThreadCpu(page->WorkerHandle());
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the window measured, not a wait for a result
    EXPECT_LT(ThreadCpu(page->WorkerHandle()) - before, std::chrono::milliseconds(200));
    EXPECT_EQ(TrackingUpdateSemaphore().Count(), pending + 3);

    window_->GetToggle(ProximityToggle)->PerformClick();
    EXPECT_TRUE(WaitUntil([] { return TrackingUpdateSemaphore().Count() == 0; }));
}

TEST_F(ProximityPageTest, TheWindowGoesWhileTheWorkerThePlaybackThreadAndAStreamRun) {
    igtl_test::IgtlTestServer server;
    server.SetTracking({{"Near A", 2}, {"Near B", 2}}, std::chrono::microseconds(2000));
    ASSERT_TRUE(WriteSampleNavigationSession(folder_.Path(), "Sample"));
    const auto session = GetIGTLInterface();
    ASSERT_TRUE(session->LoadManifest(folder_ / "Images/Sample/Manifest.xml"));
    IGTLProximityForm* page = ShowPage();
    view_->SetElementPoint(1, {50, 50, 50});
    session->SetTrackerEnabled("Near A", true);
    session->SetTrackerEnabled("Pointer", true);
    ASSERT_EQ(session->Connect("127.0.0.1", server.GetServerPort()), 0);
    ASSERT_TRUE(server.WaitForClient());
    server.StartStreaming();
    page->GetPlayback()->GetPlayToggle()->PerformClick();
    const uint64_t searches = page->Searches();
    ASSERT_TRUE(WaitUntil([&] {
        Frame(page);
        return page->Searches() > searches + 5;
    }));
    const auto start = std::chrono::steady_clock::now();
    window_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ProximityPage.load(), nullptr);
    EXPECT_EQ(TrackingPage.load(), nullptr);
    session->SetTrackerEnabled("Pointer", false);
    EXPECT_EQ(session->Disconnect(), 0);
}

} // namespace
