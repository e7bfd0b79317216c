#include <gtest/gtest.h>

#include "platform/Session.h"
#include "TestSupport.h"

namespace {

using testing_support::ScopedEnvironment;

TEST(SessionTest, RemoteSessionFromTheEnvironment) {
    struct Case {
        const char* override;
        const char* ssh;
        const char* xrdp;
        bool remote;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false}, {nullptr, "10.0.0.1 22 10.0.0.2 5000", nullptr, true},
        {nullptr, nullptr, "1", true},      {"0", "10.0.0.1 22 10.0.0.2 5000", nullptr, false},
        {"1", nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        ScopedEnvironment override("OCULENT_REMOTE_SESSION", c.override);
        ScopedEnvironment ssh("SSH_CONNECTION", c.ssh);
        ScopedEnvironment client("SSH_CLIENT", nullptr);
        ScopedEnvironment xrdp("XRDP_SESSION", c.xrdp);
        EXPECT_EQ(ReadRemoteSessionFromEnvironment(), c.remote)
            << (c.override ? c.override : "-") << " " << (c.ssh ? "ssh" : "-") << " " << (c.xrdp ? "xrdp" : "-");
    }
}

} // namespace
