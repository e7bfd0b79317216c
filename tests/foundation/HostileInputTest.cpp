// Damaged and hostile records for every reader of the system's record files: each valid record
// truncated at every length, garbled by random byte flips, and given extreme length fields.
// A reader either refuses or stays within the record; none crashes, none allocates above
// 64 MiB (the ASan build runs these tests with max_allocation_size_mb=64).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

#include "EncryptedFiles.h"
#include "TestSupport.h"
#include "foundation/CompressedBuffer.h"
#include "foundation/DecryptingFileStream.h"
#include "foundation/Encryptor.h"
#include "foundation/File.h"
#include "foundation/StringHelpers.h"

namespace {

// Values around the edges of a length check: negative ones, zero, one above 1 MiB, and the largest
// and smallest 32-bit integers.
const int32_t HostileLengths[] = {-2, -1, 0, 1048577, 0x7FFFFFFF, static_cast<int32_t>(0x80000000u)};

std::string Int32Bytes(int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
}

// The inverse of Int32Bytes. Going through unsigned char stops bytes from 0x80 up from being
// sign-extended over the higher ones. The caller must make sure that four bytes exist at the
// offset.
int32_t Int32At(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return static_cast<int32_t>(value);
}

// The text in what is more than a label: tests recognise truncations by its leading "cut", so that
// wording must stay in step with them.
struct Variant {
    std::string what;
    std::string bytes;
    bool damaged; // differs from the valid record in a way a reader must not accept whole
};

// Every truncation, flips of one to three random bytes, and each length field set to each
// hostile value.
std::vector<Variant> Variants(const std::string& record, const std::vector<size_t>& lengthFields, uint32_t seed,
                              int flipCount = 300) {
    std::vector<Variant> variants;
    // Stops one short of the full size, so the intact record is never marked as damaged here.
    for (size_t length = 0; length < record.size(); ++length)
        variants.push_back({"cut at " + std::to_string(length), record.substr(0, length), true});
    // A fixed seed yields the same flips in each run, so a failing "flips N" can be reproduced.
    std::mt19937 random(seed);
    for (int i = 0; i < flipCount; ++i) {
        std::string bytes = record;
        int flips = 1 + static_cast<int>(random() % 3);
        for (int f = 0; f < flips; ++f) {
            size_t at = random() % bytes.size();
            // The mask is between 1 and 255, never 0, so one flip always changes its byte. Two
            // flips can still hit the same byte and cancel out, which is why damaged is found by
            // comparing with the record.
            bytes[at] = static_cast<char>(bytes[at] ^ (1 + random() % 255));
        }
        variants.push_back({"flips " + std::to_string(i), bytes, bytes != record});
    }
    for (size_t field : lengthFields) {
        for (int32_t value : HostileLengths) {
            std::string bytes = record;
            // Overwrites four bytes in place: the record keeps its size and only the claim in the
            // field changes.
            bytes.replace(field, 4, Int32Bytes(value));
            variants.push_back(
                {"field at " + std::to_string(field) + " = " + std::to_string(value), bytes, bytes != record});
        }
    }
    return variants;
}

// The stored size counts the closing zero byte, the length does not: "abc" gives 4, 3, then "abc"
// and a zero.
std::string StoredString(const std::string& text) {
    return Int32Bytes(static_cast<int32_t>(text.size()) + 1) + Int32Bytes(static_cast<int32_t>(text.size())) + text +
           '\0';
}

// Takes its own copy, because Apply changes the bytes in place.
std::string Scrambled(std::string bytes) {
    EncryptorState state = EncryptorState::Initial();
    Encryptor::Apply(state, bytes.data(), bytes.size());
    return bytes;
}

} // namespace

TEST(HostileInputTest, CompressedBufferRecords) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "slice " + std::to_string(i) + "; ";
    std::vector<std::string> records;
    // One repetitive text and one block of random bytes, so that both well and badly compressible
    // data are covered. The text is only 3190 bytes long, so substr returns all of it.
    for (const std::string& data : {text.substr(0, 4000), testing_support::RandomBytes(1500, 21)}) {
        CompressedBuffer buffer(data.data(), static_cast<int32_t>(data.size()));
        std::ostringstream out;
        ASSERT_TRUE(buffer.Write(out));
        // Variants makes one copy per possible cut, so the work grows with the square of the
        // record size; this bound keeps it small.
        ASSERT_LE(out.str().size(), 4096u);
        records.push_back(out.str());
    }
    for (const std::string& record : records) {
        for (const Variant& variant : Variants(record, {0, 4}, 31)) {
            SCOPED_TRACE(variant.what);
            std::istringstream in(variant.bytes);
            CompressedBuffer read(in);
            // A constructor cannot return a result, so a refusal shows as the stream's fail state.
            bool accepted = !in.fail();
            if (accepted) {
                int32_t compressed = Int32At(variant.bytes, 0);
                int32_t uncompressed = Int32At(variant.bytes, 4);
                // Compressed sizes of -1 and 0 are accepted as an empty buffer, whatever the
                // uncompressed size says.
                if (compressed == -1 || compressed == 0) {
                    EXPECT_TRUE(read.GetBytes().empty());
                } else {
                    EXPECT_EQ(read.GetBytes().size(), static_cast<size_t>(uncompressed));
                    // Eight bytes of fields plus the data must fit in the record. The sum is made
                    // in 64 bits because 8 + 0x7FFFFFFF overflows an int32_t.
                    EXPECT_LE(8 + static_cast<int64_t>(compressed), static_cast<int64_t>(variant.bytes.size()));
                }
            } else {
                EXPECT_TRUE(read.GetBytes().empty());
            }
            // From eight bytes on both fields are whole and only the data is short, so the reader
            // must not hand out any bytes.
            if (variant.what.rfind("cut", 0) == 0 && variant.bytes.size() >= 8) {
                EXPECT_FALSE(accepted && !read.GetBytes().empty());
            }
        }
    }
}

TEST(HostileInputTest, FileGetString) {
    std::string record = StoredString(testing_support::RandomBytes(3000, 41));
    for (const Variant& variant : Variants(record, {0, 4}, 42)) {
        SCOPED_TRACE(variant.what);
        File file;
        // The cut at 0 has nothing to put, so this variant tests a buffer that was never filled.
        if (!variant.bytes.empty()) {
            ASSERT_EQ(file.Put(variant.bytes.size(), variant.bytes.data()), FileSuccess);
        }
        file.SetPosition(0);
        std::string text = "unchanged";
        FileError result = file.GetString(text);
        EXPECT_LE(file.GetPosition(), file.GetSize());
        // A flip can leave a record that is still valid, so success is allowed, provided that the
        // result agrees with the fields as they now stand.
        if (result == FileSuccess) {
            int32_t storedSize = Int32At(variant.bytes, 0);
            int32_t length = Int32At(variant.bytes, 4);
            EXPECT_EQ(text.size(), static_cast<size_t>(length));
            EXPECT_LT(length, storedSize);
            // The position moves by the stored size, not the length: an intact record has 3001
            // stored bytes and ends at 3009, even if a smaller length was read.
            EXPECT_EQ(file.GetPosition(), 8u + static_cast<uint32_t>(storedSize));
        } else {
            EXPECT_EQ(text, "unchanged");
        }
        if (variant.what.rfind("cut", 0) == 0) {
            EXPECT_NE(result, FileSuccess);
        }
    }
}

TEST(HostileInputTest, EncryptorReadString) {
    std::string plain = StoredString(testing_support::RandomBytes(3000, 51));
    // Cuts and flips are made on the scrambled bytes, where a field cannot be set to a chosen
    // plain value, so no field offsets are passed.
    std::vector<Variant> variants = Variants(Scrambled(plain), {}, 52);
    // Length fields are set in the plain record, so the reader sees exactly these values.
    for (size_t field : {size_t{0}, size_t{4}}) {
        for (int32_t value : HostileLengths) {
            std::string bytes = plain;
            bytes.replace(field, 4, Int32Bytes(value));
            variants.push_back(
                {"field at " + std::to_string(field) + " = " + std::to_string(value), Scrambled(bytes), true});
        }
    }
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.what);
        std::istringstream in(variant.bytes);
        // Reading advances the state, so each variant needs a new one to match the state Scrambled
        // began with.
        EncryptorState state = EncryptorState::Initial();
        std::string text = "unchanged";
        bool accepted = Encryptor::ReadString(in, text, state);
        // tellg gives -1 while the stream is in a failed state. The position is therefore asked
        // for again after clear, so that refused records are checked for overreading too.
        std::streamoff consumed = in.tellg();
        in.clear();
        if (consumed < 0)
            consumed = in.tellg();
        EXPECT_LE(consumed, static_cast<std::streamoff>(variant.bytes.size()));
        if (accepted) {
            // The limit includes the closing zero byte, so the text itself must stay below it.
            EXPECT_LT(text.size(), static_cast<size_t>(MaxStoredStringSize));
        } else {
            EXPECT_EQ(text, "unchanged");
        }
        if (variant.what.rfind("cut", 0) == 0) {
            EXPECT_FALSE(accepted);
        }
    }
}

TEST(HostileInputTest, ReadStringFromStream) {
    // The random text may hold zero bytes, and this reader ends its text at the first one. The
    // checks below therefore give only an upper bound, unlike the exact length expected from
    // File::GetString.
    std::string record = StoredString(testing_support::RandomBytes(3000, 61));
    for (const Variant& variant : Variants(record, {0, 4}, 62)) {
        SCOPED_TRACE(variant.what);
        std::istringstream in(variant.bytes);
        std::string text = "unchanged";
        bool accepted = ReadStringFromStream(in, text);
        if (accepted) {
            // The text ends at its zero byte, inside the stored bytes.
            int32_t storedSize = Int32At(variant.bytes, 0);
            EXPECT_LT(text.size(), static_cast<size_t>(storedSize));
            EXPECT_LE(8 + static_cast<int64_t>(storedSize), static_cast<int64_t>(variant.bytes.size()));
        } else {
            EXPECT_EQ(text, "unchanged");
        }
        if (variant.what.rfind("cut", 0) == 0) {
            EXPECT_FALSE(accepted);
        }
    }
}

TEST(HostileInputTest, DecryptingFileStreamNeverEndsCleanlyOnDamage) {
    const std::string passPhrase(64, 'A');
    const std::string salt(64, '5');
    std::string plain = testing_support::RandomBytes(300, 71);
    std::string file = testing_support::EncryptedZlib(plain, passPhrase, salt);
    ASSERT_LE(file.size(), 4096u);
    testing_support::TempFolder folder;
    // The file is encrypted as a whole, so there are no plain length fields to set; cuts and 100
    // flipped copies remain.
    for (const Variant& variant : Variants(file, {}, 72, 100)) {
        SCOPED_TRACE(variant.what);
        testing_support::WriteFileBytes(folder / "damaged.tss", variant.bytes);
        std::string read;
        // Reading 300 bytes in pieces of 128 gives 128, 128 and 44. The last read fails but still
        // delivers 44 bytes, hence the gcount test in the loop. Damage must show as a bad stream,
        // since a plain end of file counts as clean.
        bool cleanEnd = false;
        EXPECT_NO_THROW({
            DecryptingFileStream in(folder / "damaged.tss", "aes-256-cbc", passPhrase, salt);
            char piece[128];
            while (in.read(piece, sizeof piece) || in.gcount() > 0)
                read.append(piece, static_cast<size_t>(in.gcount()));
            cleanEnd = in.eof() && !in.bad();
        });
        // Flips that cancel out leave the file intact, and it must then be read in full. For
        // damaged files the bytes already delivered are not judged, only the way the stream ended.
        if (variant.damaged) {
            EXPECT_FALSE(cleanEnd);
        } else {
            EXPECT_TRUE(cleanEnd && read == plain);
        }
    }
}
