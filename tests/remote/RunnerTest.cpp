// The update runner against the scripted service host on 127.0.0.1, in a temporary program
// folder: the dialogue byte by byte, downloads confined to "Download/", the copy into
// "Oculent/", the log upload and pruning, failing hosts and stopping.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "ClientTestSupport.h"
#include "ServiceHost.h"
#include "TestSupport.h"
#include "foundation/Log.h"
#include "remote/Runner.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Creates the folder and hands its path back, so that RunnerRun can create the program folder
// inside a member initializer, just before the working directory moves into it.
std::string MadeFolder(const std::string& path) {
    fs::create_directories(path);
    return path;
}

// The runner's own texts end in a zero byte, and this step makes the host insist on it. The
// greeting goes the other way and carries none.
json ExpectZero(const std::string& text) {
    return {{"op", "expect"}, {"text", text}, {"zero", true}};
}

json ExpectClose() {
    return {{"op", "expect_close"}};
}

json Close() {
    return {{"op", "close"}};
}

// A count reply: nine bytes the runner does not examine, then the number.
json Count(const std::string& number) {
    // The nine bytes include a zero and a 0xff, so a reader that stops at a zero or expects plain
    // text would fail here. Count("3") makes a ten-byte message whose last byte is 0x33.
    return {{"op", "send"},
            {"hex", "00ff414243444546"
                    "47" +
                        ToHex(number)}};
}

// The address is that of the "eth0" entry in MakeRunner; the two have to change together.
json Login() {
    return ExpectZero("Log Into This: 10.0.0.5");
}

// Thirteen bytes with no zero at the end. The length matters: the same text with a zero is 14
// bytes and the runner gives the host up.
json Greeting() {
    return SendText("Welcome To MN");
}

json Module(const std::string& name, const std::string& contents) {
    return {{"op", "send_file"}, {"digest", true}, {"name", name}, {"data_text", contents}};
}

// Names run from the program folder and use backslashes, and a parent folder is listed before its
// child. Both lists may be empty; such a transfer still counts as one.
json Folder(const std::vector<std::string>& folders, const json& files) {
    return {{"op", "send_folder"}, {"folders", folders}, {"files", files}};
}

json FolderFile(const std::string& name, const std::string& contents) {
    return {{"name", name}, {"data_text", contents}};
}

// The host's side of a whole dialogue with the given folder transfers and modules.
json GoodDialogue(const json& folders = json::array(), const json& modules = json::array()) {
    // The announced counts come from the array sizes, so they match the transfers that follow;
    // with the default arguments both are "0". The runner installs its downloads after the modules
    // and before "Sending Logs", so a failed copy shows up here as a dialogue that ends before the
    // logs.
    return Steps({Login(),
                  Greeting(),
                  ExpectZero("Get Files"),
                  Count(std::to_string(folders.size())),
                  folders,
                  ExpectZero("Get Modules"),
                  Count(std::to_string(modules.size())),
                  modules,
                  ExpectZero("Sending Logs"),
                  SendText("Go ahead"),
                  {{"op", "recv_folder"}},
                  ExpectZero("Goodbye"),
                  ExpectClose()});
}

// The host's side of a dialogue the runner gives up after the login.
json ShortDialogue() {
    // The connection ends where the runner waits for the greeting, so this host counts as failed.
    // It is the cheapest way to give a run a host that connects but does not succeed.
    return Steps({Login(), Close()});
}

// A program folder (the working directory) and a scripted host the runner's settings point to.
struct RunnerRun {
    // The members are built in this order and destroyed in reverse. The program folder has to
    // exist before the working directory enters it, and the runner comes last so that it is gone
    // before the settings, the host and the folder it works with.
    testing_support::TempFolder folder;
    std::string program = folder / "program";
    testing_support::ScopedWorkingDirectory cwd{MadeFolder(program)};
    ServiceHost host{folder / "hostside"};
    std::unique_ptr<PortSettings> settings;
    std::unique_ptr<Runner> runner;

    // Writes the list as given: a count on the first line, then one host per line. The two are not
    // compared here, so a test can write a count that disagrees with its names.
    void HostList(const std::string& text) { testing_support::WriteFileBytes(program + "/Oculent/Oculent.ini", text); }

    // Starts the host and makes the runner, whose settings name the host's port.
    void Start(const json& steps, int readTimeoutSeconds = testing_support::HangTimeoutSeconds) {
        // The port is known once the host has started, so the runner is made after it. ASSERT_TRUE
        // needs a function returning void, and it leaves this helper, not the calling test.
        ASSERT_TRUE(host.Start(steps, 90));
        MakeRunner(host.Port(), readTimeoutSeconds);
    }

    // Kept apart from Start for tests without a scripted host, which pass a closed port or a port
    // that is not meant to be dialled.
    void MakeRunner(int port, int readTimeoutSeconds = testing_support::HangTimeoutSeconds) {
        settings = MakePortSettings(folder / "settings", port, readTimeoutSeconds, true);
        Runner::Options options;
        options.programFolder = program;
        // A bare pointer: the settings stay owned by this struct and have to outlive the runner.
        options.portSettings = settings.get();
        options.interfaces = [] {
            return std::vector<InterfaceAddress>{{"lo", 0x7F000001u, true, true}, {"eth0", 0x0A000005u, true, false}};
        };
        runner = std::make_unique<Runner>(options);
    }

    // Runs the thread to its end, for at most three minutes, and returns its exit code: 1 if the
    // last host's dialogue succeeded, otherwise 0. It uses EXPECT_ because ASSERT_ cannot stand in
    // a function that returns a value.
    uint32_t RunToEnd() {
        EXPECT_EQ(runner->Start(0), 0u);
        EXPECT_EQ(runner->Wait(180000), 0u);
        return runner->GetExitCode();
    }

    // Every runner log of the program folder.
    std::string Log() const {
        std::string text;
        for (const std::string& path : testing_support::FilesBelow(program + "/Oculent/Logs")) {
            // With a start position of 0, rfind can match at the first character alone, so this
            // tests for a prefix and ignores the same letters later in the name.
            if (fs::path(path).filename().string().rfind("Rnnr ", 0) == 0)
                text += testing_support::ReadFileBytes(path);
        }
        return text;
    }

    // The report holds each received message as hex, two digits per byte, because the messages
    // contain zeros. "476f00" becomes the three bytes "Go" and zero.
    std::vector<std::string> HostTexts(const json& report) const {
        std::vector<std::string> texts;
        for (const json& message : report["received"]) {
            const std::string hex = message["hex"];
            std::string bytes;
            // Written as i + 1 < size so that an empty message gives no pass at all; size - 1
            // would wrap round to a huge number.
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            texts.push_back(bytes);
        }
        return texts;
    }

    // Compares whole messages, so the closing zero has to be part of the text asked for. Callers
    // append it to a std::string, since a plain literal would lose it on conversion.
    bool HostHeard(const json& report, const std::string& text) const {
        for (const std::string& received : HostTexts(report)) {
            if (received == text)
                return true;
        }
        return false;
    }
};

// Every file and folder below root (relative path → contents, "<folder>" for folders), leaving
// out the given top-level relative prefixes.
std::map<std::string, std::string> Tree(const std::string& root, const std::vector<std::string>& leftOut) {
    // Two trees compare equal when they have the same paths, kinds and contents, so one EXPECT_EQ
    // finds missing, extra and changed files alike.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        bool skip = false;
        // A plain string prefix, not a path component: "Logs" leaves out "Logs/Main.log" and would
        // leave out "Logs2" too. The walk still enters a skipped folder, but what lies inside
        // shares the prefix and is skipped as well.
        for (const std::string& prefix : leftOut)
            skip = skip || relative.rfind(prefix, 0) == 0;
        if (skip)
            continue;
        tree[relative] = entry.is_directory() ? "<folder>" : testing_support::ReadFileBytes(entry.path().string());
    }
    return tree;
}

// Index 7 gives "Olds 20990101 000007.log". A lower number is older both by name and by order of
// writing, so the tests know which files pruning should take first.
void WriteLogs(const std::string& program, int count) {
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Olds 20990101 0000%02d.log", i);
        testing_support::WriteFileBytes(program + "/Oculent/Logs/" + name, "line\n");
    }
}

// Counts just the files made by WriteLogs, so the logs that the run itself opens do not disturb
// the number.
int RemainingLogs(const std::string& program) {
    int count = 0;
    for (const std::string& path : testing_support::FilesBelow(program + "/Oculent/Logs"))
        count += fs::path(path).filename().string().rfind("Olds ", 0) == 0 ? 1 : 0;
    return count;
}

} // namespace

// Covers the successful path in one run: folder transfers, a new module, a module already held,
// the install, the log upload and the order of the log lines.
TEST(RunnerTest, FullDialogueDownloadsInstallsUploadsAndSaysGoodbye) {
    RunnerRun run;
    run.HostList("1\n127.0.0.1\n");
    testing_support::WriteFileBytes(run.program + "/Oculent/Logs/Main 20150101 000000.log", "main log\n");
    testing_support::WriteFileBytes(run.program + "/Oculent/Logs/Crash/Dump 20150101 000001.log", "dump\n");
    // The contents equal those the host offers for "held.so", so the runner answers "No" to the
    // offer. The file must still be installed with the rest.
    testing_support::WriteFileBytes(run.program + "/Download/held.so", "module the client holds");
    // Three transfers, the last one empty, which the log later counts as "Total Directories: 3".
    // The binary file starts with a zero byte, so its string is built with an explicit length of
    // 3; without it the string would be empty.
    const json folders = Steps({
        Folder({"Download\\Tools"},
               json::array({FolderFile("Download\\Tools\\tool.bin", std::string("\x00\x01\x02", 3)),
                            FolderFile("Download\\readme.txt", "read me")})),
        Folder({"Download\\Data", "Download\\Data\\Sub"},
               json::array({FolderFile("Download\\Data\\Sub\\deep.txt", "deep")})),
        Folder({}, json::array()),
    });
    const json modules = Steps({
        Module("Download\\fresh.so", "new module"),
        {{"op", "send_file"},
         {"digest", true},
         {"name", "Download\\held.so"},
         {"data_text", "module the client holds"},
         {"expect_answer", "No"}},
    });
    // The host holds the dialogue after the login until the test has seen the run busy.
    json steps = GoodDialogue(folders, modules);
    // Index 1 lies between the login and the greeting, since the login is a single step. The path
    // is relative to the host's root, where the test creates the file below.
    steps.insert(steps.begin() + 1, json{{"op", "wait_file"}, {"path", "busy-seen"}});
    run.Start(steps);
    EXPECT_EQ(run.runner->LocalAddress(), "10.0.0.5");

    ASSERT_EQ(run.runner->Start(0), 0u);
    // The run goes on in its own thread, so Busy may still be false right after Start; hence the
    // polling.
    ASSERT_TRUE(WaitUntil([&] { return run.runner->Busy(); }));
    // Releases the host. Without this file the greeting would not be sent and the Wait below would
    // fail.
    testing_support::WriteFileBytes(run.host.Root() + "/busy-seen", "");
    ASSERT_EQ(run.runner->Wait(180000), 0u);
    EXPECT_EQ(run.runner->GetExitCode(), 1u);
    const json report = run.host.Finish();
    EXPECT_TRUE(report["ok"].get<bool>()) << report.dump(1);

    // The runner's texts, byte for byte, each with its zero.
    for (const char* text : {"Log Into This: 10.0.0.5", "Get Files", "Get Modules", "Sending Logs", "Goodbye"})
        EXPECT_TRUE(run.HostHeard(report, std::string(text) + '\0')) << text;

    // Downloads, then the same tree installed.
    const auto downloaded = Tree(run.program + "/Download", {});
    EXPECT_EQ(downloaded.at("Tools/tool.bin"), std::string("\x00\x01\x02", 3));
    EXPECT_EQ(downloaded.at("readme.txt"), "read me");
    EXPECT_EQ(downloaded.at("Data/Sub/deep.txt"), "deep");
    EXPECT_EQ(downloaded.at("fresh.so"), "new module");
    EXPECT_EQ(downloaded.at("held.so"), "module the client holds");
    // "Logs" and "Oculent.ini" were in the target before the run and are not downloads. What
    // remains has to match the download exactly, folders included.
    EXPECT_EQ(Tree(run.program + "/Oculent", {"Logs", "Oculent.ini"}), downloaded);

    // The logs arrive flattened below the client's address.
    std::vector<std::string> uploaded;
    for (const json& file : report["files"])
        uploaded.push_back(file["name"]);
    EXPECT_NE(std::find(uploaded.begin(), uploaded.end(), "Oculent\\Logs\\10.0.0.5\\Main 20150101 000000.log"),
              uploaded.end());
    EXPECT_NE(std::find(uploaded.begin(), uploaded.end(), "Oculent\\Logs\\10.0.0.5\\Dump 20150101 000001.log"),
              uploaded.end());

    EXPECT_TRUE(run.runner->Finished());
    EXPECT_TRUE(run.runner->Succeeded());
    EXPECT_FALSE(run.runner->Busy());
    const std::string log = run.Log();
    // Each search starts where the last line was found, so this checks the order of the lines and
    // not just their presence. The assertion stops at the first missing one, because a search from
    // npos would find nothing more.
    size_t at = 0;
    for (const char* line : {"Version: ", "Using ", "Minnow Count: 1", "Runr Connected.", "Runr Getting Files.",
                             "Total Directories: 3", "Receiving Modules: 2", "Copy Directory From: '",
                             "Runr Sending Logs.", "Runr Disconnecting.", "Runr Quitting."}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
}

// The first of two connections fails in the way the case describes and the second closes after the
// login. So the run returns 0 either way, and the second connection proves that a failure does not
// end the host list.
TEST(RunnerTest, AFailingDialogueSendsNoGoodbyeAndTheNextHostFollows) {
    struct Case {
        std::string what;
        json steps; // the host's side after the login
        std::string logged;
    };
    // The helpers build on one another so that a case states only what differs: afterFiles plays
    // the dialogue up to the folder count, and afterModules answers "no folders" and goes on to
    // the module count.
    auto afterFiles = [](const json& rest) { return Steps({Greeting(), ExpectZero("Get Files"), rest}); };
    auto afterModules = [&](const json& rest) {
        return afterFiles(Steps({Count("0"), ExpectZero("Get Modules"), rest}));
    };
    // One transfer is announced and its first folder name is the bad one. The script has nothing
    // after it but the runner's close, so the refusal must come at the name itself.
    auto refusedFolder = [&](const std::string& name) {
        return afterFiles(Steps({Count("1"), SendText("1"), SendText(name)}));
    };
    auto refusedModule = [&](const std::string& name) { return afterModules(Steps({Count("1"), SendText(name)})); };
    // The sizes in the expected lines count the whole message. The greeting's 13 bytes and a zero
    // make 14; nine bytes leave no number; 9 + 3 make 12; and 4294967296, one more than 32 bits
    // hold, has ten digits, so 9 + 10 make 19.
    std::vector<Case> cases = {
        {"greeting with a zero", json::array({{{"op", "send"}, {"text", "Welcome To MN"}, {"zero", true}}}),
         "BAD GREETING 14 B"},
        {"count of nine bytes", afterFiles(json::array({SendText("123456789")})), "COUNT ERROR 9 B"},
        {"count not a number", afterFiles(json::array({SendText("123456789abc")})), "COUNT ERROR 12 B"},
        {"count past 32 bits",
         afterFiles(json::array({SendText("123456789"
                                          "4294967296")})),
         "COUNT ERROR 19 B"},
        {"copy fails", afterModules(Steps({Count("0")})), "The File Copy Failed"},
    };
    // The names are a sibling folder, a parent, a rooted path, a drive path and one that starts
    // with "Download\" but climbs out again, which a mere prefix check would let through. Each is
    // tried as a folder and as a module, adding ten cases.
    for (const std::string name : {"Oculent\\x", "..\\x", "\\etc\\x", "C:\\x", "Download\\..\\Oculent\\x"}) {
        cases.push_back({"folder " + name, refusedFolder(name), "REFUSED NAME"});
        cases.push_back({"module " + name, refusedModule(name), "REFUSED NAME"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunnerRun run;
        run.HostList("2\n127.0.0.1\n127.0.0.1\n");
        const bool copyFails = c.logged == "The File Copy Failed";
        if (copyFails) {
            // A file where the download has a folder: the copy cannot put the folder there.
            testing_support::WriteFileBytes(run.program + "/Download/Tools/tool.bin", "tool");
            testing_support::WriteFileBytes(run.program + "/Oculent/Tools", "a file");
        }
        // Taken after the case's own files are in place. The folders left out are those that the
        // host, the settings or the run may write to; anything else that changes is a write
        // outside the permitted places.
        const auto before =
            Tree(run.folder.Path(), {"hostside", "settings", "program/Download", "program/Oculent/Logs"});
        // The close expected after the case's steps has to come from the runner; then the host
        // accepts the second connection.
        run.Start(Steps({Login(), c.steps, ExpectClose(), AcceptStep(), ShortDialogue()}));
        EXPECT_EQ(run.RunToEnd(), 0u);
        const json report = run.host.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report.dump(1);
        EXPECT_EQ(report["connections"], 2);
        EXPECT_FALSE(run.HostHeard(report, std::string("Goodbye") + '\0'));
        // A failed dialogue stops before the upload, so the host receives neither logs nor a
        // farewell.
        EXPECT_FALSE(run.HostHeard(report, std::string("Sending Logs") + '\0'));
        EXPECT_FALSE(run.runner->Succeeded());
        EXPECT_TRUE(run.runner->Finished());
        const std::string log = run.Log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(CountOf(log, "Runr Connected."), 2) << log;
        EXPECT_EQ(Tree(run.folder.Path(), {"hostside", "settings", "program/Download", "program/Oculent/Logs"}),
                  before);
    }
}

// The host takes the login and then waits for a file that is not created, so the one-second read
// timeout alone ends the dialogue.
TEST(RunnerTest, ASilentHostFailsAfterTheReadTimeout) {
    RunnerRun run;
    run.HostList("1\n127.0.0.1\n");
    run.Start(Steps({Login(), {{"op", "wait_file"}, {"path", "never"}}}), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run.RunToEnd(), 0u);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The bound is a little under the one second set above, which leaves room for timer rounding.
    // There is no upper bound, so a slow machine does not fail the test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_FALSE(run.runner->Succeeded());
    EXPECT_TRUE(run.host.Finish()["ok"].get<bool>());
    EXPECT_NE(run.Log().find("WSAETIMEDOUT"), std::string::npos) << run.Log();
}

// Covers the two ways of not reaching a host, a name that does not resolve and a port without a
// listener. The second entry is still tried after the first fails.
TEST(RunnerTest, ConnectionFailuresNameTheirWinsockError) {
    RunnerRun run;
    uint16_t closedPort = 0;
    // Port 0 lets the system pick a free port. Closing the listener at once leaves a port number
    // where a connection is refused.
    TcpSocket listener = ListenLoopback(0, closedPort, 1000);
    Close(listener);
    run.HostList("2\nno-such-host.invalid\n127.0.0.1\n");
    run.MakeRunner(closedPort);
    EXPECT_EQ(run.RunToEnd(), 0u);
    const std::string log = run.Log();
    EXPECT_NE(log.find("Connect Failed with: 11001 WSAHOST_NOT_FOUND\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Connect Failed with: 10061 WSAECONNREFUSED\n"), std::string::npos) << log;
    // Finished means that the list was worked through, not that a host was reached; Succeeded
    // tells the two apart.
    EXPECT_TRUE(run.runner->Finished());
    EXPECT_FALSE(run.runner->Succeeded());
}

// Both cases use the same two dialogues in opposite order. Pruning waits for the end of the list:
// a good first host followed by a failing one leaves all 30 logs, while a good last host brings
// them down to 25.
TEST(RunnerTest, TheLastHostDecidesTheOutcomeAndThePruning) {
    struct Case {
        const char* what;
        json steps;
        bool succeeded;
    };
    const Case cases[] = {
        {"good, then failing", Steps({GoodDialogue(), AcceptStep(), ShortDialogue()}), false},
        {"failing, then good", Steps({ShortDialogue(), AcceptStep(), GoodDialogue()}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunnerRun run;
        run.HostList("2\n127.0.0.1\n127.0.0.1\n");
        WriteLogs(run.program, 30);
        run.Start(c.steps);
        EXPECT_EQ(run.RunToEnd(), c.succeeded ? 1u : 0u);
        EXPECT_TRUE(run.host.Finish()["ok"].get<bool>());
        EXPECT_EQ(run.runner->Succeeded(), c.succeeded);
        EXPECT_EQ(RemainingLogs(run.program), c.succeeded ? 25 : 30);
    }
}

TEST(RunnerTest, TheHostListDecidesWhoIsAsked) {
    // Neither count leads to a connection, although a host name follows. The count is logged, but
    // no "Server: " line may appear, and the run ends without being marked as finished.
    for (const char* count : {"0", "26"}) {
        RunnerRun run;
        run.HostList(std::string(count) + "\n127.0.0.1\n");
        run.MakeRunner(1);
        EXPECT_EQ(run.RunToEnd(), 0u);
        const std::string log = run.Log();
        EXPECT_NE(log.find("Minnow Count: " + std::string(count) + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Server: "), std::string::npos) << log;
        EXPECT_FALSE(run.runner->Busy());
        EXPECT_FALSE(run.runner->Finished());
    }
    {
        // No list is written here, so "Oculent.ini" does not exist. The runner logs the path it
        // uses and then ends without a count line.
        RunnerRun run;
        run.MakeRunner(1);
        EXPECT_EQ(run.RunToEnd(), 0u);
        const std::string log = run.Log();
        EXPECT_NE(log.find("Using " + run.program + "/Oculent/Oculent.ini\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Minnow"), std::string::npos) << log;
        EXPECT_EQ(log.find("does not exist"), std::string::npos) << log;
        EXPECT_FALSE(run.runner->Finished());
    }
    {
        // The count promises three hosts and the file names two. The two are still asked in turn,
        // and the run counts as finished.
        RunnerRun run;
        run.HostList("3\n127.0.0.1\n127.0.0.1\n");
        run.Start(Steps({ShortDialogue(), AcceptStep(), ShortDialogue()}));
        EXPECT_EQ(run.RunToEnd(), 0u);
        const json report = run.host.Finish();
        EXPECT_TRUE(report["ok"].get<bool>());
        EXPECT_EQ(report["connections"], 2);
        EXPECT_EQ(CountOf(run.Log(), "Runr Connected."), 2);
        EXPECT_TRUE(run.runner->Finished());
    }
}

// The names would be taken as options, quotes or commands if the copy were handed to a shell. Each
// has to arrive as an ordinary file with its own contents.
TEST(RunnerTest, DownloadedNamesAreCopiedLiterallyWithoutAShell) {
    RunnerRun run;
    run.HostList("1\n127.0.0.1\n");
    const std::vector<std::string> names = {"a b.txt", "it's \"quoted\".txt", "$(touch pwned)", "-rf",
                                            "--help",  "`touch pwned`;x"};
    json modules = json::array();
    for (const std::string& name : names)
        modules.push_back(Module("Download\\" + name, "contents of " + name));
    run.Start(GoodDialogue(json::array(), modules));
    EXPECT_EQ(run.RunToEnd(), 1u);
    EXPECT_TRUE(run.host.Finish()["ok"].get<bool>());
    for (const std::string& name : names)
        EXPECT_EQ(testing_support::ReadFileBytes(run.program + "/Oculent/" + name), "contents of " + name) << name;
    // A command run from a name would leave a file called exactly "pwned". The downloaded names
    // merely contain that word, so they do not match.
    for (const std::string& path : testing_support::FilesBelow(run.folder.Path()))
        EXPECT_NE(fs::path(path).filename(), "pwned") << path;
    EXPECT_FALSE(fs::exists("pwned"));
}

// With both counts at "0" there is nothing to copy, yet this is a success and the download folder
// exists afterwards.
TEST(RunnerTest, AnEmptyDownloadInstallsNothingAndSucceeds) {
    RunnerRun run;
    run.HostList("1\n127.0.0.1\n");
    run.Start(GoodDialogue());
    EXPECT_EQ(run.RunToEnd(), 1u);
    EXPECT_TRUE(run.host.Finish()["ok"].get<bool>());
    EXPECT_TRUE(fs::is_directory(run.program + "/Download"));
    EXPECT_TRUE(run.runner->Succeeded());
}

// With 30 numbered logs and a limit of 25, five have to go. The held log carries the current date
// against 2099 in the others, so by age it would go first; being open is what keeps it.
TEST(RunnerTest, PruningKeepsTheNewestLogsAndEveryOpenOne) {
    RunnerRun run;
    run.HostList("1\n127.0.0.1\n");
    WriteLogs(run.program, 30);
    // Another thread's log, older than all of them by its name, and still written to.
    std::promise<std::string> opened;
    std::promise<void> release;
    // The thread opens its log, passes the path out through the first promise and stays alive
    // until the second is set, so its log remains open for the whole run. Use no ASSERT_ between
    // here and the join: an early return would destroy a joinable thread, which terminates the
    // program.
    std::thread holder([&] {
        OpenThreadLog("Held", "Oculent/");
        ::Log("held open");
        opened.set_value(GetThreadLogPath());
        release.get_future().wait();
    });
    const std::string heldLog = opened.get_future().get();
    run.Start(GoodDialogue());
    EXPECT_EQ(run.RunToEnd(), 1u);
    release.set_value();
    holder.join();
    EXPECT_TRUE(run.host.Finish()["ok"].get<bool>());

    EXPECT_TRUE(fs::exists(heldLog));
    EXPECT_EQ(RemainingLogs(run.program), 25);
    const std::string log = run.Log();
    EXPECT_EQ(CountOf(log, "Deleting: "), 5) << log;
    // The deleted ones are the lowest numbers, 000000 to 000004.
    for (int i = 0; i < 5; ++i) {
        const std::string name = "Olds 20990101 00000" + std::to_string(i) + ".log";
        EXPECT_FALSE(fs::exists(run.program + "/Oculent/Logs/" + name)) << name;
        EXPECT_NE(log.find(name), std::string::npos) << name;
    }
    EXPECT_EQ(log.find("Deleting: " + heldLog), std::string::npos);
    EXPECT_NE(log.find("Runr Quitting."), std::string::npos); // its own log was kept to the end
}

// Stops the runner while the host has sent the start of a transfer and nothing more. A stopped run
// differs from a failed one: it is not marked as finished, logs "Runr Stopped." and prunes
// nothing.
TEST(RunnerTest, StopDuringAFolderTransferEndsTheRunQuietly) {
    RunnerRun run;
    run.HostList("1\n127.0.0.1\n");
    WriteLogs(run.program, 30);
    run.Start(Steps({Login(),
                     Greeting(),
                     ExpectZero("Get Files"),
                     Count("1"),
                     SendText("1"),
                     {{"op", "touch"}, {"path", "holding"}},
                     {{"op", "wait_file"}, {"path", "never"}}}));
    ASSERT_EQ(run.runner->Start(0), 0u);
    // The host creates this file after sending the first part, so from here on the transfer has
    // begun and cannot complete.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(run.host.Root() + "/holding"); }));
    // Allows as long as a hang would take, so that a slow machine does not turn an orderly stop
    // into a timed-out one.
    run.runner->SetStopTimeout(testing_support::HangTimeoutMs);
    run.runner->Stop(true);
    EXPECT_FALSE(run.runner->IsRunning());
    const json report = run.host.Finish();
    EXPECT_TRUE(report["ok"].get<bool>()) << report.dump(1);
    EXPECT_FALSE(run.HostHeard(report, std::string("Goodbye") + '\0'));
    const std::string log = run.Log();
    EXPECT_NE(log.find("Runr Stopped."), std::string::npos) << log;
    EXPECT_EQ(log.find("Runr Quitting."), std::string::npos) << log;
    EXPECT_FALSE(run.runner->Busy());
    EXPECT_FALSE(run.runner->Finished());
    EXPECT_FALSE(run.runner->Succeeded());
    EXPECT_EQ(RemainingLogs(run.program), 30);
}

// First checks that the registered factory yields a Runner, without starting it. Then a factory of
// the test's own hands over the prepared runner, so that PerformUpdate runs a whole dialogue with
// the scripted host.
TEST(RunnerTest, TheFacadeStartsTheRegisteredRunner) {
    RegisterUpdateRunner();
    {
        RunnerRun run;
        run.HostList("1\n127.0.0.1\n");
        ServerInterface::Options options;
        options.programFolder = run.program;
        ServerInterface facade(options);
        EXPECT_NE(dynamic_cast<Runner*>(facade.Runner()), nullptr);
    }
    RunnerRun run;
    run.HostList("1\n127.0.0.1\n");
    run.Start(GoodDialogue());
    Runner* made = nullptr;
    // Ownership moves to the facade and run.runner is null afterwards, so this factory can serve
    // one facade. The bare pointer is kept for the checks and is valid while that facade lives.
    SetRunnerFactory([&] {
        auto runner = std::move(run.runner);
        made = runner.get();
        return runner;
    });
    ServerInterface::Options options;
    options.programFolder = run.program;
    // The facade gets the same settings object as the runner; run still owns it and outlives the
    // facade.
    options.client.portSettings = run.settings.get();
    {
        ServerInterface facade(options);
        ASSERT_EQ(facade.Runner(), made);
        facade.PerformUpdate();
        ASSERT_TRUE(WaitUntil([&] { return made->Finished(); }));
        EXPECT_TRUE(made->Succeeded());
    }
    // The factory outlives the test unless it is cleared, and the lambda refers to local variables
    // of this function.
    SetRunnerFactory(nullptr);
    EXPECT_TRUE(run.host.Finish()["ok"].get<bool>());
}
