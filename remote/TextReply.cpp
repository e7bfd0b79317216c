#include "remote/TextReply.h"

void TextReply::Set(const std::string& text) {
    std::lock_guard lock(mutex_);
    text_ = text;
    ++changes_;
}

std::string TextReply::Get() const {
    std::lock_guard lock(mutex_);
    return text_;
}

uint64_t TextReply::Changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}
