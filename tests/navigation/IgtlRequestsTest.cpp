// The request operations: what each sends, in which order, and what a failed send leaves.
#include <gtest/gtest.h>

#include <latch>

#include "IgtlClientTesting.h"

namespace igtl_test {
namespace {

using IgtlRequests = IgtlClientTest;

// The two image metas account for the expected count of six: four requests from RequestAll, then
// one GET_IMAGE for each image named in the server's reply to GET_IMGMETA.
TEST_F(IgtlRequests, RequestAllQueuesTheFourRequestsInOrderBeforeAnyImageRequest) {
    server_.SetImageMetas({{"Head", "HeadCT"}, {"Knee", "KneeMR"}});
    ConnectClient();
    // The first task holds the send thread, so the refresh is seen to return before any send.
    std::latch release(1);
    std::latch holding(1);
    // The task holds both latches by reference, so the test must not return while it waits. That
    // is why the checks before count_down are EXPECT: a failed ASSERT there would leave the send
    // thread waiting on a destroyed latch.
    client_->PostTask([&] {
        holding.count_down();
        release.wait();
    });
    holding.wait();
    EXPECT_EQ(client_->RequestAll(), 0);
    EXPECT_EQ(CountInLog("IGTLInterface::RequestAll("), 1);
    EXPECT_EQ(CountInLog("Finished IGTL Refresh"), 1);
    EXPECT_EQ(CountInLog("Sending GET_IMGMETA"), 0);
    release.count_down();

    ASSERT_TRUE(server_.WaitForReceived(6));
    const std::vector<std::string> types = server_.ReceivedTypes();
    EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 4),
              (std::vector<std::string>{"GET_IMGMETA", "GET_LBMETA", "GET_POINT", "GET_TRAJ"}));
    EXPECT_EQ(std::vector<std::string>(types.begin() + 4, types.end()),
              (std::vector<std::string>{"GET_IMAGE", "GET_IMAGE"}));
    for (const char* line : {"IGTLInterface::RequestImageMetaTask(", "Sending GET_IMGMETA message.....",
                             "IGTLInterface::RequestObjectMetaTask(", "Sending GET_LBMETA message.....",
                             "IGTLInterface::RequestPointsTask(", "Sending GET_POINT message.....",
                             "IGTLInterface::RequestTrajectoriesTask(", "Sending GET_TRAJ message....."})
        EXPECT_EQ(CountInLog(line), 1) << line;
    EXPECT_EQ(CountInLog("failed."), 0);
}

// Of the 25 letters, A to T fit the 20-byte name field of the header and U to Y are dropped.
TEST_F(IgtlRequests, LongNamesAreCutToTwentyBytesAndObjectsAreRequestedLikeImages) {
    ConnectClient();
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXY"; // 25 characters
    client_->RequestImage(name);
    client_->RequestObject(name);
    client_->RequestObject("Liver");
    client_->RequestImage("Liver");
    ASSERT_TRUE(server_.WaitForReceived(4));
    const std::vector<IgtlTestServer::Message> received = server_.Received();
    EXPECT_EQ(received[0].type, "GET_IMAGE");
    EXPECT_EQ(received[0].name, name.substr(0, 20));
    EXPECT_TRUE(received[0].body.empty());
    // Compares message 0 with 1 and 2 with 3. Each pair holds one image and one object request for
    // the same name, the second pair in swapped order.
    for (size_t pair : {0u, 2u}) {
        EXPECT_EQ(received[pair].type, received[pair + 1].type);
        EXPECT_EQ(received[pair].name, received[pair + 1].name);
        EXPECT_EQ(received[pair].body, received[pair + 1].body);
    }
    EXPECT_EQ(received[2].name, "Liver");
    EXPECT_EQ(CountInLog("IGTLInterface::RequestImageTask("), 4);
    // The log line keeps all 25 characters; only the name on the wire is cut.
    EXPECT_EQ(CountInLog("Sending GET_IMAGE message..." + name), 2);
}

TEST_F(IgtlRequests, PointAndTrajectoryRequestsCarryTheClientName) {
    ConnectClient();
    client_->RequestPoints();
    client_->RequestTrajectories();
    client_->RequestImageMeta();
    client_->RequestObjectMeta();
    ASSERT_TRUE(server_.WaitForReceived(4));
    const std::vector<IgtlTestServer::Message> received = server_.Received();
    EXPECT_EQ(received[0].name, "TDataClient");
    EXPECT_EQ(received[1].name, "TDataClient");
    EXPECT_EQ(received[2].name, "");
    EXPECT_EQ(received[3].name, "");
}

TEST_F(IgtlRequests, StartTrackingAsksForFortyMillisecondsInPatientCoordinates) {
    ConnectClient();
    EXPECT_EQ(client_->StartTracking(), 0);
    ASSERT_TRUE(server_.WaitForReceived(1));
    const IgtlTestServer::Message start = server_.Received()[0];
    EXPECT_EQ(start.type, "STT_TDATA");
    EXPECT_EQ(start.name, "");
    ASSERT_EQ(start.body.size(), 36u);
    // The body is a 4-byte big-endian interval, 0x28 = 40, followed by a 32-byte coordinate name,
    // 36 bytes in all. The explicit length is needed because the literal starts with a zero byte
    // and would otherwise give an empty string.
    EXPECT_EQ(start.body.substr(0, 4), std::string("\0\0\0\x28", 4));
    EXPECT_EQ(start.body.substr(4, 8), std::string("PATIENT\0", 8));
    EXPECT_TRUE(WaitForLog("Sending STT_TDATA message....."));
    EXPECT_TRUE(WaitForLog("Receiving RTS_TDATA data type."));
    EXPECT_TRUE(client_->IsTracking());

    client_->StopTracking();
    ASSERT_TRUE(server_.WaitForReceived(2));
    EXPECT_EQ(server_.Received()[1].type, "STP_TDATA");
    EXPECT_TRUE(server_.Received()[1].body.empty());
    // The arrival of STP_TDATA at the server does not tell whether the client has already cleared
    // its flag, so the flag is polled.
    EXPECT_TRUE(WaitUntil([&] { return !client_->IsTracking(); }));
}

TEST_F(IgtlRequests, TrackingFlagFollowsTheTasksWhenTheServerHasClosed) {
    ConnectClient();
    server_.CloseConnection();
    // Without this wait the next send could still succeed locally, before the client has noticed
    // the close.
    ASSERT_TRUE(WaitForLog("Receive Closed"));

    client_->StartTracking();
    ASSERT_TRUE(WaitForLog("Sending STT_TDATA message failed."));
    // The flag stays set after the failed send: it tells that tracking was asked for, not that the
    // server received the request.
    EXPECT_TRUE(client_->IsTracking());
    EXPECT_EQ(CountInLog("Sending STT_TDATA message....."), 1);

    client_->StopTracking();
    ASSERT_TRUE(WaitForLog("Sending STP_TDATA message failed."));
    EXPECT_TRUE(WaitUntil([&] { return !client_->IsTracking(); }));
    EXPECT_EQ(CountInLog("IGTLInterface::StopTrackingTask("), 2);
}

} // namespace
} // namespace igtl_test
