// The tracking page, the playback strip and the proximity worker all at once: a stream of four
// tools from the receive thread, the strip replaying the sample history on its thread, the
// worker searching, the manifest dialog's worker loading the session, and the main thread
// running update passes and clicking Track. Run under the thread sanitizer.
#include <gtest/gtest.h>

#include <thread>

#include "NavigationPageTesting.h"
#include "gui/GuiState.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLConnectionForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLPlayback.h"
#include "navigation/IGTLProximityForm.h"
#include "navigation/IGTLTrackingForm.h"
#include "navigation/NavigationPages.h"
#include "tools/navigation_session/SampleNavigationSession.h"

using namespace navigation_test;
using igtl_test::WaitUntil;

namespace {

class TrackingThreadsTest : public NavigationPageTest {
  protected:
    void TearDown() override {
        for (const char* name : {"Tool1", "Tool2", "Pointer"})
            GetIGTLInterface()->SetTrackerEnabled(name, false);
        NavigationPageTest::TearDown();
    }
    void Frame() {
        {
            // As the root's update pass holds them.
            ScopedLock focus(FocusLock);
            ScopedLock tree(GuiTreeLock);
            window_->Update();
        }
        MainTaskQueue().RunAll();
    }
    void Click(Control* control) {
        ScopedLock focus(FocusLock);
        ScopedLock tree(GuiTreeLock);
        control->PerformClick();
    }
};

TEST_F(TrackingThreadsTest, StreamPlaybackProximityAndSessionLoadRunTogether) {
    constexpr size_t Limit = 300;
    igtl_test::IgtlTestServer server;
    server.SetTracking({{"Tool1", 2}, {"Tool2", 3}, {"Tool3", 4}, {"Tool4", 1}}, std::chrono::microseconds(2000));
    server.SetTrackingLimit(Limit);
    ASSERT_TRUE(WriteSampleNavigationSession(folder_.Path(), "Sample"));
    const std::string manifest = folder_ / "Images/Sample/Manifest.xml";
    const auto session = GetIGTLInterface();
    ASSERT_TRUE(session->LoadManifest(manifest));
    for (const char* name : {"Tool1", "Tool2", "Pointer"})
        session->SetTrackerEnabled(name, true);
    view_->SetBodyAreaSize({100, 100, 100});
    view_->SetElementPoint(1, {50, 50, 50});

    MakeWindow();
    window_->Show();
    window_->GetToggle(6)->PerformClick();
    IGTLProximityForm* proximity = ProximityPage.load();
    IGTLTrackingForm* tracking = TrackingPage.load();
    Click(proximity->GetPlayback()->GetPlayToggle());
    ASSERT_EQ(session->Connect("127.0.0.1", server.GetServerPort()), 0);
    ASSERT_TRUE(server.WaitForClient());
    Click(tracking->GetTrackToggle());

    IGTLConnectionForm* connection = ConnectionPage.load();
    std::thread loader([connection, manifest] { connection->OnManifestChosen(manifest); });
    int frames = 0;
    const bool sent = WaitUntil([&] {
        Frame();
        if (++frames == 50) {
            // Off and on again through the other page's toggle: the stream stops and restarts.
            Click(proximity->GetTrackToggle());
            Click(proximity->GetTrackToggle());
        }
        return server.TrackingSendTimes().size() >= Limit;
    });
    loader.join();
    EXPECT_TRUE(sent);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(tracking->IsTrackingChecked());
    EXPECT_GE(tracking->GetRows().size(), 4u);
    Click(tracking->GetTrackToggle());
    EXPECT_EQ(session->Disconnect(), 0);
    window_.reset();
}

} // namespace
