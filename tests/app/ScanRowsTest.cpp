// The browser's creation row: the root makes the browser with its own directories, and the
// storage service listens only once the lists have connected, so a pushed patient gets its row.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ShellTestSupport.h"
#include "StoragePush.h"
#include "TestSupport.h"
#include "app/FormCreation.h"
#include "app/GLDocument.h"
#include "app/ScanRows.h"
#include "foundation/TaskQueue.h"
#include "gui/SubView.h"
#include "gui/ToolWindows.h"
#include "scans/DicomDirectory.h"
#include "scans/views/PACSPreviewForm.h"
#include "scans/views/StorePatientSelectionForm.h"

namespace {

class ScanRowsTest : public ShellTest {
  protected:
    void TearDown() override {
        UnregisterToolForm("PACSPreviewForm");
        ShellTest::TearDown();
    }
};

// Follows a patient from a real network push to a row in the received list. The order matters: the
// storage service must still be absent after CreateCoreForms and appear with OnAgreementClosed,
// when the lists exist to take what arrives.
TEST_F(ScanRowsTest, TheRootMakesTheBrowserAndListensOnceItsListsAreConnected) {
    const std::string file = WriteFirstFixtureFile("ct", folder_ / "fixtures");
    ASSERT_FALSE(file.empty());

    RegisterScanRows();
    GLDocument root;
    root.CreateCoreForms();
    EXPECT_EQ(root.StorageService(), nullptr) << "not before the lists exist";
    root.OnAgreementClosed(4);
    auto* browser = dynamic_cast<PACSPreviewForm*>(FindToolForm("PACSPreviewForm"));
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(GetPACSPreviewForm(), browser);
    EXPECT_TRUE(browser->IsHidden());
    ASSERT_NE(root.StorageService(), nullptr);
    StorePatientSelectionForm* received = browser->GetReceivedPanel();
    ASSERT_NE(received, nullptr);

    EXPECT_EQ(PushWithStorescu(folder_.Path(), file), 0);
    // The push can return before the row is there, since another thread adds it. The list is
    // therefore polled every 50 ms, and the deadline makes a missing row fail the size check
    // instead of hanging.
    const auto giveUp = std::chrono::steady_clock::now() + testing_support::HangTimeout;
    while (received->GetList()->GetChildren().empty() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(received->GetList()->GetChildren().size(), 1u) << "a row from the association thread";
    // The received directory must hold the patient too, so the row is backed by stored data and is
    // not merely a display entry.
    EXPECT_EQ(root.Directories().Get(DirectoryKind::Received)->GetPatients().size(), 1u);
}

} // namespace
