// The tracking page against the OpenIGTLink library's own example tracking server, a program of
// another hand: its three channels become rows, and Track off ends its stream and connection.
#include <gtest/gtest.h>

#include <cstdlib>

#include "NavigationPageTesting.h"
#include "gui/Label.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLTrackerListItem.h"
#include "navigation/IGTLTrackingForm.h"
#include "navigation/NavigationPages.h"
#include "platform/Process.h"
#include "platform/Sockets.h"

using namespace igtl_test;
using namespace navigation_test;

namespace {

uint16_t FreeLoopbackPort() {
    uint16_t port = 0;
    TcpSocket socket = ListenLoopback(0, port, 1000);
    Close(socket);
    return port;
}

class TrackingDataServerPeerTest : public NavigationPageTest {};

TEST_F(TrackingDataServerPeerTest, TrackFollowsItsChannelsAndTrackOffEndsTheConnectionCleanly) {
    const char* program = std::getenv("OCULENT_TRACKING_DATA_SERVER");
    if (!program)
        GTEST_SKIP() << "OCULENT_TRACKING_DATA_SERVER names the example server (openigtlink-examples)";
    const uint16_t port = FreeLoopbackPort();
    ChildProcess server;
    server.SetErrorsToNull(true);
    ASSERT_TRUE(server.Start({program, std::to_string(port)}, false));
    MakeWindow();
    IGTLTrackingForm* page = TrackingPage.load();
    const auto session = GetIGTLInterface();
    // The server listens once it has started: connecting is the wait.
    ASSERT_TRUE(WaitUntil([&] { return session->Connect("127.0.0.1", port) == 0; }));
    page->GetTrackToggle()->PerformClick();
    ASSERT_TRUE(WaitUntil([&] { return page->GetRows().size() == 3; }));
    std::vector<std::string> rows;
    for (const auto& row : page->GetRows())
        rows.push_back(row->GetNameLabel()->GetText() + " " + row->GetTypeLabel()->GetText());
    EXPECT_EQ(rows,
              (std::vector<std::string>{"Channel 0 Tracker", "Channel 1 6D Instrument", "Channel 2 5D Instrument"}));
    // Its frames move the instruments: the rows follow.
    const std::string first = page->GetRows()[1]->GetCoordinatesLabel()->GetText();
    ASSERT_TRUE(WaitUntil([&] { return page->GetRows()[1]->GetCoordinatesLabel()->GetText() != first; }));

    const std::string marker = "Tracking data server peer: Track off";
    session->Log(marker);
    page->GetTrackToggle()->PerformClick();
    EXPECT_FALSE(page->IsTrackingChecked());
    ASSERT_TRUE(WaitUntil([&] {
        const std::string log = session->GetText();
        // Newest lines first: the close comes before the marker.
        const size_t at = log.find(marker);
        return at != std::string::npos && log.substr(0, at).find("Receive Closed") != std::string::npos;
    }));
    EXPECT_FALSE(page->IsTrackingChecked());
    EXPECT_EQ(page->GetRows().size(), 3u);
    session->Disconnect();
}

} // namespace
