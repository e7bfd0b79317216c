/*
 * Checks the SHA-1 and SHA-256 classes and their one-call hex helpers against published digests
 * and against OpenSSL hashing the same message. The typed tests run each body once for SHA1 and
 * once for SHA2, with Algorithm supplying the matching OpenSSL function and digest size. A hash
 * object is fed through the update calls or HashFile, then closed with Final, then read with
 * GetHex or GetDigest, and it needs Reset before it takes a new message. The last tests switch
 * SHA-1 between its portable path and the SHA instructions, through a setting that ScopedSha1Path
 * puts back.
 */
#include "foundation/Sha.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::RandomBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// Writes the high half of each byte first, so 0xA9 becomes "A9". Upper case matters, because the
// result is compared as text with what GetHex returns.
std::string UpperHex(const unsigned char* bytes, size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (size_t i = 0; i < count; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

// Digest computed by OpenSSL, for comparison.
std::vector<unsigned char> OpenSslDigest(const EVP_MD* md, const std::string& data) {
    // Room for the largest digest OpenSSL makes; the resize below cuts it to the reported size, 20
    // bytes for SHA-1 and 32 for SHA-256.
    std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    // EXPECT and not ASSERT, since a failing ASSERT returns without a value and so compiles only
    // in functions returning void.
    EXPECT_EQ(1, EVP_Digest(data.data(), data.size(), digest.data(), &size, md, nullptr));
    digest.resize(size);
    return digest;
}

std::string OpenSslHex(const EVP_MD* md, const std::string& data) {
    std::vector<unsigned char> digest = OpenSslDigest(md, data);
    return UpperHex(digest.data(), digest.size());
}

// Declared but not defined, so a typed test for a hash class without its own specialisation fails
// to compile.
template <typename Hash> struct Algorithm;
template <> struct Algorithm<SHA1> {
    static const EVP_MD* Md() { return EVP_sha1(); }
    static constexpr size_t kDigestSize = 20;
};
template <> struct Algorithm<SHA2> {
    static const EVP_MD* Md() { return EVP_sha256(); }
    static constexpr size_t kDigestSize = 32;
};

// Final has to come before GetHex. It also changes the object, so a second call without Reset
// gives a different digest.
std::string FinalHex(Hash_t& hash) {
    hash.Final();
    return hash.GetHex();
}

// Feeds the data in pieces of random sizes through all three feeding calls.
void FeedInPieces(Hash_t& hash, const std::string& data, std::mt19937& random) {
    size_t position = 0;
    while (position < data.size()) {
        size_t left = data.size() - position;
        size_t limit = random() % 4 == 0 ? 9000 : 130; // mostly around the block size, now and then many blocks
        // The draw may be 0, so empty pieces are fed too and must not disturb the hash; the loop
        // then just draws again. With 40 bytes left and a draw of 100, the piece is cut to 40.
        size_t size = std::min<size_t>(left, random() % (limit + 1));
        const char* piece = data.data() + position;
        // All three calls must continue the same message, so the digest may depend neither on the
        // choice of call nor on where the cuts fall.
        switch (random() % 3) {
        case 0:
            hash.Update(piece, size);
            break;
        case 1:
            // Built from pointer and length, so zero bytes inside the data do not end the piece
            // early.
            hash.UpdateText(std::string(piece, size));
            break;
        default:
            hash.UpdateBytes(std::vector<unsigned char>(piece, piece + size));
            break;
        }
        position += size;
    }
}

// The expected digests are written out, so this test holds even without OpenSSL as a reference.
TEST(ShaTest, PublishedVectors) {
    struct Case {
        std::string message;
        const char* sha1;
        const char* sha256;
    };
    // The third message has 56 bytes. With the 0x80 byte and the 8-byte length it needs 65, so its
    // padding spills into a second 64-byte block.
    const Case cases[] = {
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D",
         "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709",
         "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1",
         "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "A49B2446A02C645BF419F995B67091253A04A259",
         "CF5B16A778AF8380036CE59E7B0492370B249B11E8F07A51AFAC45037AFEE9D1"},
        {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F",
         "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("message of " + std::to_string(c.message.size()) + " bytes");
        EXPECT_EQ(c.sha1, GetSha1Hex(c.message));
        EXPECT_EQ(c.sha256, GetSha256Hex(c.message));
    }
}

template <typename Hash> class ShaAlgorithmTest : public ::testing::Test {};
using Algorithms = ::testing::Types<SHA1, SHA2>;
TYPED_TEST_SUITE(ShaAlgorithmTest, Algorithms);

// The lengths 0 to 300 meet every remainder of the 64-byte block several times, and so both forms
// of padding: a remainder of 55 still leaves room for the 0x80 byte and the 8 length bytes, while
// 56 needs an extra block.
TYPED_TEST(ShaAlgorithmTest, MatchesOpenSslForEveryLengthUpTo300) {
    const EVP_MD* md = Algorithm<TypeParam>::Md();
    std::mt19937 random(300);
    TypeParam hash; // one object, Reset between messages
    for (size_t length = 0; length <= 300; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        std::string data = RandomBytes(length, static_cast<uint32_t>(length));
        // Needed from the second round on, because the state left by Final would otherwise go into
        // the next digest.
        hash.Reset();
        FeedInPieces(hash, data, random);
        hash.Final();
        EXPECT_EQ(OpenSslHex(md, data), hash.GetHex());
        // GetDigest gets only a pointer and no size, so the buffer must already have the full
        // digest length. Comparing whole vectors also checks that length against the one OpenSSL
        // reported.
        std::vector<unsigned char> digest(Algorithm<TypeParam>::kDigestSize);
        ASSERT_TRUE(hash.GetDigest(digest.data()));
        EXPECT_EQ(OpenSslDigest(md, data), digest);
    }
}

TYPED_TEST(ShaAlgorithmTest, MatchesOpenSslForRandomLengths) {
    const EVP_MD* md = Algorithm<TypeParam>::Md();
    // A fixed seed makes mt19937 give the same sequence on every run, so a failing length and its
    // cuts can be repeated.
    std::mt19937 random(100000);
    for (int round = 0; round < 40; ++round) {
        size_t length = random() % 100001;
        SCOPED_TRACE("length " + std::to_string(length));
        std::string data = RandomBytes(length, static_cast<uint32_t>(round));
        TypeParam hash;
        FeedInPieces(hash, data, random);
        EXPECT_EQ(OpenSslHex(md, data), FinalHex(hash));
    }
}

TYPED_TEST(ShaAlgorithmTest, MessageBeyond512MiBMatchesOpenSsl) {
    // The bit count of such a message no longer fits 32 bits.
    const std::string block = RandomBytes(1 << 20, 513);
    EVP_MD_CTX* reference = EVP_MD_CTX_new();
    ASSERT_NE(nullptr, reference);
    ASSERT_EQ(1, EVP_DigestInit_ex(reference, Algorithm<TypeParam>::Md(), nullptr));
    TypeParam hash;
    // 513 rounds of 1 MiB make 4303355904 bits, which is 8388608 more than 2^32. Feeding one block
    // again and again keeps only 1 MiB of message in memory.
    for (int i = 0; i < 513; ++i) {
        hash.Update(block.data(), block.size());
        ASSERT_EQ(1, EVP_DigestUpdate(reference, block.data(), block.size()));
    }
    unsigned char expected[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ASSERT_EQ(1, EVP_DigestFinal_ex(reference, expected, &size));
    EVP_MD_CTX_free(reference);
    EXPECT_EQ(UpperHex(expected, size), FinalHex(hash));
}

TYPED_TEST(ShaAlgorithmTest, HashFileEqualsBufferDigest) {
    TempFolder folder;
    // Sizes around the 8192-byte read chunks.
    for (size_t size : {size_t(1), size_t(8191), size_t(8192), size_t(8193), size_t(3 * 8192 + 17)}) {
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        std::string content = RandomBytes(size, static_cast<uint32_t>(size));
        std::string path = folder / ("file" + std::to_string(size) + ".bin");
        WriteFileBytes(path, content);
        TypeParam fromFile;
        // HashFile only feeds the content. Final is still up to the caller and follows in
        // FinalHex, as it does for the buffer.
        ASSERT_TRUE(fromFile.HashFile(path.c_str()));
        TypeParam fromBuffer;
        fromBuffer.UpdateText(content);
        EXPECT_EQ(FinalHex(fromBuffer), FinalHex(fromFile));
    }
}

TYPED_TEST(ShaAlgorithmTest, HashFileOfEmptyFileHashesNothing) {
    TempFolder folder;
    WriteFileBytes(folder / "empty.bin", "");
    TypeParam hash;
    // An empty file counts as success, unlike a missing one, and must give the digest of the empty
    // message.
    ASSERT_TRUE(hash.HashFile((folder / "empty.bin").c_str()));
    EXPECT_EQ(OpenSslHex(Algorithm<TypeParam>::Md(), ""), FinalHex(hash));
}

TYPED_TEST(ShaAlgorithmTest, HashFileFailsWithoutARegularFile) {
    TempFolder folder;
    TypeParam hash;
    EXPECT_FALSE(hash.HashFile(nullptr));
    EXPECT_FALSE(hash.HashFile((folder / "missing.bin").c_str()));
    // A folder exists, and on Linux it can even be opened for reading, so a successful open alone
    // does not show that there is content to hash.
    EXPECT_FALSE(hash.HashFile(folder.Path().c_str()));
}

TYPED_TEST(ShaAlgorithmTest, HashFileResolvesStoredPathCase) {
    TempFolder folder;
    WriteFileBytes(folder / "Data/Volume.bin", "voxels");
    TypeParam hash;
    // The file is stored as Data/Volume.bin but asked for with backslashes and in lower case. The
    // digest below shows that the right file was found and read.
    ASSERT_TRUE(hash.HashFile((folder.Path() + "\\data\\volume.bin").c_str()));
    EXPECT_EQ(OpenSslHex(Algorithm<TypeParam>::Md(), "voxels"), FinalHex(hash));
}

TYPED_TEST(ShaAlgorithmTest, GetDigestRefusesNullDestination) {
    TypeParam hash;
    hash.UpdateText("abc");
    // The hash is finished first, so the null pointer is the only reason left for the refusal.
    hash.Final();
    EXPECT_FALSE(hash.GetDigest(nullptr));
}

TYPED_TEST(ShaAlgorithmTest, SecondFinalWithoutResetDoesNotRepeatDigest) {
    const std::string expected = OpenSslHex(Algorithm<TypeParam>::Md(), "abc");
    TypeParam hash;
    hash.UpdateText("abc");
    EXPECT_EQ(expected, FinalHex(hash));
    // The second Final works on what the first one left behind, so GetHex must not be expected to
    // survive another Final.
    EXPECT_NE(expected, FinalHex(hash));

    hash.Reset();
    hash.UpdateText("abc");
    EXPECT_EQ(expected, FinalHex(hash));
}

TYPED_TEST(ShaAlgorithmTest, ResetDiscardsWhatWasFed) {
    TypeParam hash;
    // 100 bytes are one full block and 36 more, so Reset has to drop both the state advanced by
    // that block and the bytes still waiting for the next.
    hash.UpdateText(std::string(100, 'x'));
    hash.Reset();
    hash.UpdateText("abc");
    EXPECT_EQ(OpenSslHex(Algorithm<TypeParam>::Md(), "abc"), FinalHex(hash));
}

// Each SHA-1 code path the machine can run: the portable one always, the SHA instructions where
// the processor offers them.
class ScopedSha1Path {
  public:
    // The setter hands back the earlier setting, and the destructor restores it, also when a
    // failed ASSERT leaves the scope early. Nested objects unwind in reverse order, so each one
    // restores what it found.
    explicit ScopedSha1Path(bool instructions) : previous_(SetSha1ShaInstructions(instructions)) {}
    ~ScopedSha1Path() { SetSha1ShaInstructions(previous_); }

  private:
    bool previous_;
};

std::vector<bool> Sha1Paths() {
    std::vector<bool> paths{false};
    ScopedSha1Path probe(true);
    // Asking for the instructions does not mean getting them, so the answer is read back after the
    // request. The probe puts the earlier setting back when this function returns.
    if (Sha1UsesShaInstructions())
        paths.push_back(true);
    return paths;
}

TEST(Sha1PathTest, EveryPathMatchesOpenSslFromOneByteToManyMegabytes) {
    const std::vector<bool> paths = Sha1Paths();
    if (paths.size() < 2)
        std::printf("The processor offers no SHA instructions: only the portable SHA-1 is checked.\n");
    // Lengths around the block and the padding boundary, then long messages of odd length fed
    // whole and in pieces, so runs of many blocks go through the block function in one call.
    std::vector<std::string> messages;
    // 55 bytes plus the 0x80 byte and the 8-byte length fill exactly one block, while 56 need two;
    // 119 and 120 are the same pair one block later.
    for (size_t length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 129, 1000})
        messages.push_back(RandomBytes(length, static_cast<uint32_t>(length)));
    // 1000000 is 15625 * 64, so this message ends on a block boundary, while the next one leaves
    // 37 bytes over.
    messages.push_back(std::string(1000000, 'a'));
    messages.push_back(RandomBytes((64 << 20) + 37, 64));
    // Shared by the paths and not seeded again between them, so each path gets its own cuts of the
    // messages.
    std::mt19937 random(7);
    for (bool instructions : paths) {
        ScopedSha1Path path(instructions);
        // Without this check a switch that did not take effect would test the same path twice and
        // still pass.
        ASSERT_EQ(Sha1UsesShaInstructions(), instructions);
        SCOPED_TRACE(instructions ? "SHA instructions" : "portable");
        EXPECT_EQ("A9993E364706816ABA3E25717850C26C9CD0D89D", GetSha1Hex("abc"));
        EXPECT_EQ("34AA973CD4C4DAA4F61EEB2BDBAD27316534016F", GetSha1Hex(std::string(1000000, 'a')));
        for (const std::string& message : messages) {
            SCOPED_TRACE("message of " + std::to_string(message.size()) + " bytes");
            const std::string expected = OpenSslHex(EVP_sha1(), message);
            EXPECT_EQ(expected, GetSha1Hex(message));
            SHA1 pieces;
            FeedInPieces(pieces, message, random);
            EXPECT_EQ(expected, FinalHex(pieces));
        }
    }
}

TEST(Sha1PathTest, PathsAgreeOnEveryLengthAndAfterAFinalWithoutReset) {
    const std::vector<bool> paths = Sha1Paths();
    if (paths.size() < 2)
        GTEST_SKIP() << "the processor offers no SHA instructions";
    const std::string data = RandomBytes(4096 + 63, 11);
    // The step grows with the length: 1 below 16, 2 from 16 on, 3 from 32 on. Short messages are
    // covered closely and long ones more thinly, up to 4159 bytes.
    for (size_t length = 0; length <= data.size(); length += 1 + length / 16) {
        SCOPED_TRACE("length " + std::to_string(length));
        std::string digests[2];
        std::string again[2];
        // The skip above ensures that both paths are in the list, so both slots of each array get
        // filled.
        for (bool instructions : paths) {
            ScopedSha1Path path(instructions);
            SHA1 hash;
            hash.Update(data.data(), length);
            // The bool serves as the index: 0 holds the portable result and 1 that of the SHA
            // instructions.
            digests[instructions] = FinalHex(hash);
            // The second Final starts from the wiped state: both paths must hash it alike.
            hash.Update(data.data(), length);
            again[instructions] = FinalHex(hash);
        }
        EXPECT_EQ(digests[0], digests[1]);
        EXPECT_EQ(again[0], again[1]);
    }
}

} // namespace
