// The file transfer exchange in both directions, with the scripted host's report as the oracle.
#include <gtest/gtest.h>

#include <filesystem>

#include "LogCapture.h"
#include "ServiceHost.h"
#include "TestSupport.h"
#include "foundation/Sha.h"
#include "remote/WinsockFile.h"

using nlohmann::json;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

// Folds the digits to lower case to match the host's report, which the tests compare as exact
// text. The cast to unsigned char is needed because tolower is undefined for negative char values.
std::string Sha256Lower(const std::string& bytes) {
    std::string hex = GetSha256Hex(bytes);
    for (char& c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

// Runs one scripted host and one client folder per test. A test writes its files, starts the host
// with its steps, runs WinsockFile on the connected socket, and then judges both the host's report
// and the files on disk.
class FileTransferTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(clientRoot); }

    TcpSocket StartHost(const json& steps) {
        EXPECT_TRUE(host.Start(steps));
        return host.Connect();
    }
    json FinishHost(TcpSocket& socket) {
        // The socket is closed before Finish because most scripts end in expect_close, a step the
        // host can complete only once this end has hung up.
        if (socket.IsValid())
            Close(socket);
        return host.Finish();
    }
    static void ExpectOk(const json& report) {
        // The whole report is printed on failure, since the failed step is known only to the host.
        EXPECT_TRUE(report["ok"].get<bool>()) << report.dump();
        EXPECT_EQ(report["exit"], 0);
    }
    // Both receive folders are the same here, so the tests do not depend on which of the two a
    // file goes to.
    ReceiveFolders ClientFolders() const { return {clientRoot, clientRoot}; }

    // Sends contents with the digest check to a fresh host that holds held as the destination
    // file (nothing when empty): the host's report and its copy afterwards.
    struct DigestSend {
        json report;
        // The bytes of the host's file after the exchange, whether it was replaced or kept.
        std::string held;
    };
    // Each call has its own folder and host, so a copy stored by one case cannot change the answer
    // in the next. The folder is declared before the host and so outlives it.
    static DigestSend SendWithDigestToHostHolding(const std::string& contents, const std::string& held) {
        testing_support::TempFolder caseTemp;
        ServiceHost caseHost(caseTemp.Path());
        // This is where MapTessFilePath puts local.bin for the save folder "S":
        // Oculent\Tess\S\local.bin on the wire.
        const std::string hostCopy = caseHost.Root() + "/Oculent/Tess/S/local.bin";
        WriteFileBytes(caseTemp.Path() + "/local.bin", contents);
        if (!held.empty())
            WriteFileBytes(hostCopy, held);
        if (!caseHost.Start({{{"op", "recv_file"}, {"digest", true}}, {{"op", "expect_close"}}})) {
            ADD_FAILURE() << "the host did not start";
            return {};
        }
        TcpSocket socket = caseHost.Connect();
        WinsockFile file;
        EXPECT_TRUE(file.Send(socket, true, MapTessFilePath, caseTemp.Path() + "/local.bin", "", "S"));
        Close(socket);
        // Braced initialisers are evaluated left to right, so the host has finished before its
        // copy is read. Swapping the two members would read the file while the host might still be
        // writing it.
        DigestSend sent{caseHost.Finish(), ReadFileBytes(hostCopy)};
        ExpectOk(sent.report);
        return sent;
    }

    // The declaration order matters: host and clientRoot are both initialised from temp.Path(),
    // and the host is destroyed before the folder it works in.
    testing_support::TempFolder temp;
    ServiceHost host{temp.Path()};
    std::string clientRoot = temp.Path() + "/client";
    LogCapture log;
};

// --- the workstation sends ---------------------------------------------------------------------

TEST_F(FileTransferTest, SendsNameLengthContentsAndReadsAcknowledgement) {
    const std::string contents = testing_support::RandomBytes(100000, 1);
    WriteFileBytes(clientRoot + "/a.draw", contents);
    TcpSocket socket =
        StartHost({{{"op", "recv_file"}, {"digest", false}, {"expect_name", "Oculent\\Tess\\Save\\a.draw"}},
                   {{"op", "expect_close"}}});
    WinsockFile file;
    EXPECT_TRUE(file.Send(socket, false, MapTessFilePath, clientRoot + "/a.draw", "", "Save"));
    // After a good Send the message buffer still holds the host's acknowledgement, the last packet
    // read.
    EXPECT_EQ(MessageText(file.MessageBuffer).rfind("Got It In ", 0), 0u);
    json report = FinishHost(socket);
    ExpectOk(report);
    // Without the digest check three packets go out: the name, the length as decimal text, and the
    // contents.
    ASSERT_EQ(report["received"].size(), 3u);
    EXPECT_EQ(report["received"][1]["hex"], ToHex("100000"));
    EXPECT_EQ(report["files"][0]["size"], 100000);
    EXPECT_EQ(report["files"][0]["sha256"], Sha256Lower(contents));
    EXPECT_EQ(ReadFileBytes(host.Root() + "/Oculent/Tess/Save/a.draw"), contents);
}

// Pins down the digest's limits as well as its use. It folds the file by XOR into 64 bytes, so
// offsets 10 and 74 both feed byte 10 and swapping them leaves the digest unchanged. The host then
// answers "No" and keeps its swapped copy.
TEST_F(FileTransferTest, DigestCheckSkipsOrReplacesTheHostsCopy) {
    const std::string contents = testing_support::RandomBytes(1000, 2);
    std::string swapped = contents;
    std::swap(swapped[10], swapped[74]); // 64 apart: the digest cannot tell
    struct Case {
        const char* what;
        std::string held;
        const char* answer;
        std::string after;
    };
    // The longer copy is told apart by its contents: the extra 'x' at offset 1000 lands in digest
    // byte 1000 % 64 = 40 and changes it.
    const Case cases[] = {
        {"the same file", contents, "No", contents},
        {"two bytes swapped 64 apart", swapped, "No", swapped},
        {"different contents", testing_support::RandomBytes(1000, 3), "Yes", contents},
        {"different length", contents + "x", "Yes", contents},
        {"no copy", "", "Yes", contents},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DigestSend sent = SendWithDigestToHostHolding(contents, c.held);
        EXPECT_EQ(sent.report["answers_sent"][0], c.answer);
        // The digest adds one packet to the plain three, which makes four when the file is wanted.
        // A "No" ends the exchange one packet sooner, and the host stores nothing.
        EXPECT_EQ(sent.report["received"].size(), std::string(c.answer) == "No" ? 3u : 4u);
        EXPECT_EQ(sent.report["files"].size(), std::string(c.answer) == "No" ? 0u : 1u);
        EXPECT_EQ(sent.held, c.after);
    }
}

// Several read-and-send pieces and an odd tail: the contents and the digest are read from the
// file as they go out, never held; the second send finds the copy the first one stored.
TEST_F(FileTransferTest, LargeFileGoesOutInPiecesAndItsDigestMatchesTheStoredCopy) {
    // 5 * 524288 + 7 = 2621447 bytes, a size that is not a multiple of the digest's 64 bytes.
    const std::string contents = testing_support::RandomBytes((5u << 19) + 7, 4);
    const std::string path = clientRoot + "/large.bin";
    WriteFileBytes(path, contents);
    TcpSocket socket = StartHost(
        {{{"op", "recv_file"}, {"digest", true}}, {{"op", "recv_file"}, {"digest", true}}, {{"op", "expect_close"}}});
    // Both sends share one connection, so the second also shows that the first left no unread
    // bytes behind.
    for (const char* answer : {"Yes", "No"}) {
        SCOPED_TRACE(answer);
        WinsockFile file;
        EXPECT_TRUE(file.Send(socket, true, MapTessFilePath, path, "", "S"));
        // An empty FileData after a good send shows that the contents were never loaded whole into
        // the object.
        EXPECT_TRUE(file.FileData.empty());
    }
    json report = FinishHost(socket);
    ExpectOk(report);
    ASSERT_EQ(report["answers_sent"].size(), 3u); // the digest answers and one acknowledgement
    EXPECT_EQ(report["answers_sent"][0], "Yes");
    // Index 1 is the acknowledgement of the first send, so the second digest answer is at index 2.
    EXPECT_EQ(report["answers_sent"][2], "No");
    ASSERT_EQ(report["files"].size(), 1u);
    EXPECT_EQ(report["files"][0]["sha256"], Sha256Lower(contents));
    EXPECT_EQ(ReadFileBytes(host.Root() + "/Oculent/Tess/S/large.bin"), contents);
    EXPECT_TRUE(log.Contains("Buffering File: " + path + " " + std::to_string(contents.size()) + " B")) << log.Text();
}

// The sender must still tell the host when it has nothing to send, or the host would wait for a
// name. The single problem text takes the place of the whole exchange, and Send returns false.
TEST_F(FileTransferTest, MissingOrEmptyFileSendsOnlyTheProblem) {
    WriteFileBytes(clientRoot + "/empty.txt", "");
    // One byte over what the 32-bit length can carry, without the disk space (a sparse file).
    WriteFileBytes(clientRoot + "/huge.bin", "");
    std::filesystem::resize_file(clientRoot + "/huge.bin", 2147483648u);
    for (const std::string name : {"missing.txt", "empty.txt", "huge.bin"}) {
        SCOPED_TRACE(name);
        testing_support::TempFolder caseTemp;
        ServiceHost caseHost(caseTemp.Path());
        // expect_close directly after the problem text makes the host's report fail if anything
        // more is sent.
        ASSERT_TRUE(caseHost.Start({{{"op", "recv_file"}, {"expect_major", true}}, {{"op", "expect_close"}}}));
        TcpSocket socket = caseHost.Connect();
        WinsockFile file;
        EXPECT_FALSE(file.Send(socket, true, MapTessFilePath, clientRoot + "/" + name, "", "S"));
        Close(socket);
        json report = caseHost.Finish();
        ExpectOk(report);
        ASSERT_EQ(report["received"].size(), 1u);
        EXPECT_EQ(report["received"][0]["hex"], ToHex("MAJOR PROBLEM FILE COULDN'T LOAD"));
    }
    EXPECT_TRUE(log.Contains("|WinsockFile::Send MAJOR PROBLEM FILE COULDN'T LOAD: " + clientRoot + "/missing.txt"));
    // The length refusal is logged by Load with the size it found: 2147483648 is one more than the
    // largest signed 32-bit value, 2147483647.
    EXPECT_TRUE(log.Contains("|WinsockFile::Load FILE TOO LONG 2147483648: " + clientRoot + "/huge.bin")) << log.Text();
}

// --- the workstation receives ------------------------------------------------------------------

TEST_F(FileTransferTest, ReceivesIntoFoldersUnderTheRoot) {
    // Two files share the last name part c.txt, so a receiver that dropped the folders would
    // overwrite the first with the second.
    TcpSocket socket = StartHost({{{"op", "send_file"}, {"name", "A\\B\\c.txt"}, {"data_text", "deep"}},
                                  {{"op", "send_file"}, {"name", "c.txt"}, {"data_text", "top"}},
                                  {{"op", "expect_close"}}});
    WinsockFile file;
    EXPECT_TRUE(file.Recv(socket, false, ClientFolders()));
    // FileName keeps the wire form with backslashes, although the file is stored under real
    // sub-folders.
    EXPECT_EQ(file.FileName, "A\\B\\c.txt");
    EXPECT_TRUE(file.Recv(socket, false, ClientFolders()));
    json report = FinishHost(socket);
    ExpectOk(report);
    EXPECT_EQ(ReadFileBytes(clientRoot + "/A/B/c.txt"), "deep");
    EXPECT_EQ(ReadFileBytes(clientRoot + "/c.txt"), "top");
    EXPECT_EQ(report["answers_received"][0].get<std::string>().rfind("Got It In ", 0), 0u);
}

// Four files go over one connection, each against a different local copy, and the host checks the
// answer to each. The swapped offsets 100 and 164 both fall on digest byte 36, so that copy passes
// for the same file and must be kept.
TEST_F(FileTransferTest, AnswersNoForAHeldFileAndKeepsIt) {
    const std::string contents = testing_support::RandomBytes(5000, 4);
    std::string swapped = contents;
    std::swap(swapped[100], swapped[164]);
    WriteFileBytes(clientRoot + "/same.bin", contents);
    WriteFileBytes(clientRoot + "/swapped.bin", swapped);
    WriteFileBytes(clientRoot + "/changed.bin", testing_support::RandomBytes(5000, 5));
    // Equal contents alone could not show that a "No" leaves the file untouched, because a rewrite
    // would give the same bytes. The unchanged write time does.
    const auto sameTime = std::filesystem::last_write_time(clientRoot + "/same.bin");
    TcpSocket socket = StartHost({{{"op", "send_file"},
                                   {"name", "same.bin"},
                                   {"data_hex", ToHex(contents)},
                                   {"digest", true},
                                   {"expect_answer", "No"}},
                                  {{"op", "send_file"},
                                   {"name", "swapped.bin"},
                                   {"data_hex", ToHex(contents)},
                                   {"digest", true},
                                   {"expect_answer", "No"}},
                                  {{"op", "send_file"},
                                   {"name", "changed.bin"},
                                   {"data_hex", ToHex(contents)},
                                   {"digest", true},
                                   {"expect_answer", "Yes"}},
                                  {{"op", "send_file"},
                                   {"name", "wrongdigest.bin"},
                                   {"data_hex", ToHex(contents)},
                                   {"digest", true},
                                   {"digest_hex", std::string(128, '0')},
                                   {"expect_answer", "Yes"}},
                                  {{"op", "expect_close"}}});
    // This copy equals what the host will send, yet the script announces another digest of 128 hex
    // digits, or 64 bytes. The "Yes" shows that the answer rests on the announced digest and not
    // on the contents. The copy must be in place before the Recv calls below.
    WriteFileBytes(clientRoot + "/wrongdigest.bin", contents);
    WinsockFile file;
    // One Recv per send_file step; the index printed on failure names the step.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(file.Recv(socket, true, ClientFolders())) << i;
    json report = FinishHost(socket);
    ExpectOk(report);
    EXPECT_EQ(ReadFileBytes(clientRoot + "/same.bin"), contents);
    EXPECT_EQ(std::filesystem::last_write_time(clientRoot + "/same.bin"), sameTime);
    EXPECT_EQ(ReadFileBytes(clientRoot + "/swapped.bin"), swapped);
    EXPECT_EQ(ReadFileBytes(clientRoot + "/changed.bin"), contents);
    EXPECT_EQ(ReadFileBytes(clientRoot + "/wrongdigest.bin"), contents);
}

// A file large enough to be summed in ranges on several processors, with an odd tail: both
// ends' digests agree with the host's, and a change in any range or in the tail is seen.
TEST_F(FileTransferTest, DigestOfAFileSummedInRangesAgreesWithTheHost) {
    // 12 * 1048576 + 7 = 12582919 bytes, which leaves a tail of seven bytes after the last full
    // 64-byte block.
    const std::string contents = testing_support::RandomBytes((12u << 20) + 7, 6);
    struct Case {
        const char* what;
        size_t changedAt; // npos: the held copy is the same file
        const char* answer;
    };
    // The changed offsets are 5, 6291489 and 12582917. The last is five bytes into the seven-byte
    // tail, so a sum that stopped at the last full block would miss it and answer "No".
    const Case cases[] = {
        {"the same file", std::string::npos, "No"},
        {"a byte changed in the first range", 5, "Yes"},
        {"a byte changed in the middle range", (6u << 20) + 33, "Yes"},
        {"a byte changed in the tail", contents.size() - 2, "Yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string held = contents;
        // XOR with a non-zero value always changes the byte, and a single changed byte always
        // changes its digest byte, so "Yes" does not depend on the random contents.
        if (c.changedAt != std::string::npos)
            held[c.changedAt] = static_cast<char>(held[c.changedAt] ^ 0x5a);

        // The workstation sends; the host holds the copy.
        EXPECT_EQ(SendWithDigestToHostHolding(contents, held).report["answers_sent"][0], c.answer);
        // The host sends; the workstation holds the copy.
        {
            testing_support::TempFolder caseTemp;
            ServiceHost caseHost(caseTemp.Path());
            WriteFileBytes(caseHost.Root() + "/big.bin", contents);
            WriteFileBytes(caseTemp.Path() + "/client/big.bin", held);
            // The host reads this file by path from its own root, which keeps twelve megabytes out
            // of the script.
            ASSERT_TRUE(caseHost.Start({{{"op", "send_file"},
                                         {"name", "big.bin"},
                                         {"path", "big.bin"},
                                         {"digest", true},
                                         {"expect_answer", c.answer}},
                                        {{"op", "expect_close"}}}));
            TcpSocket socket = caseHost.Connect();
            WinsockFile file;
            EXPECT_TRUE(file.Recv(socket, true, {caseTemp.Path() + "/client", caseTemp.Path() + "/client"}));
            Close(socket);
            ExpectOk(caseHost.Finish());
            // Holds for either answer: a "No" means the copy was already equal, a "Yes" that it
            // was replaced. EXPECT_EQ would print both large strings on failure.
            EXPECT_TRUE(ReadFileBytes(caseTemp.Path() + "/client/big.bin") == contents);
        }
    }
}

// The same time text must reach the host as the acknowledgement and stay in the message buffer.
// Gaps between readings are multiples of 3 ms, so 0.01000 is not a raw gap. The logged rate
// follows from that reported figure: 2048 bytes are 2 KB, and 2 / 0.01 = 200 KB/S.
TEST_F(FileTransferTest, ReportsTheTimeWithTheInjectedClock) {
    TcpSocket socket = StartHost(
        {{{"op", "send_file"}, {"name", "t.bin"}, {"data_text", std::string(2048, 'q')}}, {{"op", "expect_close"}}});
    int64_t now = 0;
    WinsockFile file([&now] { return now += 3; }); // every reading 3 ms later
    EXPECT_TRUE(file.Recv(socket, false, ClientFolders()));
    EXPECT_EQ(MessageText(file.MessageBuffer), "Got It In 0.01000 Seconds");
    json report = FinishHost(socket);
    ExpectOk(report);
    EXPECT_EQ(report["answers_received"][0], "Got It In 0.01000 Seconds");
    EXPECT_TRUE(log.Contains("2.00000 KB in 0.01000 S at 200.00000 KB/S")) << log.Text();
}

// The length is read as far as its digits go: "12abc" counts as 12, exactly the size of "twelve
// bytes". Text without a number, zero, a negative number and a value above the signed 32-bit range
// are refused before anything is stored.
TEST_F(FileTransferTest, ReadsTheLengthAsALeadingNumber) {
    struct Case {
        const char* lengthText;
        bool accepted;
    };
    const Case cases[] = {{"abc", false}, {"0", false}, {"3000000000", false}, {"-5", false}, {"12abc", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lengthText);
        testing_support::TempFolder caseTemp;
        ServiceHost caseHost(caseTemp.Path());
        // A log for each case keeps an earlier case's message from satisfying this one's check.
        LogCapture caseLog;
        json step = {
            {"op", "send_file"}, {"name", "n.txt"}, {"data_text", "twelve bytes"}, {"length_text", c.lengthText}};
        // A refused length ends the exchange at the receiver, so the host must stop there too and
        // not go on to the contents.
        if (!c.accepted)
            step["close_after"] = "length";
        ASSERT_TRUE(caseHost.Start(json::array({step})));
        TcpSocket socket = caseHost.Connect();
        WinsockFile file;
        EXPECT_EQ(file.Recv(socket, false, {caseTemp.Path(), caseTemp.Path()}), c.accepted);
        Close(socket);
        ExpectOk(caseHost.Finish());
        if (c.accepted) {
            EXPECT_EQ(ReadFileBytes(caseTemp.Path() + "/n.txt"), "twelve bytes");
        } else {
            EXPECT_TRUE(caseLog.Contains("|WinsockFile::Recv FILE SIZE ERROR = '" + std::string(c.lengthText) + "'"))
                << caseLog.Text();
            EXPECT_FALSE(testing_support::PathExists(caseTemp.Path() + "/n.txt"));
        }
    }
}

// Receiving and saving fail separately. The bytes all arrived, so the sender gets its
// acknowledgement, while Recv returns false to tell its own caller that nothing was stored.
TEST_F(FileTransferTest, FailedSaveStillAcknowledgesAndFailsTheReceiver) {
    // A folder already holds the file's name, which no file can replace.
    std::filesystem::create_directories(clientRoot + "/taken");
    WriteFileBytes(clientRoot + "/taken/inside.txt", "kept");
    TcpSocket socket =
        StartHost({{{"op", "send_file"}, {"name", "taken"}, {"data_text", "new"}}, {{"op", "expect_close"}}});
    WinsockFile file;
    EXPECT_FALSE(file.Recv(socket, false, ClientFolders()));
    json report = FinishHost(socket);
    ExpectOk(report); // the host, as sender, got its acknowledgement
    EXPECT_EQ(report["answers_received"].size(), 1u);
    EXPECT_TRUE(log.Contains("|WinsockFile::Recv SAVE FILE FAILED: taken")) << log.Text();
    EXPECT_EQ(ReadFileBytes(clientRoot + "/taken/inside.txt"), "kept");
    // Only the folder "taken" may remain: the failed save must not leave a partial or temporary
    // file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(clientRoot), std::filesystem::directory_iterator()), 1);
}

// Breaks the connection at four successive points of the exchange. Wherever it stops, Recv must
// fail and no x.bin may appear, so a broken transfer is never mistaken for a file.
TEST_F(FileTransferTest, HostBreakingOffFailsTheReceiver) {
    const char* faults[] = {"name", "length", "contents_field", "contents"};
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        testing_support::TempFolder caseTemp;
        ServiceHost caseHost(caseTemp.Path());
        ASSERT_TRUE(caseHost.Start(
            {{{"op", "send_file"}, {"name", "x.bin"}, {"data_text", std::string(5000, 'z')}, {"close_after", fault}}}));
        TcpSocket socket = caseHost.Connect();
        WinsockFile file;
        EXPECT_FALSE(file.Recv(socket, false, {caseTemp.Path(), caseTemp.Path()}));
        Close(socket);
        ExpectOk(caseHost.Finish());
        EXPECT_FALSE(testing_support::PathExists(caseTemp.Path() + "/x.bin"));
    }
}

// The mirror of the sender's problem text: Recv must recognise it where a file name is due, and
// not store a file by that name.
TEST_F(FileTransferTest, SenderThatCouldNotLoadFailsTheReceiver) {
    TcpSocket socket = StartHost({{{"op", "send_file"}, {"major_problem", true}}, {{"op", "expect_close"}}});
    WinsockFile file;
    EXPECT_FALSE(file.Recv(socket, true, ClientFolders()));
    ExpectOk(FinishHost(socket));
    EXPECT_TRUE(log.Contains("|WinsockFile::Recv MAJOR PROBLEM FILE COULDN'T LOAD")) << log.Text();
}

// Byte i of the file is XORed into digest byte i % 64. No data gives an empty digest rather than
// 64 zero bytes, and short data leaves the rest zero. In the 130-byte case offsets 0, 64 and 128
// meet in byte 0: 0x0F ^ 0xF0 = 0xFF, and 0xFF ^ 0x01 = 0xFE.
TEST(WinsockFileTest, HashIsTheXorOfEvery64thByte) {
    WinsockFile file;
    EXPECT_EQ(file.Hash(), "");
    file.FileData = {1, 2, 3};
    std::string expected(64, '\0');
    expected[0] = 1;
    expected[1] = 2;
    expected[2] = 3;
    EXPECT_EQ(file.Hash(), expected);
    file.FileData.assign(130, 0);
    file.FileData[0] = 0x0F;
    file.FileData[64] = 0xF0;
    file.FileData[128] = 0x01;
    EXPECT_EQ(static_cast<unsigned char>(file.Hash()[0]), 0xFE);
}

// The old contents are longer than the new, so writing over them without truncating would leave a
// tail. The folder count of 1 shows that no helper file stays behind.
TEST(WinsockFileTest, SaveReplacesTheOldCopyWhole) {
    testing_support::TempFolder temp;
    WriteFileBytes(temp / "f.txt", "old contents that are longer");
    WinsockFile file;
    file.FileData = {'n', 'e', 'w'};
    file.FileName = temp / "f.txt";
    EXPECT_TRUE(file.SaveTo());
    EXPECT_EQ(ReadFileBytes(temp / "f.txt"), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), std::filesystem::directory_iterator()),
              1);
    // Saving with no data is refused, and the file already there must survive the refusal.
    file.FileData.clear();
    EXPECT_FALSE(file.SaveTo());
    EXPECT_EQ(ReadFileBytes(temp / "f.txt"), "new");
}

TEST(WinsockFileTest, LoadRefusesShortAndMissingFiles) {
    testing_support::TempFolder temp;
    WriteFileBytes(temp / "five.txt", "12345");
    WinsockFile file;
    EXPECT_TRUE(file.Load(temp / "five.txt"));
    EXPECT_EQ(file.FileData.size(), 5u);
    // LoadFrom takes a byte count: 3 of the 5 bytes replace what Load had read, while asking for 9
    // fails instead of padding.
    EXPECT_TRUE(file.LoadFrom(temp / "five.txt", 3));
    EXPECT_EQ(file.FileData.size(), 3u);
    EXPECT_FALSE(file.LoadFrom(temp / "five.txt", 9)); // no zeros sent as contents
    EXPECT_FALSE(file.Load(temp / "missing.txt"));
    EXPECT_FALSE(file.Load(temp.Path())); // a folder
}

} // namespace
