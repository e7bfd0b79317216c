/*
 * Verifies a compressed record format against zlib itself: records are built by hand or by the
 * class, read back, and compared byte for byte. A buffer built from data holds the compressed
 * bytes, while one built from a stream holds the inflated ones, so the same getter is checked
 * against different contents. Good records must leave the stream usable right after their last
 * byte; damaged or impossible ones must give no bytes, a failed stream and a log line. Further
 * tests cover the zlib helper functions and compare the reading of large records from a seekable
 * stream with the plain path.
 */
#include "foundation/CompressedBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <zlib.h>

#include "LogCapture.h"
#include "TestSupport.h"
#include "foundation/MemoryStream.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testing_support::LogCapture;

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Lowest byte first: 1000 is 0x3E8 and gives E8 03 00 00, and -1 gives four FF bytes. The
// conversion to unsigned keeps the sign from being shifted in.
std::string Int32Bytes(int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
}

// zlib itself, level 9, as the oracle.
std::string Compress2(const std::string& data) {
    // The worst-case size for this input. The call replaces it with the real length, to which the
    // output is then cut.
    uLongf length = compressBound(data.size());
    std::string output(length, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(output.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                        data.size(), 9),
              Z_OK);
    output.resize(length);
    return output;
}

// Record layout: compressed length, uncompressed length, then the bytes. The lengths are taken as
// given and not derived from the bytes, so that tests can state false ones.
std::string Framed(int32_t compressed, int32_t uncompressed, const std::string& bytes) {
    return Int32Bytes(compressed) + Int32Bytes(uncompressed) + bytes;
}

std::string Written(const CompressedBuffer& buffer) {
    std::ostringstream out;
    EXPECT_TRUE(buffer.Write(out));
    return out.str();
}

} // namespace

TEST(CompressedBufferTest, ZerosCompressAsZlibDoesAndRoundTrip) {
    std::string zeros(1000, '\0');
    CompressedBuffer buffer(zeros.data(), 1000);
    std::string expected = Compress2(zeros);
    // Asserted first, so that the test surely runs on data that shrinks.
    ASSERT_LT(buffer.GetCompressedLength(), 1000);
    EXPECT_EQ(buffer.GetCompressedLength(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(buffer.GetUncompressedLength(), 1000);
    // The writing side keeps compressed bytes; after reading below, the same getter returns the
    // inflated zeros.
    EXPECT_EQ(buffer.GetBytes(), ToBytes(expected));

    std::string record = Written(buffer);
    EXPECT_EQ(record, Framed(static_cast<int32_t>(expected.size()), 1000, expected));

    std::istringstream in(record);
    CompressedBuffer read(in);
    EXPECT_EQ(read.GetBytes(), ToBytes(zeros));
    EXPECT_TRUE(in.good());
}

// Random bytes do not compress, and zlib adds its header, block and checksum bytes, so the
// compressed length exceeds the input. That is a normal record and not worth a log line.
TEST(CompressedBufferTest, DataThatDoesNotShrinkIsStoredAndRoundTrips) {
    for (size_t size : {size_t{1}, size_t{16}, size_t{1} << 20}) {
        SCOPED_TRACE(size);
        // The size doubles as the seed, which makes the data the same on every run.
        std::string data = testing_support::RandomBytes(size, static_cast<uint32_t>(size));
        LogCapture log;
        CompressedBuffer buffer(data.data(), static_cast<int32_t>(size));
        EXPECT_GT(buffer.GetCompressedLength(), static_cast<int32_t>(size));
        EXPECT_EQ(log.LineCount(), 0);
        std::istringstream in(Written(buffer));
        CompressedBuffer read(in);
        EXPECT_EQ(read.GetBytes(), ToBytes(data));
        EXPECT_TRUE(in.good());
    }
}

TEST(CompressedBufferTest, ReadsARecordFramedAroundZlibOutput) {
    std::string text = "The quick brown fox jumps over the lazy dog. The quick brown fox.";
    std::string compressed = Compress2(text);
    // The trailing "next" shows that reading takes exactly the stated number of compressed bytes
    // and leaves what follows in the stream.
    std::istringstream in(
        Framed(static_cast<int32_t>(compressed.size()), static_cast<int32_t>(text.size()), compressed) + "next");
    CompressedBuffer read(in);
    EXPECT_EQ(read.GetBytes(), ToBytes(text));
    EXPECT_EQ(read.GetCompressedLength(), static_cast<int32_t>(compressed.size()));
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "next");

    // An empty zlib stream is a valid record of no bytes.
    std::string empty = Compress2("");
    std::istringstream emptyIn(Framed(static_cast<int32_t>(empty.size()), 0, empty));
    CompressedBuffer none(emptyIn);
    EXPECT_TRUE(none.GetBytes().empty());
    EXPECT_TRUE(emptyIn.good());
}

TEST(CompressedBufferTest, NoDataIsTwoLengthsOnly) {
    struct Case {
        const void* data;
        int32_t size;
        int32_t storedSize;
    };
    const char byte = 'x';
    // A null pointer keeps the stated size of 10, while a negative size is stored as 0. In each
    // case the compressed length is -1, the mark for no data.
    const Case cases[] = {{nullptr, 10, 10}, {&byte, 0, 0}, {&byte, -5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        LogCapture log;
        CompressedBuffer buffer(c.data, c.size);
        EXPECT_EQ(buffer.GetCompressedLength(), -1);
        EXPECT_EQ(buffer.GetUncompressedLength(), c.storedSize);
        EXPECT_TRUE(buffer.GetBytes().empty());
        std::string record = Written(buffer);
        EXPECT_EQ(record, Framed(-1, c.storedSize, ""));
        EXPECT_EQ(log.LineCount(), 0);

        // Reads back empty, no data bytes taken, the stream still good.
        std::istringstream in(record + "tail");
        CompressedBuffer read(in);
        EXPECT_TRUE(read.GetBytes().empty());
        EXPECT_TRUE(in.good());
        // Eight is the two lengths of four bytes each, so "tail" is left untouched.
        EXPECT_EQ(in.tellg(), 8);
    }
    // A compressed length of 0 is also read as no data, even though 50 uncompressed bytes are
    // stated.
    std::istringstream zero(Framed(0, 50, "tail"));
    CompressedBuffer read(zero);
    EXPECT_TRUE(read.GetBytes().empty());
    EXPECT_TRUE(zero.good());
    EXPECT_EQ(zero.tellg(), 8);
}

TEST(CompressedBufferTest, DamagedDeflateDataIsRefused) {
    // Repeats "atlas" with each letter moved on by one for every further thousand bytes, which
    // compresses well without being uniform.
    std::string text(5000, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>("atlas"[i % 5] + i / 1000);
    std::string compressed = Compress2(text);
    // Covers the two header bytes, the first byte of deflate data, the middle, the last byte
    // before the four checksum bytes, and the last checksum byte.
    for (size_t position :
         {size_t{0}, size_t{1}, size_t{2}, compressed.size() / 2, compressed.size() - 5, compressed.size() - 1}) {
        SCOPED_TRACE(position);
        std::string damaged = compressed;
        // Flipping bits guarantees a changed byte, whatever value was there.
        damaged[position] = static_cast<char>(damaged[position] ^ 0x55);
        LogCapture log;
        std::istringstream in(Framed(static_cast<int32_t>(damaged.size()), 5000, damaged));
        CompressedBuffer read(in);
        EXPECT_TRUE(read.GetBytes().empty());
        EXPECT_TRUE(in.fail());
        std::string lines = log.Text();
        // Where the damage lies decides how inflating fails: the data may be invalid, it may run
        // out of input or room, or it may end at another length. Any of the three messages counts.
        EXPECT_TRUE(lines.find("invalid or incomplete deflate data \n") != std::string::npos ||
                    lines.find("zlib buffer error! \n") != std::string::npos ||
                    lines.find("CompressedBuffer Inflated length differs") != std::string::npos)
            << lines;
    }
}

TEST(CompressedBufferTest, WrongLengthsAreRefused) {
    std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string compressed = Compress2(text);
    int32_t size = static_cast<int32_t>(compressed.size());
    int32_t length = static_cast<int32_t>(text.size());
    struct Case {
        const char* what;
        std::string record;
    };
    // The first two inflate properly but to 36 bytes where 37 or 35 are stated. The third promises
    // three bytes more than the stream holds. The last leaves out the four checksum bytes, so
    // inflating never reaches its end.
    const Case cases[] = {
        {"inflated length one more", Framed(size, length + 1, compressed)},
        {"inflated length one less", Framed(size, length - 1, compressed)},
        {"compressed bytes cut", Framed(size, length, compressed.substr(0, compressed.size() - 3))},
        {"compressed length too short", Framed(size - 4, length, compressed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        std::istringstream in(c.record);
        CompressedBuffer read(in);
        EXPECT_TRUE(read.GetBytes().empty());
        EXPECT_TRUE(in.fail());
        // One line for each refusal: a failure must not be reported again further up.
        EXPECT_EQ(log.LineCount(), 1);
    }
}

// Named "Hostile" so the sanitizer build runs it with the 64 MiB allocation limit: lengths the
// record cannot back are refused before anything of their size is allocated.
TEST(CompressedBufferTest, HostileLengthsAreRefusedBeforeAllocating) {
    std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string compressed = Compress2(text);
    int32_t size = static_cast<int32_t>(compressed.size());
    int32_t length = static_cast<int32_t>(text.size());
    struct Case {
        const char* what;
        std::string record;
    };
    // Deflate expands at most about 1032 to 1, so 20 data bytes can back no more than 20640 and a
    // claim of 0x7FFFFFFF is impossible. The limit is also tried one byte above 1032 times the
    // compressed size. For a huge compressed length, the bytes left in the stream are what
    // disproves it.
    const Case cases[] = {
        {"compressed length -2", Framed(-2, length, compressed)},
        {"compressed length 0x80000000", Framed(static_cast<int32_t>(0x80000000u), length, compressed)},
        {"uncompressed length -1", Framed(size, -1, compressed)},
        {"uncompressed 0x7FFFFFFF with 20 data bytes", Framed(20, 0x7FFFFFFF, compressed.substr(0, 20))},
        {"uncompressed above 1032 times compressed", Framed(size, 1032 * size + 1, compressed)},
        {"compressed 0x7FFFFFFF with a short stream", Framed(0x7FFFFFFF, length, compressed)},
        {"compressed 0x7FFFFFFF with no bytes", Framed(0x7FFFFFFF, 0x7FFFFFFF, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        std::istringstream in(c.record);
        CompressedBuffer read(in);
        EXPECT_TRUE(read.GetBytes().empty());
        // A refused record reports the same -1 as one without data; the failed stream is what
        // tells the two apart.
        EXPECT_EQ(read.GetCompressedLength(), -1);
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(log.LineCount(), 1);
        EXPECT_TRUE(log.Contains("|CompressedBuffer ")) << log.Text();
    }
}

// Failure must be reported both for a stream that is already bad and for one that fills up midway.
// In the first case nothing may be written.
TEST(CompressedBufferTest, WriteReportsAFailedStream) {
    std::string data(100, 'a');
    CompressedBuffer buffer(data.data(), 100);

    std::ostringstream failed;
    failed.setstate(std::ios::failbit);
    EXPECT_FALSE(buffer.Write(failed));
    EXPECT_TRUE(failed.str().empty());

    // Room for the lengths but not for the bytes.
    std::string room(10, '.');
    MemoryStream small(room.data(), room.data() + room.size());
    std::ostream out(&small);
    EXPECT_FALSE(buffer.Write(out));
}

TEST(CompressedBufferTest, RecordFitsTheStagingBufferOfTheVoxelCache) {
    // The cache stages a record in max(C, L) + 8 bytes through a MemoryStream.
    for (const std::string& text : {std::string(1000, 'v'), testing_support::RandomBytes(1000, 5)}) {
        // The repeated letter makes the text the longer of the two lengths, the random bytes make
        // the compressed data longer, so each side of the maximum decides once.
        CompressedBuffer buffer(text.data(), static_cast<int32_t>(text.size()));
        size_t room = std::max<size_t>(static_cast<size_t>(buffer.GetCompressedLength()), text.size()) + 8;
        std::string staging(room, '\0');
        MemoryStream stage(staging.data(), staging.data() + staging.size());
        // One stream serves both directions. The record is read from the front without a seek, so
        // writing must not move the read position.
        std::iostream stream(&stage);
        ASSERT_TRUE(buffer.Write(stream));
        CompressedBuffer read(stream);
        EXPECT_EQ(read.GetBytes(), ToBytes(text));
    }
}

TEST(CompressedBufferTest, ZlibHelpersGuardTheirArgumentsAndReportResults) {
    unsigned char source[4] = {1, 2, 3, 4};
    unsigned char destination[64];
    // Room in the destination, apart from the source size of 4 passed after it. Null pointers, no
    // source bytes and no room must each be turned down.
    size_t length = sizeof destination;
    EXPECT_FALSE(DeflateBuffer(nullptr, length, 4, destination));
    EXPECT_FALSE(DeflateBuffer(source, length, 4, nullptr));
    EXPECT_FALSE(DeflateBuffer(source, length, 0, destination));
    EXPECT_FALSE(InflateBuffer(nullptr, length, 4, destination));
    length = 0;
    EXPECT_FALSE(InflateBuffer(source, length, 4, destination));

    LogCapture log;
    length = 3; // too small for any zlib stream
    EXPECT_FALSE(DeflateBuffer(source, length, 4, destination));
    EXPECT_TRUE(log.Contains("zlib buffer error! \n"));

    struct Case {
        int code;
        const char* text;
    };
    // The negative codes are zlib's own error results and have a text each; 2 is not among them
    // and shows the general message.
    const Case cases[] = {
        {-6, "zlib version mismatch! \n"},
        {-5, "zlib buffer error! \n"},
        {-4, "out of memory \n"},
        {-3, "invalid or incomplete deflate data \n"},
        {-2, "invalid compression level \n"},
        {-1, "error reading stdin \n"},
        {2, "Zlib error!\n"},
    };
    for (const Case& c : cases) {
        // A new capture for each code, so that the line count covers this report alone.
        LogCapture one;
        ReportZlibError(c.code);
        EXPECT_TRUE(one.Contains(c.text)) << c.code << ": " << one.Text();
        EXPECT_EQ(one.LineCount(), 1);
    }
}

// A record of many megabytes read from a stream that shows it is all there gets its room made on
// a helper thread while it is read and its first bytes inflate into a staging buffer: every
// outcome (bytes, refusal, log lines) is the one of the plain path a stream without seeking takes.
TEST(CompressedBufferTest, LargeRecordsReadAsThePlainPathDoes) {
    // The three bytes beyond 24 MiB keep the length off any round boundary.
    std::string data((size_t{24} << 20) + 3, '\0');
    // A small generator whose state wraps at 32 bits. Every seventh byte is its top byte and the
    // rest repeat "voxels", so about 3.6 million bytes are hard to predict and the compressed data
    // stays megabytes long.
    uint32_t state = 1;
    for (size_t i = 0; i < data.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        data[i] = static_cast<char>(i % 7 == 0 ? state >> 24 : "voxels"[i % 6]);
    }
    uLongf length = compressBound(data.size());
    std::string compressed(length, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(compressed.data()), &length,
                        reinterpret_cast<const Bytef*>(data.data()), data.size(), 1),
              Z_OK);
    compressed.resize(length);
    const auto size = static_cast<int32_t>(data.size());
    // Works on a copy, so each damaged record differs from the good one in a single byte.
    const auto damaged = [&](size_t at) {
        std::string bytes = compressed;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
        return Framed(static_cast<int32_t>(bytes.size()), size, bytes);
    };
    // Framed below with its own shorter length: the stream does hold every byte the record states,
    // but the deflate data stops halfway.
    const std::string cut = compressed.substr(0, compressed.size() / 2);
    const struct {
        const char* name;
        std::string record;
    } cases[] = {
        {"whole", Framed(static_cast<int32_t>(compressed.size()), size, compressed)},
        {"damaged early", damaged(compressed.size() / 50)},
        {"damaged late", damaged(compressed.size() - 100)},
        {"longer than stated", Framed(static_cast<int32_t>(compressed.size()), size - 1000, compressed)},
        {"shorter than stated", Framed(static_cast<int32_t>(compressed.size()), size + 1000, compressed)},
        {"stream cut", Framed(static_cast<int32_t>(cut.size()), size, cut)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Outcome {
            bool read = false, failed = false;
            std::string bytes, log;
        };
        const auto readWith = [&](std::istream& in, bool slowRoom) {
            Outcome outcome;
            LogCapture log;
            std::string room;
            // The reader asks for room through the callback once it knows the size, and writes to
            // the pointer it gets. The string is declared outside the callback because it must
            // last until reading ends.
            outcome.read = CompressedBuffer::ReadRecord(in, [&](size_t bytes) {
                // A slow room, so that inflating starts before it is there.
                if (slowRoom)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                room.resize(bytes);
                return reinterpret_cast<unsigned char*>(room.data());
            });
            outcome.failed = in.fail();
            // The room counts only after a successful read; what a refused record left in it is
            // not compared.
            outcome.bytes = outcome.read ? room : std::string();
            // The lines without their time stamps ("YYYY-MM-DD HH:MM:SS  ").
            std::istringstream lines(log.Text());
            // The stamp takes 19 characters and two spaces follow, hence 21. The minimum keeps
            // substr from throwing on a shorter line.
            for (std::string line; std::getline(lines, line);)
                outcome.log += line.substr(std::min(line.size(), size_t{21})) + "\n";
            return outcome;
        };
        // This stream can tell how much it holds, which opens the parallel path. The same record
        // then goes through a MemoryStream to take the plain one.
        std::istringstream seekable(c.record);
        const Outcome parallel = readWith(seekable, true);
        MemoryStream buffer(c.record.data(), c.record.data() + c.record.size());
        std::istream plainStream(&buffer);
        const Outcome plain = readWith(plainStream, false);
        EXPECT_EQ(parallel.read, plain.read);
        EXPECT_EQ(parallel.failed, plain.failed);
        // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both strings of 24
        // MiB on a mismatch.
        EXPECT_TRUE(parallel.bytes == plain.bytes);
        EXPECT_EQ(parallel.log, plain.log);
        // Equality alone would also hold if both paths were wrong in the same way, so the expected
        // result is fixed here: success for the whole record, refusal with a log line for the
        // others.
        if (std::string(c.name) == "whole") {
            EXPECT_TRUE(parallel.read);
            EXPECT_TRUE(parallel.bytes == data);
        } else {
            EXPECT_FALSE(parallel.read);
            EXPECT_FALSE(parallel.log.empty());
        }
    }
}
