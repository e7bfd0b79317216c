// The folder transfer in both directions against the scripted host.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "LogCapture.h"
#include "ServiceHost.h"
#include "TestSupport.h"
#include "remote/WinsockDirectory.h"

using nlohmann::json;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

// Same arrangement as the file transfer tests, except that clientRoot is not created here. Tests
// that receive make it themselves, because received folders are made one level at a time.
class FolderTransferTest : public ::testing::Test {
  protected:
    TcpSocket StartHost(const json& steps) {
        EXPECT_TRUE(host.Start(steps));
        return host.Connect();
    }
    json FinishHost(TcpSocket& socket) {
        Close(socket);
        json report = host.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report.dump();
        return report;
    }
    ReceiveFolders ClientFolders() const { return {clientRoot, clientRoot}; }

    // Must stay the first member: host and clientRoot are initialised from its path.
    testing_support::TempFolder temp;
    ServiceHost host{temp.Path()};
    std::string clientRoot = temp.Path() + "/client";
    LogCapture log;
};

// The folder count and the file count are both sent even when zero, because the receiver reads
// each of them before it can go on.
TEST_F(FolderTransferTest, EmptyFolderSendsTwoZeroCounts) {
    std::filesystem::create_directories(clientRoot + "/empty");
    TcpSocket socket = StartHost({{{"op", "recv_folder"}}, {{"op", "expect_close"}}});
    EXPECT_TRUE(WinsockDirectory::SendDirectory(socket, clientRoot + "/empty/", true, MapLogFilePath, "h", ""));
    json report = FinishHost(socket);
    ASSERT_EQ(report["received"].size(), 2u);
    EXPECT_EQ(report["received"][0]["hex"], ToHex("0"));
    EXPECT_EQ(report["received"][1]["hex"], ToHex("0"));
}

// With both counts zero the receiver succeeds and creates nothing, not even for the two folder
// names it is given.
TEST_F(FolderTransferTest, ReceivesAnEmptyFolder) {
    std::filesystem::create_directories(clientRoot);
    TcpSocket socket = StartHost({{{"op", "send_folder"}}, {{"op", "expect_close"}}});
    EXPECT_TRUE(WinsockDirectory::RecvDirectory(socket, "a", "b", ClientFolders()));
    FinishHost(socket);
    EXPECT_TRUE(std::filesystem::is_empty(clientRoot));
}

// The mapping flattens the tree: a file from old lands directly under the address, beside the
// top-level ones. For deeper only the folder is announced and made, and its file stays behind. The
// host already holds the Main log, so it answers "No" and one file remains to be stored.
TEST_F(FolderTransferTest, SendsOneLevelOfSubFoldersAndSkipsHeldFiles) {
    const std::string logs = clientRoot + "/Oculent/Logs/";
    WriteFileBytes(logs + "Main 20240101 090000.log", "main log");
    WriteFileBytes(logs + "old/WsCT 20231201 080000.log", "old log");
    WriteFileBytes(logs + "old/deeper/Rnnr 20231101 080000.log", "not sent");
    WriteFileBytes(host.Root() + "/Oculent/Logs/10.0.0.5/Main 20240101 090000.log", "main log"); // held
    TcpSocket socket = StartHost({{{"op", "recv_folder"}}, {{"op", "expect_close"}}});
    EXPECT_TRUE(WinsockDirectory::SendDirectory(socket, logs, true, MapLogFilePath, "10.0.0.5", ""));
    json report = FinishHost(socket);
    EXPECT_EQ(report["folders"], json({"Oculent\\Logs\\10.0.0.5\\old", "Oculent\\Logs\\10.0.0.5\\deeper"}));
    EXPECT_EQ(report["answers_sent"][0], "No");
    ASSERT_EQ(report["files"].size(), 1u);
    EXPECT_EQ(report["files"][0]["name"], "Oculent\\Logs\\10.0.0.5\\WsCT 20231201 080000.log");
    EXPECT_TRUE(std::filesystem::is_directory(host.Root() + "/Oculent/Logs/10.0.0.5/deeper"));
    EXPECT_FALSE(testing_support::PathExists(host.Root() + "/Oculent/Logs/10.0.0.5/Rnnr 20231101 080000.log"));
    EXPECT_TRUE(log.Contains("Sending Directory: " + logs + "old")) << log.Text();
}

// The count text " 3\n" shows that white space around the number is accepted. The folders come
// parents first, which a receiver making one level at a time depends on. An equal held.txt is
// refused with "No".
TEST_F(FolderTransferTest, ReceivesFoldersAndFiles) {
    std::filesystem::create_directories(clientRoot);
    WriteFileBytes(clientRoot + "/Download/held.txt", "same");
    TcpSocket socket =
        StartHost({{{"op", "send_folder"},
                    {"count_text", " 3\n"},
                    {"folders", {"Download", "Download\\A", "Download\\A\\B"}},
                    {"files",
                     {{{"name", "Download\\A\\one.txt"}, {"data_text", "one"}},
                      {{"name", "Download\\held.txt"}, {"data_text", "same"}, {"expect_answer", "No"}}}}},
                   {{"op", "expect_close"}}});
    EXPECT_TRUE(WinsockDirectory::RecvDirectory(socket, "Download\\", "Oculent\\", ClientFolders()));
    json report = FinishHost(socket);
    EXPECT_TRUE(std::filesystem::is_directory(clientRoot + "/Download/A/B"));
    EXPECT_EQ(ReadFileBytes(clientRoot + "/Download/A/one.txt"), "one");
    EXPECT_EQ(report["answers_received"][2], "No"); // after the first file's "Yes" and acknowledgement
    EXPECT_TRUE(log.Contains("Getting Directory: Download\\ (Oculent\\, 1)")) << log.Text();
}

// Without a folder count the receiver cannot know how many names follow, so it gives up and logs
// the text it got. The empty text must be refused too, not taken as zero.
TEST_F(FolderTransferTest, FolderCountMustBeANumber) {
    for (const char* count : {"abc", ""}) {
        SCOPED_TRACE(count);
        testing_support::TempFolder caseTemp;
        ServiceHost caseHost(caseTemp.Path());
        LogCapture caseLog;
        ASSERT_TRUE(caseHost.Start({{{"op", "send"}, {"text", count}}, {{"op", "expect_close"}}}));
        TcpSocket socket = caseHost.Connect();
        EXPECT_FALSE(WinsockDirectory::RecvDirectory(socket, "a", "b", {caseTemp.Path(), caseTemp.Path()}));
        Close(socket);
        caseHost.Finish();
        EXPECT_TRUE(caseLog.Contains("|WinsockDirectory::RecvDirectory packet wasn't a number: " + std::string(count)))
            << caseLog.Text();
    }
}

// Unlike the folder count, an unreadable file count is taken as 0: the call still succeeds and
// receives no file.
TEST_F(FolderTransferTest, UnreadableFileCountReceivesNoFile) {
    std::filesystem::create_directories(clientRoot);
    TcpSocket socket = StartHost({{{"op", "send_folder"}, {"file_count_text", "x"}}, {{"op", "expect_close"}}});
    EXPECT_TRUE(WinsockDirectory::RecvDirectory(socket, "a", "b", ClientFolders()));
    FinishHost(socket);
    EXPECT_TRUE(log.Contains("Read File Count: 0")) << log.Text();
}

// The host promises a file and hangs up after its length. One failed file fails the whole folder,
// and no partial f.txt may be left. The script needs no expect_close because the host closes
// first.
TEST_F(FolderTransferTest, FailedFileFailsTheFolder) {
    std::filesystem::create_directories(clientRoot);
    TcpSocket socket = StartHost(
        {{{"op", "send_folder"}, {"files", {{{"name", "f.txt"}, {"data_text", "abc"}, {"close_after", "length"}}}}}});
    EXPECT_FALSE(WinsockDirectory::RecvDirectory(socket, "a", "b", ClientFolders()));
    FinishHost(socket);
    EXPECT_FALSE(testing_support::PathExists(clientRoot + "/f.txt"));
}

TEST(FolderRoundTripTest, SenderAndReceiverThreadsInOneProcess) {
    // Both sides of this system on two threads; the log and the sockets are shared by both.
    testing_support::TempFolder temp;
    const std::string source = temp / "source/";
    WriteFileBytes(source + "a.bin", testing_support::RandomBytes(300000, 7));
    WriteFileBytes(source + "sub/b.txt", "b");
    const std::string target = temp / "target";
    std::filesystem::create_directories(target + "/Oculent/Tess/Copy"); // folders are made one level only
    uint16_t port = 0;
    // Port 0 asks the system for a free port, which comes back in port. This must be done before
    // the sender thread starts, since the thread connects to that number.
    TcpSocket listener = ListenLoopback(0, port, 10000);
    ASSERT_TRUE(listener.IsValid());
    bool sent = false;
    std::thread sender([&] {
        TcpSocket socket = ConnectTcp("127.0.0.1", port, 10000);
        sent = WinsockDirectory::SendDirectory(socket, source, true, MapTessFilePath, "", "Copy");
        Close(socket);
    });
    TcpSocket socket = Accept(listener, 10000);
    // From the thread's start to join these checks must stay EXPECT: an ASSERT would return early,
    // and destroying a thread that is still joinable ends the process.
    EXPECT_TRUE(WinsockDirectory::RecvDirectory(socket, "a", "b", {target, target}));
    // join also makes it valid to read sent, which the other thread writes without a lock.
    sender.join();
    EXPECT_TRUE(sent);
    Close(socket);
    Close(listener);
    // The sub-folder is recreated, but b.txt lands beside a.bin and not inside it, because
    // MapTessFilePath keeps only the last part of the path.
    EXPECT_TRUE(std::filesystem::is_directory(target + "/Oculent/Tess/Copy/sub"));
    EXPECT_EQ(ReadFileBytes(target + "/Oculent/Tess/Copy/a.bin"), ReadFileBytes(source + "a.bin"));
    EXPECT_EQ(ReadFileBytes(target + "/Oculent/Tess/Copy/b.txt"), "b");
}

} // namespace
