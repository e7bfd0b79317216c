// Where the hosts' answers to a get-text request go: a text and a count of its changes under
// one lock, shared by the caller, which reads it any time, and every host's worker, which
// writes its reply when it arrives. A request no host can answer fails once every host asked
// has failed: the failure, with its reason, is one more change.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// Why a text could not be fetched.
enum class TextFailure {
    NoHost,      // no remote service host is configured (or no client runs)
    Unreachable, // no connection could be made to the host
    Refused,     // the host refused the connection or did not answer the request
};

// The reason as the page says it: "no remote service host is configured", ...
std::string TextFailureReason(TextFailure failure);

class TextReply {
  public:
    void Set(const std::string& text);
    std::string Get() const;
    // How often the reply changed: each Set, and the failure of the whole request.
    uint64_t Changes() const;

    // How many hosts the request went to; 1 until told.
    void SetHostsAsked(int32_t hosts);
    // One host could not answer. A refusal outweighs an unreachable host in the reason.
    void Fail(TextFailure failure);
    // Set once every host asked has failed and none has answered.
    std::optional<TextFailure> Failure() const;

  private:
    mutable std::mutex mutex_;
    std::string text_;
    uint64_t changes_ = 0;
    bool answered_ = false;
    int32_t hostsAsked_ = 1;
    int32_t hostsFailed_ = 0;
    std::optional<TextFailure> worst_;
    bool failed_ = false;
};
