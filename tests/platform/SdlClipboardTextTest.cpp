// The SDL clipboard's conversion of other programs' UTF-8 into the system's Latin-1 text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SdlClipboard.h"

namespace {

TEST(SdlClipboardTextTest, HostileBytesBecomeQuestionMarksNeverLost) {
    struct Case {
        std::string raw;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"Caf\xC3\xA9", "Caf\xE9"},  {"b\xE2\x82\xAC", "b?"},      {"\xFF\xFE", "??"},
        {"cut \xC3", "cut ?"},       {"\x7F\r\x01", "\x7F\r\x01"}, {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\xF0\x9F\x98\x80!", "?!"}, {"\xC0\x80", "??"},
    };
    SdlClipboardBackend backend;
    for (const Case& c : cases)
        EXPECT_EQ(backend.ToSystemText(c.raw), c.text);
}

} // namespace
