#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "IgtlTestServer.h"
#include "NavigationFormTesting.h"
#include "gui/Button.h"
#include "gui/GuiState.h"
#include "gui/TextBox.h"
#include "navigation/IGTLConnectionForm.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"

using namespace igtl_test;

namespace {

class NavigationDeadlockTest : public NavigationFormTest {
  protected:
    void SetUp() override {
        NavigationFormTest::SetUp();
        IGTLInterface::SetLockCheck([] { return GuiTreeLock.IsHeldByCurrentThread(); });
        session_ = GetIGTLInterface();
        session_->SetTrackerEnabled("Pointer", true);
    }
    void TearDown() override {
        session_->SetTrackerEnabled("Pointer", false);
        if (session_->IsConnected())
            session_->Disconnect();
        IGTLInterface::SetLockCheck(nullptr);
        window_.reset();
        NavigationFormTest::TearDown();
    }
    // One frame of the main loop: the update pass under the tree lock, then the posted tasks.
    void Frame() {
        {
            ScopedLock lock(GuiTreeLock);
            window_->Update();
        }
        MainTaskQueue().RunAll();
    }
    // As the mouse dispatch holds them: the focus lock first, then the tree lock.
    void Click(Button* button) {
        ScopedLock focus(FocusLock);
        ScopedLock lock(GuiTreeLock);
        button->PerformClick();
    }

    std::shared_ptr<IGTLInterface> session_;
    std::unique_ptr<IGTLForm> window_;
};

// The window's tracking page is the tracking callback now: it takes its rows lock and the tree
// lock on the receive thread for every frame.
TEST_F(NavigationDeadlockTest, TheTrackingPageTakingTheTreeLockOnTheReceiveThreadNeverBlocksStartRefreshAndStop) {
    window_ = std::make_unique<IGTLForm>(&root_, "IGTLForm", 0, 0, 800, 600);
    window_->Show();
    auto* page = static_cast<IGTLConnectionForm*>(window_->GetPage(0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (int round = 0; round < 20; ++round) {
        IgtlTestServer server;
        server.SetTracking({ToolFixture{"Pointer", 2, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}},
                           std::chrono::microseconds(2000));
        server.StartStreaming();
        page->HostBox()->SetText("127.0.0.1");
        page->PortBox()->SetText(std::to_string(server.GetServerPort()));
        const uint32_t before = session_->GetTrackingFrameCount();
        Click(page->StartButton());
        ASSERT_TRUE(session_->IsConnected()) << "round " << round;
        while (session_->GetTrackingFrameCount() < before + 5 && std::chrono::steady_clock::now() < deadline)
            Frame();
        Click(page->RefreshButton());
        Frame();
        Click(page->StopButton());
        while (session_->IsConnected() && std::chrono::steady_clock::now() < deadline)
            Frame();
        ASSERT_FALSE(session_->IsConnected()) << "round " << round;
        ASSERT_TRUE(server.WaitForClientGone()) << "round " << round;
    }
    EXPECT_LT(std::chrono::steady_clock::now(), deadline);
}

} // namespace
