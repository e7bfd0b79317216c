// A get-text reply shared by several hosts: it fails only once every host asked has failed and
// none has answered, and an answer from any host wins over the others' failures.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "remote/TextReply.h"

namespace {

TEST(TextReplyTest, FailsOnlyWhenEveryHostAskedFailedAndNoneAnswered) {
    // Each event: a host's text (answer) or failure, in arrival order.
    struct Event {
        bool answer;
        TextFailure failure;
    };
    const struct {
        const char* name;
        int32_t hosts;
        std::vector<Event> events;
        std::optional<TextFailure> failure;
        uint64_t changes;
    } cases[] = {
        {"one host unreachable", 1, {{false, TextFailure::Unreachable}}, TextFailure::Unreachable, 1},
        {"one of two failed", 2, {{false, TextFailure::Refused}}, std::nullopt, 0},
        {"both failed, one refused",
         2,
         {{false, TextFailure::Refused}, {false, TextFailure::Unreachable}},
         TextFailure::Refused,
         1},
        {"failure then answer", 2, {{false, TextFailure::Refused}, {true, {}}}, std::nullopt, 1},
        {"answer then failure", 2, {{true, {}}, {false, TextFailure::Refused}}, std::nullopt, 1},
        {"answer then failure of the only host", 1, {{true, {}}, {false, TextFailure::Refused}}, std::nullopt, 1},
        {"a failed request answered later", 1, {{false, TextFailure::Refused}, {true, {}}}, std::nullopt, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TextReply reply;
        reply.SetHostsAsked(test.hosts);
        for (const Event& event : test.events) {
            if (event.answer)
                reply.Set("Page");
            else
                reply.Fail(event.failure);
        }
        EXPECT_EQ(reply.Failure(), test.failure);
        EXPECT_EQ(reply.Changes(), test.changes);
    }
    EXPECT_EQ(TextFailureReason(TextFailure::NoHost), "no remote service host is configured");
}

} // namespace
