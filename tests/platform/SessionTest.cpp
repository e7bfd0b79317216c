/*
 * Sets four environment variables for each row of a table and checks whether
 * ReadRemoteSessionFromEnvironment then calls the session remote.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Session.h"

namespace {

using testing_support::ScopedEnvironment;

TEST(SessionTest, RemoteSessionFromTheEnvironment) {
    struct Case {
        const char* override;
        const char* ssh;
        const char* client;
        const char* xrdp;
        bool remote;
    };
    const char* const connection = "10.0.0.1 22 10.0.0.2 5000";
    // One SSH or XRDP variable is enough for a remote session, but the override beats them both
    // ways: "0" with an SSH connection gives false, "1" with nothing else gives true.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, false},
        {nullptr, connection, nullptr, nullptr, true},
        {nullptr, nullptr, "10.0.0.1 22 5000", nullptr, true},
        {nullptr, nullptr, nullptr, "1", true},
        {"0", connection, nullptr, nullptr, false},
        {"0", nullptr, nullptr, "1", false},
        {"1", nullptr, nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        // All four are passed for each row, null ones too, so that the tester's own SSH login
        // can't decide a row.
        ScopedEnvironment override("OCULENT_REMOTE_SESSION", c.override);
        ScopedEnvironment ssh("SSH_CONNECTION", c.ssh);
        ScopedEnvironment client("SSH_CLIENT", c.client);
        ScopedEnvironment xrdp("XRDP_SESSION", c.xrdp);
        EXPECT_EQ(ReadRemoteSessionFromEnvironment(), c.remote)
            << (c.override ? c.override : "-") << " " << (c.ssh ? "ssh" : "-") << " " << (c.client ? "client" : "-")
            << " " << (c.xrdp ? "xrdp" : "-");
    }
}

} // namespace
