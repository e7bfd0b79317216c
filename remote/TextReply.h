// Where the hosts' answers to a get-text request go: a text and a count of its changes under
// one lock, shared by the caller, which reads it any time, and every host's worker, which
// writes its reply when it arrives.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class TextReply {
  public:
    void Set(const std::string& text);
    std::string Get() const;
    // How often Set has been called.
    uint64_t Changes() const;

  private:
    mutable std::mutex mutex_;
    std::string text_;
    uint64_t changes_ = 0;
};
