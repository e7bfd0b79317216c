/*
 * Starts the server program as a child process and connects a client to it from this process, in
 * one test that is skipped unless an environment variable names the program. The child tells its
 * port on its first output line, and what it received comes from its JSON report, which is read
 * only after the child has exited.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "IgtlTestServer.h"
#include "TestSupport.h"
#include "navigation/IGTLInterface.h"
#include "platform/Process.h"

namespace {

TEST(IgtlTestServerProgramTest, AnswersAClientAndReportsWhatItReceived) {
    const char* program = std::getenv("OCULENT_IGTL_TEST_SERVER");
    if (!program)
        GTEST_SKIP() << "OCULENT_IGTL_TEST_SERVER names the program";
    testing_support::TempFolder folder;
    testing_support::WriteFileBytes(folder / "script.json",
                                    R"({"points": [{"name": "P1", "position": [1, 2, 3], "radius": 2}]})");
    ChildProcess server;
    ASSERT_TRUE(server.Start({program, "--script", folder / "script.json", "--report", folder / "report.json",
                              "--time-limit", std::to_string(testing_support::HangTimeoutSeconds)},
                             true));
    std::string line;
    ASSERT_TRUE(server.ReadOutputLine(line, testing_support::HangTimeoutMs));
    ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
    // The check above matched "PORT " at position 0, and those five characters are skipped here:
    // "PORT 40123" leaves "40123" for atoi.
    const int port = std::atoi(line.c_str() + 5);

    auto client = std::make_shared<IGTLInterface>();
    client->SetLogPath("");
    ASSERT_EQ(client->Connect("127.0.0.1", port), 0);
    client->RequestAll();
    ASSERT_TRUE(igtl_test::WaitUntil([&] { return client->GetPoints().size() == 1; }));
    EXPECT_EQ(client->GetPoints()[0].Name, "P1");
    EXPECT_EQ(client->Disconnect(), 0);
    int status = -1;
    // Waits ten seconds past the hang timeout, which is also the child's time limit, so that a
    // child ending at its limit still exits within the wait.
    ASSERT_TRUE(server.Wait(testing_support::HangTimeoutMs + 10000, status));
    EXPECT_EQ(status, 0);

    const auto report = nlohmann::json::parse(testing_support::ReadFileBytes(folder / "report.json"));
    EXPECT_TRUE(report["clientConnected"].get<bool>());
    EXPECT_TRUE(report["clientGone"].get<bool>());
    std::vector<std::string> types;
    for (const auto& message : report["received"])
        types.push_back(message["type"]);
    for (const char* type : {"GET_IMGMETA", "GET_LBMETA", "GET_POINT", "GET_TRAJ"})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
}

} // namespace
