/*
 * Checks the XOR keystream that scrambles tables, and the reading of string records through it.
 * Restart or Reset begins the keystream and skips the ten-byte header; Apply and ReadString then
 * continue it, so calls must follow the order of the bytes in the table. Each thread has a
 * keystream of its own, whereas GetState reports the last state reached by whichever thread or
 * explicit state came last. The helpers build plain records with freely chosen fields and scramble
 * them behind the header, so that broken records can be tested too.
 */
#include "foundation/Encryptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <latch>
#include <sstream>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "foundation/DataKeys.h"
#include "foundation/File.h"

namespace {

std::string Hex(const unsigned char* bytes, size_t count) {
    std::string text;
    // Room for a space, two digits and the closing zero; the first byte is written without the
    // space.
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
    return text;
}

// Lowest byte first, through an unsigned value so that negative numbers keep their bit pattern: -4
// becomes FC FF FF FF.
std::string Int32Bytes(int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
}

// A stored string record (size, length, bytes) with any field values.
std::string Record(int32_t storedSize, int32_t length, const std::string& bytes) {
    // The fields are not derived from the bytes, so a caller can make them contradict each other.
    return Int32Bytes(storedSize) + Int32Bytes(length) + bytes;
}

// The record scrambled as one run of the keystream from a restart, behind the header.
std::string ScrambledTable(const std::string& plain) {
    std::string scrambled = plain;
    // Scrambles with a state of its own, so building a table does not rely on an earlier Restart.
    // The header comes from the settings in force at the time of the call.
    EncryptorState state = EncryptorState::Initial();
    Encryptor::Apply(state, scrambled.data(), scrambled.size());
    return GetDataKey(DataKeyNames::ScramblerHeader) + scrambled;
}

class EncryptorTest : public ::testing::Test {
  protected:
    // The seed is a setting shared by the tests; without this, a seed set in one test would still
    // be in force in the next.
    void TearDown() override { SetDataKeys({}); }
};

} // namespace

TEST_F(EncryptorTest, KeystreamOfKnownSeeds) {
    struct Case {
        const char* seed;
        const char* bytes;
    };
    // For seed 0 the first step gives 0 * 16807 + 5 = 5, hence 05. The second gives 5 * 16807 + 5
    // = 84040, which shifted right by one is 42020, with the low byte 24.
    const Case cases[] = {
        {"1", "AC 9C CD F1 1E CA C4 F0"},
        {"123456789", "B8 86 A0 85 64 1F 90 FA"},
        {"0", "05 24 BF 10 3A D6 6D 10"},
        // The generator turns -2147483648 into 0, so this seed runs as seed 0 does.
        {"-2147483648", "05 24 BF 10 3A D6 6D 10"},
    };
    for (const Case& c : cases) {
        SetDataKeys({{DataKeyNames::ScramblerSeed, c.seed}});
        // Has to follow the change of the seed, since the keystream takes its start from the
        // setting here.
        Encryptor::Restart();
        // XOR with zero bytes leaves the keystream itself in the buffer.
        unsigned char bytes[8] = {};
        Encryptor::Apply(bytes, sizeof bytes);
        EXPECT_EQ(Hex(bytes, sizeof bytes), c.bytes) << "seed " << c.seed;
    }
}

TEST_F(EncryptorTest, ApplyIsItsOwnInverseAndContinuesAcrossCalls) {
    const std::string original = "abcdef";
    std::string bytes = original;
    Encryptor::Restart();
    Encryptor::Apply(bytes.data(), bytes.size());
    EXPECT_NE(bytes, original);
    std::string scrambled = bytes;
    // Unscrambling needs the same keystream from its start; without this restart, Apply would go
    // on with the bytes that follow the first six.
    Encryptor::Restart();
    Encryptor::Apply(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, original);

    std::string pieces = original;
    Encryptor::Restart();
    // Split after two bytes, in the middle of the cycle of three shifts, so the second call
    // matches only if the step carries over along with the generator.
    Encryptor::Apply(pieces.data(), 2);
    Encryptor::Apply(pieces.data() + 2, 4);
    Encryptor::Apply(pieces.data(), 0); // nothing, the keystream does not move
    EXPECT_EQ(pieces, scrambled);
}

TEST_F(EncryptorTest, RestartSkipsExactlyTheHeader) {
    std::string payload = "\x01\x02\x03\x04";
    // Not the configured header: Restart skips ten bytes by count and does not compare them.
    std::istringstream stream("ANY10CHARS" + payload);
    Encryptor::Restart(stream);
    EXPECT_EQ(stream.tellg(), 10);
    std::string read(4, '\0');
    stream.read(read.data(), 4);
    EXPECT_EQ(read, payload);
}

TEST_F(EncryptorTest, ResetAndDecryptOnALoadedFileEqualsStreamReading) {
    testing_support::TempFolder folder;
    std::string plain = testing_support::RandomBytes(1000, 3);
    std::string table = ScrambledTable(plain);
    testing_support::WriteFileBytes(folder / "L.tss", table);

    File file;
    ASSERT_EQ(file.Load(folder / "L.tss"), FileSuccess);
    Encryptor::Reset(file);
    EXPECT_EQ(file.GetPosition(), Encryptor::HeaderSize);
    // Unscrambles from the position that Reset set up to the end, leaving the header as it was.
    file.Decrypt();
    std::string fromFile(file.Bytes().begin() + 10, file.Bytes().end());
    EXPECT_EQ(fromFile, plain);
    EXPECT_EQ(std::string(file.Bytes().begin(), file.Bytes().begin() + 10), GetDataKey(DataKeyNames::ScramblerHeader));

    std::istringstream stream(table);
    Encryptor::Restart(stream);
    std::string fromStream(plain.size(), '\0');
    // Reading from the stream yields bytes that are still scrambled; the caller has to pass them
    // through Apply, which Decrypt did for the loaded file.
    stream.read(fromStream.data(), static_cast<std::streamsize>(fromStream.size()));
    Encryptor::Apply(fromStream.data(), fromStream.size());
    EXPECT_EQ(fromStream, plain);
}

TEST_F(EncryptorTest, ReadStringUnscramblesARecord) {
    // Two records of 12 and 9 bytes in one run of the keystream, so the second is readable only if
    // the first moved the keystream by exactly 12 bytes. The count of 4 for "abc" takes in the
    // literal's closing zero.
    std::istringstream stream(ScrambledTable(Record(4, 3, std::string("abc", 4)) + Record(1, 0, std::string(1, '\0'))));
    Encryptor::Restart(stream);
    std::string text = "old";
    ASSERT_TRUE(Encryptor::ReadString(stream, text));
    EXPECT_EQ(text, "abc");
    ASSERT_TRUE(Encryptor::ReadString(stream, text));
    EXPECT_EQ(text, "");
    // Still good after the last record: the read stopped at its final byte and did not try to go
    // past it.
    EXPECT_TRUE(stream.good());
}

TEST_F(EncryptorTest, ReadStringRefusesInvalidRecordsWithoutReadingBeyondThem) {
    struct Case {
        const char* what;
        std::string record;
        std::streamoff consumed; // bytes read behind the header
    };
    // Both fields are read before the stored size is judged, so a bad size costs 8 bytes. With a
    // valid size of 4 the text is read as well, 8 + 4 = 12 bytes, and then the length is refused.
    // It may be 3 at most here, as the closing zero needs a place.
    const std::vector<Case> cases = {
        {"stored size above 1 MiB", Record(1048577, 3, "abc"), 8},
        {"stored size 0x7FFFFFFF", Record(0x7FFFFFFF, 3, "abc"), 8},
        {"stored size 0", Record(0, 0, "abc"), 8},
        {"negative stored size", Record(-4, 3, "abc"), 8},
        {"negative length", Record(4, -1, std::string("abc", 4)), 12},
        {"length equal to the stored size", Record(4, 4, std::string("abc", 4)), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tail gives the stream more data than the record, so the position below shows where
        // reading stopped.
        std::istringstream stream(ScrambledTable(c.record + "TAIL-OF-FILE"));
        Encryptor::Restart(stream);
        std::string text = "unchanged";
        EXPECT_FALSE(Encryptor::ReadString(stream, text));
        EXPECT_EQ(text, "unchanged");
        EXPECT_TRUE(stream.fail());
        // tellg() returns -1 on a failed stream, so the failure has to be cleared before the
        // position is read.
        stream.clear();
        EXPECT_EQ(stream.tellg(), 10 + c.consumed);
    }
}

TEST_F(EncryptorTest, ReadStringOfACutRecordOrAFailedStream) {
    std::string table = ScrambledTable(Record(11, 10, std::string("0123456789", 11)));
    // Lacks just the closing zero of the record; all ten characters of the text are there, and it
    // is refused nonetheless.
    std::istringstream cut(table.substr(0, table.size() - 1));
    Encryptor::Restart(cut);
    std::string text = "unchanged";
    EXPECT_FALSE(Encryptor::ReadString(cut, text));
    EXPECT_EQ(text, "unchanged");

    // A failed stream: nothing read, the keystream does not move.
    std::istringstream failed(table);
    Encryptor::Restart(failed);
    failed.setstate(std::ios::failbit);
    // A copy taken before the call, to compare both parts of the state with afterwards.
    EncryptorState before = Encryptor::ThreadState();
    EXPECT_FALSE(Encryptor::ReadString(failed, text));
    EXPECT_EQ(Encryptor::ThreadState().generator, before.generator);
    EXPECT_EQ(Encryptor::ThreadState().step, before.step);
    failed.clear();
    EXPECT_EQ(failed.tellg(), 10);
}

TEST_F(EncryptorTest, ThreadsKeepTheirOwnKeystreams) {
    // Two loader threads unscramble two tables at once, each from its restart to its end.
    std::vector<std::string> plains = {testing_support::RandomBytes(65536, 11),
                                       testing_support::RandomBytes(65536, 12)};
    std::vector<std::string> tables = {ScrambledTable(plains[0]), ScrambledTable(plains[1])};
    // One counter per thread, so no lock is needed; they are read after both joins.
    std::vector<int> mismatches(2, 0);
    std::latch start(2);
    auto loader = [&](int which) {
        // Holds each thread until the other has arrived, so that their rounds overlap.
        start.arrive_and_wait();
        for (int round = 0; round < 200; ++round) {
            std::istringstream stream(tables[which]);
            Encryptor::Restart(stream);
            std::string bytes(plains[which].size(), '\0');
            stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Several calls, so that the other thread's calls fall between them.
            for (size_t at = 0; at < bytes.size(); at += 4096)
                Encryptor::Apply(bytes.data() + at, std::min<size_t>(4096, bytes.size() - at));
            // With a shared keystream, the 16 calls per round would mix with the other thread's
            // and the bytes would come out wrong.
            if (bytes != plains[which])
                ++mismatches[which];
        }
    };
    std::thread first(loader, 0);
    std::thread second(loader, 1);
    first.join();
    second.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

TEST_F(EncryptorTest, GetStateIsTheLastStateAWorkerReached) {
    int32_t workerState = 0;
    std::thread worker([&] {
        Encryptor::Restart();
        std::string bytes(777, 'x');
        Encryptor::Apply(bytes.data(), bytes.size());
        workerState = Encryptor::ThreadState().generator;
    });
    // The join must come first: it makes the worker's write to workerState visible here and
    // ensures that its last state has been reached.
    worker.join();
    EXPECT_EQ(Encryptor::GetState(), workerState);

    // An explicit state is a keystream of its own too.
    EncryptorState own = EncryptorState::Initial();
    unsigned char byte = 0;
    Encryptor::Apply(own, &byte, 1);
    // GetState follows an explicit state as well. One byte uses shift 0 and leaves the step at 1.
    EXPECT_EQ(Encryptor::GetState(), own.generator);
    EXPECT_EQ(own.step, 1);
}
