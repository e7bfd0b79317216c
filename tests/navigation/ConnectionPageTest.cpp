/*
 * Drives the navigation window's connection page through its buttons and boxes, with a local test
 * server at the other end of the connection. The fixture shares one session object with the page,
 * so a test can click a button and then check the session, the window text, the log and the files
 * written to the temporary folder. Work that finishes elsewhere needs a push: Stop takes effect
 * when the main task queue runs, and a chosen file is picked up by OnUpdate. The file dialog is
 * replaced by a chooser that holds its answer until the test releases it.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "IgtlTestServer.h"
#include "NavigationFormTesting.h"
#include "NavigationTestData.h"
#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/FileChooser.h"
#include "foundation/FileDialog.h"
#include "foundation/StringHelpers.h"
#include "gui/Button.h"
#include "gui/TextBox.h"
#include "navigation/IGTLConnectionForm.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "tools/navigation_session/SampleNavigationSession.h"

using namespace igtl_test;
using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::TestLog;

namespace {

const char* const OpenFailure = "MESSAGE = An error occurred opening the Navigation connection.";
const char* const CloseFailure =
    "MESSAGE = An error occurred closing the IGT Link connection.  The server has been disconnected.";

// Moves on by one character after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Answers every dialog with a scripted path (or none) once the test lets it go.
class GatedChooser : public FileChooser {
  public:
    explicit GatedChooser(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    // Notes the call and its request before it blocks, so the test can inspect both while the
    // dialog counts as open. The wait gives up the mutex, which lets Asked, Request and Open get
    // in meanwhile.
    std::optional<std::string> Choose(const FileChooserRequest& request, ChooserStop&) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++asked_;
        request_ = request;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        return answer_;
    }
    // The gate never closes again, so any later Choose on the same object returns at once.
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int Asked() {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_;
    }
    // Returns a copy made under the lock, because Choose runs on a different thread from the test.
    FileChooserRequest Request() {
        std::lock_guard<std::mutex> lock(mutex_);
        return request_;
    }

  private:
    std::optional<std::string> answer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int asked_ = 0;
    FileChooserRequest request_;
};

class ConnectionPageTest : public NavigationFormTest {
  protected:
    void SetUp() override {
        NavigationFormTest::SetUp();
        session_ = GetIGTLInterface();
    }
    // The order matters: disconnect first, then run the queued tasks while the window they may
    // refer to still exists, then destroy the window, and only then let the base class clean up.
    void TearDown() override {
        if (session_->IsConnected())
            session_->Disconnect();
        MainTaskQueue().RunAll();
        window_.reset();
        NavigationFormTest::TearDown();
    }
    // The page belongs to the window, so the returned pointer dies with window_. The cast is
    // unchecked and relies on page 0 being the connection page. When called again without a reset,
    // the new window is built before the old one is destroyed.
    IGTLConnectionForm* MakeWindow() {
        window_ = std::make_unique<IGTLForm>(&root_, "IGTLForm", 0, 0, 800, 600);
        return static_cast<IGTLConnectionForm*>(window_->GetPage(0));
    }
    // Sends the text key by key, because OnKey is where the boxes are expected to drop characters
    // they do not accept. The cast keeps characters above 127 from turning into negative key
    // codes.
    void Type(TextBox* box, const std::string& text) {
        box->SetText("");
        for (char c : text)
            box->OnKey(static_cast<unsigned char>(c));
    }
    // "Stop" runs from the main task queue.
    void Stop(IGTLConnectionForm* page) {
        page->StopButton()->PerformClick();
        MainTaskQueue().RunAll();
    }

    std::shared_ptr<IGTLInterface> session_;
    std::unique_ptr<IGTLForm> window_;
};

TEST_F(ConnectionPageTest, StartWritesTheConnectionFileAndConnects) {
    IgtlTestServer server;
    IGTLConnectionForm* page = MakeWindow();
    EXPECT_EQ(page->HostBox()->GetText(), "");
    EXPECT_EQ(page->PortBox()->GetText(), "");
    int64_t now = 0;
    EXPECT_EQ(page->ManifestBox()->GetText(), FormatTime("%Y-%m-%d", GetCurrentTime64(now)));

    Type(page->HostBox(), "127.0.0.1");
    Type(page->PortBox(), std::to_string(server.GetServerPort()));
    TestLog log;
    page->StartButton()->PerformClick();
    ASSERT_TRUE(server.WaitForClient());
    EXPECT_TRUE(session_->IsConnected());
    EXPECT_EQ(window_->GetText(), "CONNECTED");
    // The whole file is compared, so attribute names, the four-space indent and the final line
    // break are all part of the expected format.
    const std::string expected = "<?xml version=\"1.0\" ?>\n<PreviousConnection Version=\"1\">\n"
                                 "    <Hostname Value=\"127.0.0.1\" />\n    <Port Value=\"" +
                                 std::to_string(server.GetServerPort()) + "\" />\n</PreviousConnection>\n";
    EXPECT_EQ(ReadFileBytes(folder_ / "IGTLConnect.xml"), expected);

    // While connected: no second connection, the file stays as it is, no message.
    std::filesystem::remove(folder_ / "IGTLConnect.xml");
    // The file has just been removed, so if this second click wrote it again, it would be back.
    page->StartButton()->PerformClick();
    EXPECT_FALSE(PathExists(folder_ / "IGTLConnect.xml"));
    EXPECT_EQ(log.Text().find("MESSAGE = "), std::string::npos);

    // A new window reads the boxes back.
    page->SaveConnection();
    Stop(page);
    // Destroying the window leaves page dangling; from here on only the new pointer may be used.
    window_.reset();
    IGTLConnectionForm* again = MakeWindow();
    EXPECT_EQ(again->HostBox()->GetText(), "127.0.0.1");
    EXPECT_EQ(again->PortBox()->GetText(), std::to_string(server.GetServerPort()));
}

TEST_F(ConnectionPageTest, RefusedAndOutOfRangePortsFailWithTheMessage) {
    // The server is closed again at the end of the block, which leaves a port number that was
    // valid a moment ago but has no listener now.
    int closedPort = 0;
    {
        IgtlTestServer server;
        closedPort = server.GetServerPort();
    }
    IGTLConnectionForm* page = MakeWindow();
    // Three kinds of failure: a refused connection, a number above 65535, and a number of 20
    // digits that does not fit in 64 bits.
    for (const std::string& port :
         {std::to_string(closedPort), std::string("70000"), std::string("99999999999999999999")}) {
        page->HostBox()->SetText("127.0.0.1");
        page->PortBox()->SetText(port);
        // A new log for each port, so the count of one message holds for each attempt by itself.
        TestLog log;
        page->StartButton()->PerformClick();
        EXPECT_FALSE(session_->IsConnected()) << port;
        EXPECT_EQ(CountOf(log.Text(), OpenFailure), 1u) << port;
        EXPECT_NE(session_->GetText().find("IGTLConnectionForm::EventOccured("), std::string::npos);
        EXPECT_NE(session_->GetText().find("):  Failed Interface->Connect"), std::string::npos);
        // The port text is saved as entered even though the attempt fails, including values that
        // are no valid port.
        EXPECT_NE(ReadFileBytes(folder_ / "IGTLConnect.xml").find("<Port Value=\"" + port + "\" />"),
                  std::string::npos);
    }
    // Empty text gives 0 and unusable text gives -1. 65535 is the last accepted number, and
    // trailing letters spoil the whole text instead of being cut off.
    EXPECT_EQ(ParsePortText(""), 0);
    EXPECT_EQ(ParsePortText("65535"), 65535);
    EXPECT_EQ(ParsePortText("65536"), -1);
    EXPECT_EQ(ParsePortText("12a"), -1);
}

TEST_F(ConnectionPageTest, RefreshAsksForEverythingOnlyWhileConnected) {
    IGTLConnectionForm* page = MakeWindow();
    page->RefreshButton()->PerformClick(); // idle: nothing

    IgtlTestServer server;
    page->HostBox()->SetText("127.0.0.1");
    page->PortBox()->SetText(std::to_string(server.GetServerPort()));
    page->StartButton()->PerformClick();
    ASSERT_TRUE(server.WaitForClient());
    page->RefreshButton()->PerformClick();
    // One refresh sends four requests, and they arrive on the server's side in their own time. The
    // check below looks for each type without asking for an order.
    ASSERT_TRUE(server.WaitForReceived(4));
    const std::vector<std::string> types = server.ReceivedTypes();
    for (const char* type : {"GET_IMGMETA", "GET_LBMETA", "GET_POINT", "GET_TRAJ"})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
}

TEST_F(ConnectionPageTest, StopClosesTheConnectionAndShutdownNeverShowsAMessage) {
    IGTLConnectionForm* page = MakeWindow();
    // Declared outside the block, because the count is compared after the server in it is gone.
    int threadsBefore = 0;
    {
        IgtlTestServer server;
        // Counted once a thread exists (sanitizer runtimes start their own with the first one).
        threadsBefore = ThreadCount();
        page->HostBox()->SetText("127.0.0.1");
        page->PortBox()->SetText(std::to_string(server.GetServerPort()));
        page->StartButton()->PerformClick();
        ASSERT_TRUE(server.WaitForClient());
        TestLog log;
        Stop(page);
        EXPECT_TRUE(server.WaitForClientGone());
        EXPECT_FALSE(session_->IsConnected());
        EXPECT_EQ(window_->GetText(), "DICONNECTED");
        EXPECT_NE(session_->GetText().find("):  IGTL Disconnected"), std::string::npos);
        EXPECT_EQ(log.Text().find("MESSAGE = "), std::string::npos);
    }
    // Polls because threads may need a moment to end after the connection is closed.
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore; }));
    {
        TestLog log;
        // Stop on an idle page reports a failure once, while the shutdown call further down must
        // stay silent in the same state.
        Stop(page); // idle
        EXPECT_EQ(CountOf(log.Text(), CloseFailure), 1u);
    }
    {
        IgtlTestServer server;
        page->HostBox()->SetText("127.0.0.1");
        page->PortBox()->SetText(std::to_string(server.GetServerPort()));
        page->StartButton()->PerformClick();
        ASSERT_TRUE(server.WaitForClient());
        // Sets a known text, so the change seen below must come from the shutdown call.
        window_->SetText("CONNECTED");
        TestLog log;
        CloseNavigationAtShutdown();
        EXPECT_TRUE(server.WaitForClientGone());
        EXPECT_EQ(window_->GetText(), "DICONNECTED");
        CloseNavigationAtShutdown(); // idle: still no message
        EXPECT_EQ(log.Text().find("MESSAGE = "), std::string::npos);
    }
}

TEST_F(ConnectionPageTest, FiltersKeepBadCharactersOutOfTheBoxes) {
    IGTLConnectionForm* page = MakeWindow();
    Type(page->PortBox(), "1a2-3");
    EXPECT_EQ(page->PortBox()->GetText(), "123");
    // The backslash passes the filter, so a typed session name can contain one; the save test
    // covers what happens then.
    Type(page->ManifestBox(), "a\"*/:<>?|b\\c");
    EXPECT_EQ(page->ManifestBox()->GetText(), "ab\\c");
    // Goes through all byte values: codes below 32 and the eight listed characters are refused,
    // and everything from 127 up is accepted.
    for (int code = 0; code < 256; ++code) {
        const bool expected = code >= 32 && std::string("\"*/:<>?|").find(static_cast<char>(code)) == std::string::npos;
        EXPECT_EQ(IsFileNameChar(code) != 0, expected) << code;
    }
}

TEST_F(ConnectionPageTest, SaveWritesTheSessionFolderOrSaysItCannot) {
    IGTLConnectionForm* page = MakeWindow();
    page->ManifestBox()->SetText("Saved");
    TestLog log;
    page->SaveButton()->PerformClick();
    EXPECT_TRUE(PathExists(folder_ / "Images/Saved/Manifest.xml"));
    EXPECT_EQ(log.Text().find("MESSAGE = "), std::string::npos);

    // A name with a backslash must fail without leaving a folder, whether the name is taken
    // literally or split into "a" and "b".
    page->ManifestBox()->SetText("a\\b");
    page->SaveButton()->PerformClick();
    EXPECT_EQ(CountOf(log.Text(), "MESSAGE = The navigation session could not be saved."), 1u);
    EXPECT_FALSE(PathExists(folder_ / "Images/a\\b"));
    EXPECT_FALSE(PathExists(folder_ / "Images/a"));
}

TEST_F(ConnectionPageTest, LoadOpensOneDialogAndReadsTheChosenSession) {
    ASSERT_TRUE(WriteSampleNavigationSession(folder_.Path(), "Sample"));
    const std::string manifest = folder_ / "Images/Sample/Manifest.xml";
    IGTLConnectionForm* page = MakeWindow();
    window_->Show();

    // The first pass cancels the dialog and the second picks the file. The second works only if
    // cancelling left the button usable.
    for (const bool choose : {false, true}) {
        const size_t pointsBefore = session_->GetPoints().size();
        // The test shares ownership with the installed chooser, so it can still question it after
        // the dialog has ended.
        auto chooser = std::make_shared<GatedChooser>(choose ? std::optional<std::string>(manifest) : std::nullopt);
        InstallFileChooser(chooser);
        page->LoadButton()->PerformClick();
        EXPECT_TRUE(page->LoadButton()->IsDisabled());
        page->LoadButton()->PerformClick(); // busy: nothing
        ASSERT_TRUE(WaitUntil([&] { return chooser->Asked() == 1; }));
        // An update while the dialog is open must not enable the button early.
        page->OnUpdate();
        EXPECT_TRUE(page->LoadButton()->IsDisabled());
        EXPECT_EQ(chooser->Request().title, "Open Draw File...");
        chooser->Open();
        ASSERT_TRUE(WaitUntil([&] { return !page->ManifestDialog()->IsBusy(); }));
        // The answer has arrived, but it takes this update to load the session and enable the
        // button again.
        page->OnUpdate();
        EXPECT_FALSE(page->LoadButton()->IsDisabled());
        // Still one request, so the click made while busy did not open or queue a second dialog.
        EXPECT_EQ(chooser->Asked(), 1);
        InstallFileChooser(nullptr);
        if (!choose) {
            EXPECT_EQ(session_->GetPoints().size(), pointsBefore);
            continue;
        }
        EXPECT_EQ(session_->GetImages().size(), 1u);
        EXPECT_EQ(session_->GetObjects().size(), 1u);
        EXPECT_EQ(session_->GetPoints().size(), 3u);
        EXPECT_EQ(session_->GetTrajectories().size(), 2u);
        EXPECT_EQ(session_->GetTrackingFrameCount(), 200u);
    }
}

} // namespace
