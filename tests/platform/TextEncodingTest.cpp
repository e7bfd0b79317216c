/*
 * Checks Latin-1 to UTF-8 conversion and the splitting of UTF-8 into code points against literal
 * bytes and numbers.
 */
#include <gtest/gtest.h>

#include "platform/TextEncoding.h"

namespace {

TEST(TextEncodingTest, Latin1BecomesUtf8) {
    EXPECT_EQ(Latin1ToUtf8("abc"), "abc");
    EXPECT_EQ(Latin1ToUtf8("Caf\xE9"), "Caf\xC3\xA9");
    EXPECT_EQ(Latin1ToUtf8(std::string("\xFF\x80", 2)), "\xC3\xBF\xC2\x80");
    EXPECT_EQ(Latin1ToUtf8(""), "");
}

TEST(TextEncodingTest, Utf8CodePointsTable) {
    struct Case {
        std::string text;
        std::vector<uint32_t> points;
    };
    // In the malformed rows each undecodable byte yields its own U+FFFD and decoding resumes at
    // the next byte, so a three-byte surrogate gives three.
    const Case cases[] = {
        {"a\xC3\xA9", {0x61, 0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xC3", {0xFFFD}},                     // cut short
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},         // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // surrogate
        {"\x80x", {0xFFFD, 0x78}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8CodePoints(c.text), c.points) << c.text;
}

} // namespace
