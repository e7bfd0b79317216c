/*
 * Checks that a stream buffer laid over a caller's bytes reads and writes only inside the range it
 * was given, and that passing the end shows as a failed stream state. The first two tests put the
 * range inside a longer string, so a byte touched on either side would show.
 */
#include "foundation/MemoryStream.h"

#include <gtest/gtest.h>

#include <istream>
#include <ostream>
#include <string>

TEST(MemoryStreamTest, ReadsExactlyItsRangeThenFails) {
    std::string bytes = "abcdefgh";
    MemoryStream buffer(bytes.data() + 2, bytes.data() + 6);
    std::istream in(&buffer);
    std::string read(4, '\0');
    ASSERT_TRUE(in.read(read.data(), 4));
    EXPECT_EQ(read, "cdef");
    char next = 0;
    EXPECT_FALSE(in.read(&next, 1));
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(next, 0);
}

TEST(MemoryStreamTest, WritesInsideTheRangeAndFailsPastItsEnd) {
    std::string bytes = "........";
    MemoryStream buffer(bytes.data() + 1, bytes.data() + 5);
    std::ostream out(&buffer);
    out.write("ABC", 3);
    EXPECT_TRUE(out.good());
    out.write("DE", 2); // one byte fits, the second does not
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(bytes, ".ABCD...");
}

TEST(MemoryStreamTest, ReadOnlyRangeRefusesWrites) {
    const std::string bytes = "xyz";
    MemoryStream buffer(bytes.data(), bytes.data() + bytes.size());
    std::iostream stream(&buffer);
    stream.write("A", 1);
    EXPECT_TRUE(stream.bad());
    EXPECT_EQ(bytes, "xyz");
    // The refused write left badbit set, and a read would fail at once while it stays.
    stream.clear();
    std::string read(3, '\0');
    EXPECT_TRUE(stream.read(read.data(), 3));
    EXPECT_EQ(read, "xyz");
}
