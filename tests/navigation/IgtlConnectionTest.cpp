// Connecting and disconnecting the client, its two threads and the server closing on it.
#include <gtest/gtest.h>

#include "IgtlClientTesting.h"

namespace igtl_test {
namespace {

// A joined thread leaves /proc a moment after the join returns, and under load a short-lived
// thread of the runtime can stand in the list for a moment: the count has to settle.
bool ThreadCountReturnsTo(int count) {
    // The comparison is for equality, so a thread too many fails the wait just as one too few
    // does.
    return WaitUntil([count] { return ThreadCount() == count; });
}

using IgtlConnection = IgtlClientTest;

TEST_F(IgtlConnection, SecondConnectSaysAlreadyConnectedAndLeavesTheFirstAlone) {
    ConnectClient();
    // The result codes seen in these tests are 0 for a new connection, 1 for a failed one and 2
    // when the client already holds one.
    EXPECT_EQ(client_->Connect("127.0.0.1", server_.GetServerPort()), 2);
    EXPECT_EQ(CountInLog("IGTLInterface::Connect("), 4); // creating, connecting, success, already
    EXPECT_EQ(CountInLog("Already Connected"), 1);
    EXPECT_TRUE(client_->IsConnected());
    // A request that still arrives over the first connection shows that the refused second call
    // did not disturb it.
    client_->RequestImageMeta();
    ASSERT_TRUE(server_.WaitForReceived(1));
    EXPECT_EQ(server_.ReceivedTypes(), std::vector<std::string>{"GET_IMGMETA"});
}

TEST_F(IgtlConnection, ConnectToAClosedPortFailsWithoutThreadsAndALaterConnectWorks) {
    int closedPort = 0;
    {
        // The inner scope gives a port number that was just in use and whose server is gone again
        // when the client tries it.
        IgtlTestServer gone;
        closedPort = gone.GetServerPort();
    }
    // Counted after the short-lived server has ended, so its end can't shift the number between
    // the two readings.
    const int threadsBefore = ThreadCount();
    EXPECT_EQ(client_->Connect("127.0.0.1", closedPort), 1);
    EXPECT_FALSE(client_->IsConnected());
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_EQ(client_->Disconnect(), 1); // no socket was kept
    EXPECT_EQ(CountInLog("Connection Success"), 0);
    ConnectClient();
    EXPECT_TRUE(client_->IsConnected());
}

TEST_F(IgtlConnection, DisconnectWithoutAConnectionChangesNothing) {
    EXPECT_EQ(client_->Disconnect(), 1);
    EXPECT_FALSE(client_->IsConnected());
    EXPECT_EQ(LogText(), "");
}

TEST_F(IgtlConnection, DisconnectEndsBothThreadsAndAReconnectStartsTwoNewOnes) {
    // The fixture's server and client already exist here, so the baseline holds whatever they run
    // before connecting, and the 2 added below are the threads of the connection.
    const int threadsBefore = ThreadCount();
    ConnectClient();
    EXPECT_TRUE(ThreadCountReturnsTo(threadsBefore + 2));
    EXPECT_EQ(client_->Disconnect(), 0);
    EXPECT_FALSE(client_->IsConnected());
    EXPECT_EQ(CountInLog("Send Closed"), 1);
    EXPECT_TRUE(ThreadCountReturnsTo(threadsBefore));
    EXPECT_TRUE(server_.WaitForClientGone());

    // Nothing runs the queue now: the request waits for the next connection.
    client_->RequestPoints();
    EXPECT_EQ(CountInLog("Sending GET_POINT"), 0);
    IgtlTestServer next;
    ASSERT_EQ(client_->Connect("127.0.0.1", next.GetServerPort()), 0);
    EXPECT_TRUE(ThreadCountReturnsTo(threadsBefore + 2));
    ASSERT_TRUE(next.WaitForReceived(1));
    EXPECT_EQ(next.ReceivedTypes(), std::vector<std::string>{"GET_POINT"});
    // The request was posted after the first server's connection had ended. The queue outlives the
    // disconnect, and its content goes to whichever server is connected next.
    EXPECT_TRUE(server_.ReceivedTypes().empty());
    EXPECT_EQ(client_->Disconnect(), 0);
    // The log runs on over both connections, so the second disconnect brings the count from 1 to
    // 2.
    EXPECT_EQ(CountInLog("Send Closed"), 2);
    EXPECT_TRUE(ThreadCountReturnsTo(threadsBefore));
}

TEST_F(IgtlConnection, ServerCloseLogsReceiveClosedOnceAndKeepsTheConnectionUntilDisconnect) {
    ConnectClient();
    server_.CloseConnection();
    ASSERT_TRUE(WaitForLog("Receive Closed"));
    EXPECT_TRUE(client_->IsConnected());
    // A close from the server's side does not free the client for a new connection: Connect still
    // answers 2 until Disconnect has been called.
    EXPECT_EQ(client_->Connect("127.0.0.1", server_.GetServerPort()), 2);
    EXPECT_EQ(client_->Disconnect(), 0);
    EXPECT_FALSE(client_->IsConnected());
    // Counted after Disconnect, so a second line written while disconnecting would show here.
    EXPECT_EQ(CountInLog("Receive Closed"), 1);

    IgtlTestServer next;
    EXPECT_EQ(client_->Connect("127.0.0.1", next.GetServerPort()), 0);
    EXPECT_TRUE(next.WaitForClient());
}

TEST_F(IgtlConnection, RequestsPostedWhileIdleReachTheNextServerFirstInOrder) {
    client_->RequestPoints();
    client_->RequestImage("Head");
    client_->RequestObjectMeta();
    ConnectClient();
    client_->RequestTrajectories();
    // Three requests wait in the queue before the connection and the fourth is posted after it, so
    // four messages in posting order show that the old ones were sent first.
    ASSERT_TRUE(server_.WaitForReceived(4));
    const std::vector<IgtlTestServer::Message> received = server_.Received();
    EXPECT_EQ(server_.ReceivedTypes(), (std::vector<std::string>{"GET_POINT", "GET_IMAGE", "GET_LBMETA", "GET_TRAJ"}));
    EXPECT_EQ(received[1].name, "Head");
}

TEST_F(IgtlConnection, DestroyingAConnectedClientLeavesNoThread) {
    const int threadsBefore = ThreadCount();
    ConnectClient();
    server_.SetTracking({{"Pointer"}}, std::chrono::milliseconds(1));
    server_.StartStreaming();
    // Waiting for a first tracking message makes sure the client is destroyed while data is still
    // streaming in, not while its threads are idle.
    ASSERT_TRUE(WaitForLog("Receiving TDATA data type."));
    // The fixture's destructor resets the pointer again, which does nothing on an empty one.
    client_.reset();
    EXPECT_TRUE(ThreadCountReturnsTo(threadsBefore));
    EXPECT_TRUE(server_.WaitForClientGone());
}

} // namespace
} // namespace igtl_test
