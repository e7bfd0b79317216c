/*
 * Checks File, a growable byte buffer with one position shared by reading and writing, against
 * exact bytes, positions and error codes. Most tests fill a buffer through Holding, call one
 * operation, and compare what it returned with what it left behind. A refused Get or Put must
 * leave the position and the data alone, whereas GetString may already have passed its two length
 * fields when it refuses. Where log text matters, a LogCapture is created before the failing call.
 */
#include "foundation/File.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <regex>
#include <unistd.h>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "foundation/Encryptor.h"

namespace {

using testing_support::LogCapture;
using testing_support::TempFolder;

// Put leaves the position behind the last byte, so it is set back to 0 for the tests to read from
// the start. EXPECT is used because ASSERT cannot appear in a function that returns a value.
File Holding(const std::string& bytes) {
    File file;
    EXPECT_EQ(file.Put(bytes.size(), bytes.data()), FileSuccess);
    file.SetPosition(0);
    return file;
}

// Writes the least significant byte first: -2 is 0xFFFFFFFE and becomes FE FF FF FF. The cast to
// unsigned makes the shift work on the plain bit pattern of a negative value.
std::string Int32Bytes(int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
}

// Stored size, length, then the bytes. Nothing is checked for agreement, so tests can build
// contradictory records.
std::string Record(int32_t storedSize, int32_t length, const std::string& bytes) {
    return Int32Bytes(storedSize) + Int32Bytes(length) + bytes;
}

// A line ending in "* <line number>|<operation> <error>".
bool HasFailureLine(const LogCapture& log, const std::string& operation, const std::string& error) {
    std::string text = log.Text();
    // The newline is part of the tail, so the error name must end its line.
    std::string tail = "|" + operation + " " + error + "\n";
    for (size_t at = text.find(tail); at != std::string::npos; at = text.find(tail, at + 1)) {
        // Walks back from the "|" over the line number. For "* 42|File::Get BufferNoData" it stops
        // at the "4", and the two characters before it must be "* ".
        size_t digits = at;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])))
            --digits;
        // The first test demands at least one digit; the second keeps digits - 2 from wrapping
        // below zero.
        if (digits < at && digits >= 2 && text.compare(digits - 2, 2, "* ") == 0)
            return true;
    }
    return false;
}

std::string Contents(const File& file) {
    return std::string(file.Bytes().begin(), file.Bytes().end());
}

} // namespace

TEST(FileTest, GetReadsLittleEndianValuesAndStopsAtTheEnd) {
    // Six bytes: one whole integer and two more. The second 4-byte read is refused without a
    // partial copy, and the two bytes are still there for the last read, giving 0x0807.
    File file = Holding(Int32Bytes(-2) + "\x07\x08");
    int32_t value = 0;
    ASSERT_EQ(file.Get(4, &value), FileSuccess);
    EXPECT_EQ(value, -2);
    EXPECT_EQ(file.GetPosition(), 4u);

    LogCapture log;
    unsigned char destination[4] = {1, 2, 3, 4};
    EXPECT_EQ(file.Get(4, destination), BufferEndOfBuffer);
    EXPECT_EQ(file.GetPosition(), 4u);
    EXPECT_EQ(destination[0], 1);
    EXPECT_EQ(destination[3], 4);
    EXPECT_TRUE(HasFailureLine(log, "File::Get", "BufferEndOfBuffer"));
    EXPECT_EQ(log.LineCount(), 1);

    unsigned short last = 0;
    EXPECT_EQ(file.Get(2, &last), FileSuccess);
    EXPECT_EQ(last, 0x0807);
}

TEST(FileTest, GetFromAnEmptyBufferIsNoData) {
    File file;
    LogCapture log;
    int32_t value = 5;
    // An empty buffer has an error of its own, distinct from running past the end of one that
    // holds data.
    EXPECT_EQ(file.Get(4, &value), BufferNoData);
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(HasFailureLine(log, "File::Get", "BufferNoData"));
}

TEST(FileTest, GetCountsThatWouldWrapAreRefused) {
    File file = Holding("abcdef");
    file.SetPosition(4);
    char destination[8] = {};
    // In 32 bits 4 + 0xFFFFFFFF wraps to 3, which is below the size of 6 and would pass a careless
    // end check. The size_t value below wraps to 3 in the same way in 64 bits.
    EXPECT_EQ(file.Get(0xFFFFFFFFu, destination), BufferEndOfBuffer);
    EXPECT_EQ(file.Get(static_cast<size_t>(-1), destination), BufferEndOfBuffer);
    EXPECT_EQ(file.GetPosition(), 4u);
}

TEST(FileTest, PutGrowsTheBufferAndAdvances) {
    File file = Holding("abcd");
    file.SetPosition(2);
    // Writing starts at 2 and overwrites "cd" before growing: 2 + 4 gives a size of 6.
    ASSERT_EQ(file.Put(4, "WXYZ"), FileSuccess);
    EXPECT_EQ(file.GetSize(), 6u);
    EXPECT_EQ(file.GetPosition(), 6u);
    EXPECT_EQ(Contents(file), "abWXYZ");

    // Behind the end: the gap is zero bytes.
    file.SetPosition(8);
    ASSERT_EQ(file.Put(1, "!"), FileSuccess);
    // The explicit length of 9 is needed because the expected text holds zero bytes, at offsets 6
    // and 7.
    EXPECT_EQ(Contents(file), std::string("abWXYZ\0\0!", 9));
}

TEST(FileTest, PutBeyondTheLargestBufferAllocatesAndReadsNothing) {
    File file = Holding("abcd");
    LogCapture log;
    char source = 'x'; // one byte: reading more would be caught by ASan
    EXPECT_EQ(file.Put(size_t{1} << 31, &source), BufferOutOfMemory);
    EXPECT_EQ(file.GetSize(), 4u);
    EXPECT_TRUE(HasFailureLine(log, "File::Put", "BufferOutOfMemory"));

    // A position near 2^32 must not wrap the end around to a small size.
    file.SetPosition(0xFFFFFFFFu);
    // In 32 bits 0xFFFFFFFF + 4 would be 3, which fits in the four bytes held. The refusal keeps
    // both size and position.
    EXPECT_EQ(file.Put(4, "WXYZ"), BufferOutOfMemory);
    EXPECT_EQ(file.GetSize(), 4u);
    EXPECT_EQ(file.GetPosition(), 0xFFFFFFFFu);
}

TEST(FileTest, GetStringReadsTheStreamStringLayout) {
    // std::string("abc", 4) takes in the literal's final zero. The first record is 8 + 4 = 12
    // bytes and the second 8 + 1, so the third read begins at the end.
    File file = Holding(Record(4, 3, std::string("abc", 4)) + Record(1, 0, std::string(1, '\0')));
    std::string text;
    ASSERT_EQ(file.GetString(text), FileSuccess);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(file.GetPosition(), 12u);
    ASSERT_EQ(file.GetString(text), FileSuccess);
    EXPECT_EQ(text, "");
    EXPECT_EQ(file.GetString(text), BufferEndOfBuffer);
}

TEST(FileTest, GetStringRefusesInvalidRecordsAndKeepsTheText) {
    struct Case {
        const char* what;
        std::string bytes;
        FileError result;
        uint32_t position;
    };
    // A record refused for its values or its missing bytes leaves the position at 8, behind both
    // fields. If the fields themselves are incomplete, as with 6 of 8 bytes, it stays at 0. A
    // length equal to the stored size leaves no room for the zero byte.
    const std::vector<Case> cases = {
        {"stored size above 1 MiB", Record(1048577, 3, "abc"), BufferCopyFailed, 8},
        {"stored size 0", Record(0, 0, "abc"), BufferCopyFailed, 8},
        {"negative stored size", Record(-1, 0, "abc"), BufferCopyFailed, 8},
        {"length equal to the stored size", Record(3, 3, "abc"), BufferCopyFailed, 8},
        {"negative length", Record(4, -1, "abcd"), BufferCopyFailed, 8},
        {"stored bytes past the end", Record(10, 3, "abc"), BufferEndOfBuffer, 8},
        {"fields cut", Int32Bytes(4) + "ab", BufferEndOfBuffer, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        File file = Holding(c.bytes);
        std::string text = "unchanged";
        EXPECT_EQ(file.GetString(text), c.result);
        EXPECT_EQ(text, "unchanged");
        EXPECT_EQ(file.GetPosition(), c.position);
    }
}

TEST(FileTest, LoadReadsAWholeFileOrReportsNoData) {
    TempFolder folder;
    testing_support::WriteFileBytes(folder / "table.bin", "0123456789");
    testing_support::WriteFileBytes(folder / "empty.bin", "");
    // Starts with other content to show that Load replaces the buffer instead of adding to it.
    File file = Holding("previous");
    ASSERT_EQ(file.Load(folder / "table.bin"), FileSuccess);
    EXPECT_EQ(Contents(file), "0123456789");
    EXPECT_EQ(file.GetPosition(), 0u);

    for (const char* name : {"empty.bin", "missing.bin"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_EQ(file.Load(folder / name), BufferNoData);
        // A failed load empties the buffer too: the ten bytes of table.bin are gone after the
        // first pass.
        EXPECT_EQ(file.GetSize(), 0u);
        // The bare name, not a "* N|operation" failure line.
        EXPECT_TRUE(std::regex_match(log.Text(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d +BufferNoData\n)")))
            << log.Text();
    }
}

TEST(FileTest, LoadResolvesStoredWindowsPaths) {
    TempFolder folder;
    testing_support::ScopedWorkingDirectory enter(folder.Path());
    testing_support::WriteFileBytes(folder / "Oculent/Tess/L.tss", "table");
    File file;
    // The backslashes must be treated as folder separators, with the path taken from the working
    // directory.
    ASSERT_EQ(file.Load("Oculent\\Tess\\L.tss"), FileSuccess);
    EXPECT_EQ(Contents(file), "table");
}

TEST(FileTest, SaveWritesTheWholeBufferWhateverThePosition) {
    TempFolder folder;
    testing_support::WriteFileBytes(folder / "out.bin", "a much longer old content");
    File file = Holding("new bytes");
    // A save that began at the position would write only "bytes". The old file is longer than the
    // new content, so any leftover would show as well.
    file.SetPosition(4);
    EXPECT_EQ(file.Save(folder / "out.bin"), FileSuccess);
    EXPECT_EQ(testing_support::ReadFileBytes(folder / "out.bin"), "new bytes");
    EXPECT_EQ(file.Save(folder / "missing/out.bin"), BufferFileOpenFailed);
    EXPECT_FALSE(testing_support::PathExists(folder / "missing"));
}

TEST(FileTest, SaveReportsAWriteThatFails) {
    // The file opens, but every write to it fails as on a full disk.
    TempFolder folder;
    const std::string full = folder / "full.bin";
    // Nine bytes can sit in a stream's buffer, so the failure may appear only at a flush or close,
    // and Save has to report it even then.
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    File file = Holding("new bytes");
    EXPECT_EQ(file.Save(full), BufferFileOpenFailed);
}

TEST(FileTest, DecryptAtTheEndChangesNothing) {
    File file = Holding("abc");
    // Position 3 equals the size, so there is not a single byte left to work on.
    file.SetPosition(3);
    LogCapture log;
    file.Decrypt();
    EXPECT_EQ(Contents(file), "abc");
    EXPECT_TRUE(log.Contains("Decrypt: Position beyond stream\n"));
}

TEST(FileTest, DecryptUnscramblesFromThePositionOn) {
    File file = Holding("headerDATA");
    file.SetPosition(6);
    EncryptorState state = EncryptorState::Initial();
    file.Decrypt(state);
    std::string expected = "DATA";
    // Applying the Encryptor to "DATA" alone from the same initial state gives the expected bytes.
    // The states match afterwards only if the six header bytes did not advance the generator.
    EncryptorState again = EncryptorState::Initial();
    Encryptor::Apply(again, expected.data(), expected.size());
    EXPECT_EQ(Contents(file), "header" + expected);
    EXPECT_EQ(state.generator, again.generator);
}

TEST(FileTest, ClearEmptiesAndRewinds) {
    File file = Holding("abc");
    file.SetPosition(2);
    file.Clear();
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(file.GetPosition(), 0u);
    // Had the old position of 2 survived, this Put would leave two zero bytes in front of "xy".
    ASSERT_EQ(file.Put(2, "xy"), FileSuccess);
    EXPECT_EQ(Contents(file), "xy");
}
