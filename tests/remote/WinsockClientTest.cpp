// One connection to a scripted remote service host: greeting, seed exchange, keep-alive,
// goodbye, reconnection and the file dialogues, run on the test thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ClientTestSupport.h"
#include "LogCapture.h"
#include "ServiceHost.h"
#include "TestSupport.h"
#include "platform/LocalAddress.h"
#include "remote/FileNameMappers.h"
#include "remote/WinsockClient.h"

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

constexpr size_t npos = std::string::npos;

// A client in a program folder of its own, talking to one scripted host.
struct ClientRun {
    // Members are destroyed in reverse order, so the client goes first, while the settings it was
    // given by raw pointer, the host and the folder still exist. The working directory is also
    // restored before the folder is removed.
    testing_support::TempFolder folder;
    testing_support::ScopedWorkingDirectory cwd{folder.Path()};
    ServiceHost host{folder / "host1"};
    std::unique_ptr<PortSettings> settings;
    std::unique_ptr<WinsockClient> client;

    bool Start(const nlohmann::json& steps, int readTimeoutSeconds = testing_support::HangTimeoutSeconds) {
        // The host has to be listening before the settings are made, because its port goes into
        // them. On a false return client is still null, so the tests stop there with ASSERT_TRUE.
        if (!host.Start(steps, 90))
            return false;
        settings = MakePortSettings(folder / "settings", host.Port(), readTimeoutSeconds);
        WinsockClient::Options options;
        options.portSettings = settings.get();
        client = std::make_unique<WinsockClient>("127.0.0.1", options);
        return true;
    }
    // Destroys the client (a connected one says goodbye) and gives the host's report.
    nlohmann::json Finish() {
        // The client goes first because a script that ends with a goodbye step is not complete
        // until the destructor has sent it. Asking for the report earlier would leave the host
        // waiting for that text.
        client.reset();
        return host.Finish();
    }
};

// A reconnect that ends scrambled: greeting skipped or not, then a good seed, then goodbye.
nlohmann::json ReconnectSteps(bool withGreeting) {
    // Without the greeting an empty array stands in its place and adds no step, so the seed
    // exchange follows the accept directly. The goodbye has to arrive scrambled, which proves that
    // the new connection took seed 11.
    return Steps({AcceptStep(), withGreeting ? GreetingSteps("B") : nlohmann::json::array(), SeedSteps(11),
                  ExpectScrambled("Goodbye.")});
}

nlohmann::json Expect(const std::string& text) {
    return ExpectText(text);
}

} // namespace

// Follows one connection from greeting to goodbye. As the scripts here show, a first argument of
// true makes Connect skip the greeting, and a second argument of true makes it run the seed
// exchange. Everything after that exchange, the second greeting included, has to be scrambled in
// both directions.
TEST(WinsockClientTest, ConnectsGreetsAndScramblesWithoutLoggingTheState) {
    // Nine digits are unlikely to turn up in the log by chance, so finding them below would mean
    // that the seed itself was logged.
    const int32_t seed = 918273645;
    ClientRun run;
    ASSERT_TRUE(
        run.Start(Steps({Expect("Fall in: " + LocalIPv4Address()), SendText("Reporting for Duty: Alpha"),
                         SeedSteps(seed), ExpectPrefix("Fall in: ", true), SendScrambled("Reporting for Duty: Beta"),
                         ExpectScrambled("Hello"), SendScrambled("Thanks."), ExpectScrambled("Goodbye.")})));
    LogCapture log;
    EXPECT_TRUE(run.client->Connect(false, true));
    EXPECT_TRUE(run.client->IsScrambled());
    EXPECT_EQ(run.client->ReportedName(), "Alpha");
    EXPECT_EQ(run.client->Port(), run.host.Port());
    // The keep-alive repeats the greeting on the scrambled link, and its reply replaces the
    // reported name: Alpha from the connect becomes Beta.
    run.client->KeepAlive();
    EXPECT_TRUE(run.client->IsConnected());
    EXPECT_EQ(run.client->ReportedName(), "Beta");
    EXPECT_EQ(run.client->PeerAddressText(), "127.0.0.1");
    EXPECT_TRUE(run.client->WriteText("Hello"));
    std::string reply;
    EXPECT_TRUE(run.client->ReadText(reply));
    EXPECT_EQ(reply, "Thanks.");
    run.client->Disconnect();
    EXPECT_FALSE(run.client->IsConnected());
    // An orderly disconnect clears the scrambled state too, unlike the loss of a connection
    // reported through ErrorCode, which leaves it set.
    EXPECT_FALSE(run.client->IsScrambled());

    // The goodbye went out with Disconnect, so destroying the client here must not send a second
    // one. The script has room for one.
    const nlohmann::json report = run.Finish();
    EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
    EXPECT_EQ(report["connections"], 1);
    const std::string text = log.Text();
    EXPECT_NE(LineWith(text, "Connecting to: 127.0.0.1").find("127.0.0.1|0|0| "), npos) << text;
    EXPECT_NE(LineWith(text, "Successfully Connected.").find("127.0.0.1|0|0| "), npos) << text;
    EXPECT_NE(LineWith(text, "New Seed Set").find("127.0.0.1|1|1| "), npos) << text;
    // This line still carries 1|1, although both queries return false once Disconnect has
    // returned.
    EXPECT_NE(LineWith(text, "Successfully Disconnected.").find("127.0.0.1|1|1| "), npos) << text;

    // Neither the host's number nor a generator constant reaches the log (the client's own
    // number, sent in clear, is left out of the search).
    std::string withoutClientNumber;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // Each line keeps its line break, and a last line without one runs to the end of the text.
        // For "a\nb" the pieces are "a\n" from 0 to 2 and "b" from 2 to 3, where start reaches the
        // size and the loop ends.
        end = end == npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.find(SeedPrefix) == npos)
            withoutClientNumber += line;
        start = end;
    }
    const ScramblerState constants = ScramblerState::FromSettings();
    // All four values are widened to 64 bits so that the list has one element type and
    // std::to_string writes each in plain decimal, the form in which a log line would show it.
    for (int64_t secret :
         {int64_t{seed}, int64_t{constants.addend}, int64_t{constants.modulus}, int64_t{constants.multiplier}})
        EXPECT_EQ(withoutClientNumber.find(std::to_string(secret)), npos) << secret;
}

// An empty name after the greeting's prefix is a valid reply, not a failed one. The single
// connection in the report shows that no reconnect took place.
TEST(WinsockClientTest, AGreetingWithoutAReportedNameIsGood) {
    ClientRun run;
    ASSERT_TRUE(run.Start(Steps({GreetingSteps(""), SeedSteps(4), ExpectScrambled("Goodbye.")})));
    EXPECT_TRUE(run.client->Connect(false, true));
    EXPECT_EQ(run.client->ReportedName(), "");
    const nlohmann::json report = run.Finish();
    EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
    EXPECT_EQ(report["connections"], 1);
}

// A bad greeting reply does not make Connect fail. The client drops the connection, opens another
// and goes on with the seed exchange without greeting again, so the caller sees true and a
// scrambled link.
TEST(WinsockClientTest, AFailedGreetingReconnectsStraightToTheSeedExchange) {
    struct Case {
        const char* what;
        nlohmann::json reply;
        const char* logged;
    };
    // The first three replies arrive whole but do not match: the prefix must start the text and
    // include the blank after the colon. The last two cannot be read at all, since one announces
    // 104857600 bytes (100 * 1024 * 1024) but carries one character, and the other ends inside a
    // field. That difference decides which of the two messages is logged.
    const Case cases[] = {
        {"no blank", SendText("Reporting for Duty:"), "Improper KeepAlive response: Reporting for Duty:\n"},
        {"leading text", SendText("xReporting for Duty: A"), "Improper KeepAlive response: xReporting for Duty: A\n"},
        {"scrambled before any seed", SendScrambled("Reporting for Duty: A"), "Improper KeepAlive response: "},
        {"100 MB announced",
         {{"op", "send"}, {"text", "x"}, {"frame_length", 104857600}},
         "Failed reading for KeepAlive"},
        {"closed mid-reply",
         {{"op", "send"}, {"text", "Reporting for Duty: A"}, {"close_after_field", true}, {"field_bytes", 2}},
         "Failed reading for KeepAlive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientRun run;
        ASSERT_TRUE(run.Start(Steps({ExpectPrefix("Fall in: "), c.reply, ReconnectSteps(false)})));
        LogCapture log;
        EXPECT_TRUE(run.client->Connect(false, true));
        EXPECT_TRUE(run.client->IsScrambled());
        // The method name in front of the message shows that the greeting made by Connect runs
        // through KeepAlive, so both share this failure path.
        EXPECT_NE(log.Text().find(std::string("|WinsockClient::KeepAlive ") + c.logged), npos) << log.Text();
        const nlohmann::json report = run.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
        EXPECT_EQ(report["connections"], 2);
    }
}

// A seed reply that arrives but cannot be used starts a new connection from the beginning,
// greeting included. This differs from a failed greeting, which skips it the second time.
TEST(WinsockClientTest, AMalformedSeedReplyReconnectsWithAGreeting) {
    struct Case {
        std::string reply;
        std::string logged;
    };
    // Issue A means the colon is missing. Issue B means that what follows it is not a 32-bit
    // signed number: 3000000000 is above 2147483647, and -2147483649 is one below the minimum. The
    // log repeats the rest after the colon with its own blank, hence the two blanks before "abc"
    // and none after an empty rest.
    const Case cases[] = {
        {"Do it better, faster, stronger", "Major Issue A: Do it better, faster, stronger\n"},
        {"Do it better, faster, stronger:", "Major Issue B: \n"},
        {std::string(SeedPrefix) + "abc", "Major Issue B:  abc\n"},
        {std::string(SeedPrefix) + "3000000000", "Major Issue B:  3000000000\n"},
        {std::string(SeedPrefix) + "-2147483649", "Major Issue B:  -2147483649\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ClientRun run;
        ASSERT_TRUE(
            run.Start(Steps({GreetingSteps("A"), ExpectPrefix(SeedPrefix), SendText(c.reply), ReconnectSteps(true)})));
        LogCapture log;
        EXPECT_TRUE(run.client->Connect(false, true));
        EXPECT_TRUE(run.client->IsScrambled());
        EXPECT_NE(log.Text().find(c.logged), npos) << log.Text();
        // One bad reply followed by a good one stays below the limit on reconnects, so the message
        // about giving up must be absent.
        EXPECT_EQ(log.Text().find("Reconnect abandoned"), npos);
        const nlohmann::json report = run.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
        EXPECT_EQ(report["connections"], 2);
    }
}

// The host's number is signed. "Check" can be matched by the host only if both sides seeded their
// generators with -7, so a sign lost in parsing would show up as a mismatch.
TEST(WinsockClientTest, ANegativeHostNumberSeedsTheGenerator) {
    ClientRun run;
    ASSERT_TRUE(
        run.Start(Steps({GreetingSteps("A"), SeedSteps(-7), ExpectScrambled("Check"), ExpectScrambled("Goodbye.")})));
    EXPECT_TRUE(run.client->Connect(false, true));
    EXPECT_TRUE(run.client->WriteText("Check"));
    const nlohmann::json report = run.Finish();
    EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
}

// A seed reply that cannot be read is handled differently from one that is malformed: no reconnect
// follows, and Connect returns true with an unscrambled link. In the first case the host has
// already closed its end, yet the client still counts itself connected.
TEST(WinsockClientTest, AFailedSeedReadLeavesTheLinkUpUnscrambled) {
    const nlohmann::json endings[] = {
        {{"op", "close"}},
        {{"op", "send"}, {"text", "x"}, {"frame_length", 104857600}},
    };
    for (const nlohmann::json& ending : endings) {
        SCOPED_TRACE(ending.dump());
        ClientRun run;
        ASSERT_TRUE(run.Start(Steps({GreetingSteps("A"), ExpectPrefix(SeedPrefix), ending})));
        LogCapture log;
        EXPECT_TRUE(run.client->Connect(false, true));
        EXPECT_TRUE(run.client->IsConnected());
        EXPECT_FALSE(run.client->IsScrambled());
        EXPECT_EQ(log.Text().find("Major Issue"), npos);
        const nlohmann::json report = run.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
        EXPECT_EQ(report["connections"], 1);
    }
}

TEST(WinsockClientTest, ReconnectsAtMostThreeTimesInARow) {
    nlohmann::json steps = Steps({GreetingSteps("A"), ExpectPrefix(SeedPrefix), SendText("bad")});
    // Three more rounds follow the first, each with a greeting and a bad seed reply, which makes
    // four connections before the client gives up.
    for (int again = 0; again < 3; ++again)
        steps = Steps({steps, AcceptStep(), GreetingSteps("A"), ExpectPrefix(SeedPrefix), SendText("bad")});
    // The abandoned connection says goodbye; the next keep-alive round connects again.
    steps = Steps({steps, Expect("Goodbye."), ReconnectSteps(false)});
    ClientRun run;
    ASSERT_TRUE(run.Start(steps));
    LogCapture log;
    EXPECT_FALSE(run.client->Connect(false, true));
    EXPECT_FALSE(run.client->IsConnected());
    EXPECT_EQ(CountOf(log.Text(), "Reconnect abandoned after 3 attempts"), 1) << log.Text();
    // KeepAlive on a disconnected client connects by itself and goes straight to the seed
    // exchange. The abandoned run does not count against it, so this fifth connection is allowed.
    run.client->KeepAlive();
    EXPECT_TRUE(run.client->IsConnected());
    EXPECT_TRUE(run.client->IsScrambled());
    const nlohmann::json report = run.Finish();
    EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
    // One first connection, three reconnects and the one opened by KeepAlive.
    EXPECT_EQ(report["connections"], 5);
}

TEST(WinsockClientTest, LogsAFailedConnectOncePerRunOfEqualCodes) {
    testing_support::TempFolder folder;
    std::unique_ptr<PortSettings> settings = MakePortSettings(folder.Path(), 63026, 10);
    // One entry per connector call, with 0 standing for success. The first six calls hold five
    // refusals and one time-out, and so log one line each for 10061 and 10060. The seventh call
    // connects, and the eighth logs 10061 again because the success ended the run of equal codes.
    std::vector<int32_t> codes = {10061, 10061, 10061, 10061, 10061, 10060, 0, 10061};
    uint16_t listenPort = 0;
    // Nobody accepts on this listener. The system completes the connection from the backlog, which
    // is enough because the successful Connect below exchanges no text.
    TcpSocket listener = ListenLoopback(0, listenPort, 10000);
    ASSERT_TRUE(listener.IsValid());
    size_t call = 0;
    WinsockClient::Options options;
    options.portSettings = settings.get();
    options.connector = [&](const std::string&, uint16_t port, int32_t timeoutMs) {
        EXPECT_EQ(port, 63026);
        // The ten seconds given to the settings reach the connector as milliseconds.
        EXPECT_EQ(timeoutMs, 10000);
        const int32_t code = call < codes.size() ? codes[call] : 10061;
        ++call;
        if (code == 0)
            return ConnectTcp("127.0.0.1", listenPort, timeoutMs);
        // A connector reports failure in two parts: the code as the last socket error and an
        // invalid socket as the result. Without this line the client would log whatever code was
        // left there before.
        SetLastSocketError(code);
        return TcpSocket{};
    };
    LogCapture log;
    {
        WinsockClient client("127.0.0.1", options);
        for (int attempt = 0; attempt < 6; ++attempt)
            EXPECT_FALSE(client.Connect(false, true));
        EXPECT_EQ(CountOf(log.Text(), "|WinsockClient::Connect Connect Failed with: 10061 WSAECONNREFUSED\n"), 1);
        EXPECT_EQ(CountOf(log.Text(), "|WinsockClient::Connect Connect Failed with: 10060 WSAETIMEDOUT\n"), 1);
        EXPECT_TRUE(client.Connect(true, false));
        // Success resets the remembered code to -1, which equals none of the socket errors, so the
        // next failure counts as new.
        EXPECT_EQ(client.LastConnectionError(), -1);
        EXPECT_FALSE(client.Connect(false, true));
        EXPECT_EQ(CountOf(log.Text(), "Connect Failed with: 10061 WSAECONNREFUSED"), 2);
    }
    Close(listener);

    // An empty connector leaves the client to its own connect routine, so the name really is
    // looked up. The .invalid domain is reserved and does not resolve, which gives the lookup
    // error instead of a refused connection.
    WinsockClient unknown("no-such-host.invalid", WinsockClient::Options{settings.get(), {}, "SaveFiles", ""});
    EXPECT_FALSE(unknown.Connect(false, true));
    EXPECT_NE(log.Text().find("Connect Failed with: 11001 WSAHOST_NOT_FOUND"), npos) << log.Text();
}

// The read time-out is one second here. The host takes the greeting without answering, so the
// client reconnects; the seed request on the second connection stays unanswered too, and that
// failed read leaves the link up and unscrambled.
TEST(WinsockClientTest, ASilentHostCostsOneTimeOutAndOneReconnect) {
    ClientRun run;
    ASSERT_TRUE(run.Start(
        Steps({ExpectPrefix("Fall in: "), AcceptStep(), ExpectPrefix(SeedPrefix), Expect("Next"), Expect("Goodbye.")}),
        1));
    LogCapture log;
    // With true and false Connect sends nothing, so the greeting the host expects first comes from
    // the KeepAlive call below.
    EXPECT_TRUE(run.client->Connect(true, false));
    run.client->KeepAlive();
    EXPECT_NE(log.Text().find("|WinsockClient::KeepAlive Failed reading for KeepAlive"), npos) << log.Text();
    EXPECT_TRUE(run.client->IsConnected());
    EXPECT_FALSE(run.client->IsScrambled());
    EXPECT_TRUE(run.client->WriteText("Next"));
    const nlohmann::json report = run.Finish();
    EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
    EXPECT_EQ(report["connections"], 2);
}

// Asking for the name of an error code has a side effect: a code that means a lost connection also
// closes the socket. The host has to see a plain close without a goodbye.
TEST(WinsockClientTest, ErrorCodesOfALostConnectionCloseIt) {
    ClientRun run;
    ASSERT_TRUE(run.Start(Steps({GreetingSteps("A"), SeedSteps(77), {{"op", "expect_close"}}})));
    ASSERT_TRUE(run.client->Connect(false, true));
    LogCapture log;
    // Zero is no error, so it comes back as a number and changes neither the connection nor the
    // log.
    EXPECT_EQ(run.client->ErrorCode(0), "0");
    EXPECT_TRUE(run.client->IsConnected());
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(run.client->ErrorCode(10054), "WSAECONNRESET");
    EXPECT_FALSE(run.client->IsConnected());
    // The scrambled state survives this kind of close, and also the Disconnect that follows it.
    EXPECT_TRUE(run.client->IsScrambled());
    EXPECT_NE(log.Text().find("|WinsockClient::ErrorCode \n"), npos) << log.Text();
    // The socket is already closed, so the shutdown fails with 10038. The call must cope with that
    // and leave the client disconnected.
    run.client->Disconnect();
    EXPECT_NE(log.Text().find("|WinsockClient::Disconnect Shutdown Failed with: 10038 WSAENOTSOCK\n"), npos)
        << log.Text();
    EXPECT_FALSE(run.client->IsConnected());
    EXPECT_TRUE(run.client->IsScrambled());
    const nlohmann::json report = run.Finish();
    EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
}

TEST(WinsockClientTest, SendsAFileIntoTheSaveFolder) {
    ClientRun run;
    const std::string path = run.folder / "work/drawing.draw";
    WriteFileBytes(path, "outline");
    ASSERT_TRUE(run.Start(Steps({GreetingSteps("A"), SeedSteps(31), {{"op", "serve"}}})));
    ASSERT_TRUE(run.client->Connect(false, true));
    // The request text carries the full local path, while the name that travels with the file is
    // the mapped one with backslashes. The host turns that name into folders below its root.
    EXPECT_TRUE(run.client->SendFile(path, MapTessFilePath, "", "SaveFiles"));
    const nlohmann::json report = run.Finish();
    EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
    ASSERT_EQ(report["files"].size(), 1u);
    EXPECT_EQ(report["files"][0]["name"], "Oculent\\Tess\\SaveFiles\\drawing.draw");
    EXPECT_EQ(report["received_texts"][0], "Sending File: " + path);
    EXPECT_EQ(ReadFileBytes(run.host.Root() + "/Oculent/Tess/SaveFiles/drawing.draw"), "outline");
}

// The reply is compared exactly: a full stop or a small first letter is enough to reject it, just
// as a closed connection is. The client then reconnects with a greeting, but does not repeat the
// request, so SendFile returns false.
TEST(WinsockClientTest, AnUnintelligibleSendFileReplyReconnects) {
    const nlohmann::json replies[] = {SendText("Send Away."), SendText("send away"), {{"op", "close"}}};
    for (const nlohmann::json& reply : replies) {
        SCOPED_TRACE(reply.dump());
        ClientRun run;
        const std::string path = run.folder / "drawing.draw";
        WriteFileBytes(path, "outline");
        ASSERT_TRUE(
            run.Start(Steps({GreetingSteps("A"), Expect("Sending File: " + path), reply, ReconnectSteps(true)})));
        // No seed exchange takes place here, so the dialogue runs in clear. A scrambled link
        // afterwards can then only come from the reconnect.
        ASSERT_TRUE(run.client->Connect(false, false));
        LogCapture log;
        EXPECT_FALSE(run.client->SendFile(path, MapTessFilePath, "", "SaveFiles"));
        EXPECT_NE(log.Text().find("|WinsockClient::SendFile Unintelligible Response"), npos) << log.Text();
        EXPECT_TRUE(run.client->IsScrambled());
        const nlohmann::json report = run.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
        EXPECT_EQ(report["connections"], 2);
    }
}

TEST(WinsockClientTest, GetsAFileOrHearsThereIsNone) {
    ClientRun run;
    const std::string name = "Oculent\\Tess\\SaveFiles\\plan.draw";
    WriteFileBytes(run.host.Root() + "/Oculent/Tess/SaveFiles/plan.draw", "contours");
    ASSERT_TRUE(run.Start(Steps({GreetingSteps("A"), SeedSteps(8), {{"op", "serve"}}})));
    ASSERT_TRUE(run.client->Connect(false, true));
    LogCapture log;
    EXPECT_TRUE(run.client->GetFile(name));
    // The received name is relative, so the file lands below the working directory, which
    // ClientRun has set to its own folder.
    EXPECT_EQ(ReadFileBytes(run.folder / "Oculent/Tess/SaveFiles/plan.draw"), "contours");
    // Hearing that there is no such file is a normal answer: the call returns false, but the
    // connection is kept and no reconnect follows.
    EXPECT_FALSE(run.client->GetFile("Oculent\\Tess\\SaveFiles\\none.draw"));
    EXPECT_TRUE(run.client->IsConnected());
    EXPECT_NE(log.Text().find("|WinsockClient::GetFile \n"), npos) << log.Text();
    const nlohmann::json report = run.Finish();
    EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
    EXPECT_EQ(report["connections"], 1);
}

// The answer must name the requested file, and the name sent after it must lie in the save folder.
// If either check fails, nothing is written and the client reconnects.
TEST(WinsockClientTest, AGetFileReplyForAnotherFileOrOutsideTheSaveFolderReconnects) {
    struct Case {
        const char* what;
        nlohmann::json answer;
        const char* logged;
    };
    // In the first case the answer itself names y instead of x. In the others the answer is right
    // and the name that follows is refused: it climbs out of the folder, is absolute, or lies
    // beside SaveFiles.
    const Case cases[] = {
        {"another file", SendText("Sending: y"), "|WinsockClient::GetFile \n"},
        {"parent folders", Steps({SendText("Sending: x"), SendText("..\\..\\x")}), "REFUSED NAME"},
        {"absolute", Steps({SendText("Sending: x"), SendText("/etc/x")}), "REFUSED NAME"},
        {"another user folder", Steps({SendText("Sending: x"), SendText("Oculent\\Tess\\Other\\x")}), "REFUSED NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientRun run;
        ASSERT_TRUE(run.Start(Steps({GreetingSteps("A"), Expect("Getting File: x"), c.answer, ReconnectSteps(true)})));
        ASSERT_TRUE(run.client->Connect(false, false));
        LogCapture log;
        EXPECT_FALSE(run.client->GetFile("x"));
        EXPECT_NE(log.Text().find(c.logged), npos) << log.Text();
        const nlohmann::json report = run.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
        EXPECT_EQ(report["connections"], 2);
        // A refused file must not appear under a changed path either, so the whole folder is
        // searched for x before the two places outside it that the names point to.
        for (const std::string& file : testing_support::FilesBelow(run.folder.Path()))
            EXPECT_NE(std::filesystem::path(file).filename(), "x") << file;
        EXPECT_FALSE(testing_support::PathExists(run.folder / "../../x"));
        EXPECT_FALSE(testing_support::PathExists("/etc/x"));
    }
}
