/*
 * Collects the outcome of one text request that several host workers may answer at once. Set and
 * Fail change the fields under the mutex and ask for a redraw after releasing it, Fail only when
 * it settles the request. Set also withdraws a failure already reported, so a late answer still
 * wins.
 */
#include "remote/TextReply.h"

#include "gui/Redraw.h"

std::string TextFailureReason(TextFailure failure) {
    switch (failure) {
    case TextFailure::NoHost:
        return "no remote service host is configured";
    case TextFailure::Unreachable:
        return "the remote service host could not be reached";
    case TextFailure::Refused:
        return "the remote service host refused the request";
    }
    return std::string();
}

void TextReply::Set(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        text_ = text;
        answered_ = true;
        failed_ = false;
        ++changes_;
    }
    // The page that reads the reply is built in the next frame.
    RequestRedraw();
}

std::string TextReply::Get() const {
    std::lock_guard lock(mutex_);
    return text_;
}

uint64_t TextReply::Changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

void TextReply::SetHostsAsked(int32_t hosts) {
    std::lock_guard lock(mutex_);
    hostsAsked_ = hosts > 0 ? hosts : 1;
}

void TextReply::Fail(TextFailure failure) {
    {
        std::lock_guard lock(mutex_);
        if (!worst_ || failure == TextFailure::Refused)
            worst_ = failure;
        ++hostsFailed_;
        // With three hosts asked, the first two failures end here; the third settles the request
        // unless a Set came before it.
        if (answered_ || failed_ || hostsFailed_ < hostsAsked_)
            return;
        failed_ = true;
        ++changes_;
    }
    RequestRedraw();
}

std::optional<TextFailure> TextReply::Failure() const {
    std::lock_guard lock(mutex_);
    return failed_ ? worst_ : std::nullopt;
}
