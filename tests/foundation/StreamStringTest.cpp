/*
 * Checks how strings are written to and read from a binary stream as records of stored size, text
 * length and the text with its zero byte. WriteStringToStream makes the regular records, while
 * Record builds them field by field, so the header can contradict the data. CountingBuffer feeds
 * the reader byte by byte and shows that it stops where the record ends. A refused read must leave
 * the target string as it was.
 */
#include "foundation/StringHelpers.h"

#include <gtest/gtest.h>

#include <istream>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

// Puts the lowest byte first whatever the machine's byte order, so 4 becomes 04 00 00 00. The
// unsigned copy makes the shifts well defined for negative values; -1 gives four bytes of FF.
std::string Int32Bytes(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((bits >> shift) & 0xFF);
    return bytes;
}

// Takes both header fields as given and checks neither against the stored bytes, so that a test
// can make them disagree.
std::string Record(int32_t storedSize, int32_t length, const std::string& stored) {
    return Int32Bytes(storedSize) + Int32Bytes(length) + stored;
}

// Hands out one byte at a time and remembers the furthest byte the reader looked at
// (peeking counts), so a test sees whether anything past a record was touched.
class CountingBuffer : public std::streambuf {
  public:
    explicit CountingBuffer(std::string bytes) : bytes_(std::move(bytes)) {}
    size_t BytesTouched() const { return touched_; }

  protected:
    // No get area is ever set up, so each peek comes here. It returns the current byte without
    // moving on.
    int_type underflow() override {
        if (position_ >= bytes_.size())
            return traits_type::eof();
        touched_ = std::max(touched_, position_ + 1);
        // The conversion goes through unsigned char, so a data byte of 0xFF is not mistaken for
        // the end of the stream.
        return traits_type::to_int_type(bytes_[position_]);
    }
    // Consuming needs its own override, because the inherited one advances the pointer of a get
    // area and there is none here. Block reads end up here too, one byte at a time.
    int_type uflow() override {
        const int_type c = underflow();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            ++position_;
        return c;
    }

  private:
    std::string bytes_;
    size_t position_ = 0;
    size_t touched_ = 0;
};

std::string Written(const std::string& text) {
    std::ostringstream out(std::ios::binary);
    WriteStringToStream(text, out);
    return out.str();
}

TEST(StreamString, Layout) {
    // The explicit length is needed because the literal holds zero bytes. For "abc" the stored
    // size is 4, as it counts the closing zero byte, while the length is 3.
    EXPECT_EQ(Written("abc"), std::string("\x04\0\0\0\x03\0\0\0abc\0", 12));
    EXPECT_EQ(Written(""), std::string("\x01\0\0\0\0\0\0\0\0", 9));
}

TEST(StreamString, RoundTrip) {
    // The last text is the longest that fits, since its zero byte takes up the remaining place in
    // the stored size.
    const std::string texts[] = {"", "abc", std::string(300, 'x'), "\xE4\xF6\xFC\xFF high bytes",
                                 std::string(MaxStoredStringSize - 1, 'm')};
    std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
    for (const std::string& text : texts)
        WriteStringToStream(text, stream);
    for (const std::string& text : texts) {
        // Starts with other content to show that a read replaces the string and does not append to
        // it.
        std::string read = "previous";
        ASSERT_TRUE(ReadStringFromStream(stream, read));
        EXPECT_EQ(read, text);
    }
    std::string after = "kept";
    EXPECT_FALSE(ReadStringFromStream(stream, after)); // nothing left
    EXPECT_EQ(after, "kept");
}

TEST(StreamString, TextEndsAtTheFirstZeroByte) {
    CountingBuffer buffer(Record(4, 1, std::string("a\0bc", 4)) + "next");
    std::istream stream(&buffer);
    std::string text;
    ASSERT_TRUE(ReadStringFromStream(stream, text));
    EXPECT_EQ(text, "a");
    // 8 header bytes and 4 stored ones: the whole record is consumed although the text ends after
    // its first byte, and "next" stays untouched.
    EXPECT_EQ(buffer.BytesTouched(), 12u);
}

TEST(StreamString, FailedStreamsAreLeftAlone) {
    std::ostringstream out(std::ios::binary);
    out.setstate(std::ios::failbit);
    WriteStringToStream("abc", out);
    EXPECT_EQ(out.str(), "");

    CountingBuffer buffer(Written("abc"));
    std::istream in(&buffer);
    in.setstate(std::ios::failbit);
    std::string text = "kept";
    EXPECT_FALSE(ReadStringFromStream(in, text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(buffer.BytesTouched(), 0u);
}

struct HostileRecord {
    const char* name;
    std::string bytes;
    size_t readable; // bytes a reader may look at
};

TEST(StreamString, HostileRecordsAreRefused) {
    // Plenty of bytes after the record, so a refusal comes from the record itself and not from the
    // stream running out.
    const std::string tail = std::string("\0TAIL", 5) + std::string(64, '\0');
    // A bad stored size must be refused after the 8 header bytes, before any data is read. A wrong
    // length or a missing zero byte may show only after the 4 stored bytes, hence 12.
    const HostileRecord records[] = {
        {"stored size 0", Record(0, 0, "") + tail, 8},
        {"stored size -1", Record(-1, 0, "") + tail, 8},
        {"stored size above the limit", Record(MaxStoredStringSize + 1, 3, "abc") + tail, 8},
        {"stored size 0x7FFFFFFF", Record(0x7FFFFFFF, 3, "abc") + tail, 8},
        {"length -1", Record(4, -1, std::string("abc\0", 4)) + tail, 12},
        {"length equal to stored size", Record(4, 4, std::string("abc\0", 4)) + tail, 12},
        {"length above stored size", Record(4, 9, std::string("abc\0", 4)) + tail, 12},
        {"no zero byte", Record(4, 3, "abcd") + tail, 12},
        {"data cut short", Record(4, 3, "ab"), 10},
        {"large data cut short", Record(MaxStoredStringSize, 3, "abc"), 11},
        {"header cut short", Int32Bytes(4) + "\x03", 5},
        {"empty stream", "", 0},
    };
    for (const HostileRecord& record : records) {
        CountingBuffer buffer(record.bytes);
        std::istream stream(&buffer);
        std::string text = "unchanged";
        EXPECT_FALSE(ReadStringFromStream(stream, text)) << record.name;
        // The refusal is also left in the stream's state, so later reads from it fail as well.
        EXPECT_TRUE(stream.fail()) << record.name;
        EXPECT_EQ(text, "unchanged") << record.name;
        // An upper bound, as a reader may also refuse earlier.
        EXPECT_LE(buffer.BytesTouched(), record.readable) << record.name;
    }
}

TEST(StreamString, LargestStoredSizeIsAccepted) {
    std::string stored(MaxStoredStringSize, 'q');
    // The zero byte ends the text after 10 characters, yet the full stored size still has to be
    // consumed to reach the next record.
    stored[10] = '\0';
    CountingBuffer buffer(Record(MaxStoredStringSize, 10, stored) + "tail");
    std::istream stream(&buffer);
    std::string text;
    ASSERT_TRUE(ReadStringFromStream(stream, text));
    EXPECT_EQ(text, std::string(10, 'q'));
    EXPECT_EQ(buffer.BytesTouched(), 8u + MaxStoredStringSize);
}

} // namespace
