// Every message inside a file or folder transfer has its own length cap, applied to the length
// field before anything is allocated or read; messages at a cap still read.
#include <gtest/gtest.h>

#include <functional>

#include "LogCapture.h"
#include "ServiceHost.h"
#include "TestSupport.h"
#include "remote/WinsockDirectory.h"
#include "remote/WinsockFile.h"

using nlohmann::json;

namespace {

// A message that announces the length and then holds nothing: the client must refuse it from
// the length field alone, so the host sees a clean close afterwards.
json Announce(uint32_t length) {
    return {{"op", "send"}, {"text", ""}, {"frame_length", length}};
}
// Accepts one message whatever it holds, for the steps where the client's own sending is not under
// test.
json ExpectAny() {
    return {{"op", "expect"}, {"any", true}};
}

// Selects the client call. The WithDigest values run the same call with its digest flag set.
enum class Side { Recv, RecvWithDigest, Send, SendWithDigest, RecvDirectory };

bool RunClient(Side side, const TcpSocket& socket, const std::string& folder) {
    // The same folder serves as the base for received names and as the folder they are confined
    // to.
    const ReceiveFolders folders{folder, folder};
    switch (side) {
    case Side::Recv:
    case Side::RecvWithDigest: {
        WinsockFile file;
        return file.Recv(socket, side == Side::RecvWithDigest, folders);
    }
    case Side::Send:
    case Side::SendWithDigest: {
        // Send needs a file that exists. Its name, size and contents are the three messages that
        // the host takes before it answers.
        testing_support::WriteFileBytes(folder + "/five.txt", "hello");
        WinsockFile file;
        return file.Send(socket, side == Side::SendWithDigest, MapTessFilePath, folder + "/five.txt", "", "S");
    }
    case Side::RecvDirectory:
        return WinsockDirectory::RecvDirectory(socket, "a", "b", folders);
    }
    // Every Side returns inside the switch, so this line only gives the function a value on all
    // paths.
    return false;
}

TEST(LengthCapsTest, EachMessageOfATransferHasItsCap) {
    // Both texts are exactly 32 characters long yet stand for small numbers, 0 and 5. That tests
    // the cap on the text's length apart from the value it holds.
    const std::string countAtCap(32, '0');
    const std::string sizeAtCap = std::string(31, '0') + "5";
    struct Case {
        const char* what;
        Side side;
        json steps;
        bool accepted;
        const char* logged; // for a refusal: the error line's text
    };
    // The messages before the last one are valid in each refused row, so the refusal falls on the
    // message under test. The cap for the contents is not fixed: the size text "5" sets it, so an
    // announced 6 is refused. In the folder rows a count of "0" skips the names and leads straight
    // to the file count, while "1" makes the client read one folder name.
    const Case cases[] = {
        {"name over 4096", Side::Recv, {Announce(4097)}, false, "READ ERROR TOO LONG 4097 4096"},
        {"size text over 32", Side::Recv, {SendText("n.txt"), Announce(33)}, false, "READ ERROR TOO LONG 33 32"},
        {"size text of 32",
         Side::Recv,
         {SendText("n.txt"), SendText(sizeAtCap), SendText("hello"), ExpectAny()},
         true,
         ""},
        {"contents over the announced length",
         Side::Recv,
         {SendText("n.txt"), SendText("5"), Announce(6)},
         false,
         "READ ERROR TOO LONG 6 5"},
        {"digest over 64",
         Side::RecvWithDigest,
         {SendText("n.txt"), SendText("5"), Announce(65)},
         false,
         "READ ERROR TOO LONG 65 64"},
        {"digest answer over 65536",
         Side::SendWithDigest,
         {ExpectAny(), ExpectAny(), ExpectAny(), Announce(65537)},
         false,
         "READ ERROR TOO LONG 65537 65536"},
        {"acknowledgement over 65536",
         Side::Send,
         {ExpectAny(), ExpectAny(), ExpectAny(), Announce(65537)},
         false,
         "READ ERROR TOO LONG 65537 65536"},
        {"folder count over 32", Side::RecvDirectory, {Announce(33)}, false, "READ ERROR TOO LONG 33 32"},
        {"folder count of 32", Side::RecvDirectory, {SendText(countAtCap), SendText("0")}, true, ""},
        {"folder name over 4096",
         Side::RecvDirectory,
         {SendText("1"), Announce(4097)},
         false,
         "READ ERROR TOO LONG 4097 4096"},
        {"file count over 32", Side::RecvDirectory, {SendText("0"), Announce(33)}, false, "READ ERROR TOO LONG 33 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempFolder temp;
        ServiceHost host(temp.Path());
        LogCapture log;
        json steps = c.steps;
        // Ends every script with a close, so a client that sent anything more after its refusal
        // would fail the host's report.
        steps.push_back({{"op", "expect_close"}});
        ASSERT_TRUE(host.Start(steps));
        TcpSocket socket = host.Connect();
        EXPECT_EQ(RunClient(c.side, socket, temp.Path()), c.accepted);
        Close(socket);
        const json report = host.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report.dump();
        if (c.accepted) {
            // The accepted rows have an empty logged text, which would match any log, so the
            // absence of a read error is checked instead.
            EXPECT_EQ(log.Text().find("READ ERROR"), std::string::npos) << log.Text();
        } else {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        // The accepted folder row carries no folders and no files, so only the plain Recv row
        // leaves a file to compare.
        if (c.accepted && c.side == Side::Recv) {
            EXPECT_EQ(testing_support::ReadFileBytes(temp / "n.txt"), "hello");
        }
    }
}

} // namespace
