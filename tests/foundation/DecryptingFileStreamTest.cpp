/*
 * Checks that a stream over an encrypted, zlib-compressed file returns the original bytes, and
 * that damage shows in the stream's state and not as an exception. The fixture writers encrypt
 * known bytes, whole or cut short, into a temporary folder, and ReadAll reads the file back in
 * pieces. It reports the bytes together with whether the end was clean, because damaged input can
 * yield some bytes before the fault is noticed.
 */
#include "foundation/DecryptingFileStream.h"

#include <gtest/gtest.h>

#include "EncryptedFiles.h"
#include "TestSupport.h"

namespace {

using testing_support::TempFolder;

// The test's own keys: the built-in defaults stay in the one source file that holds them.
const std::string PassPhrase = "22B2534289B37873A0B1E8A7AB62302E27F577F95C8CEEC7166660AA73ACB8A6";
const std::string Salt = "971F94B96C35C30AD2A064C2411DFAF0B8A98C3100FDB4F86C715D7C166B0331";

struct ReadResult {
    std::string bytes;
    bool cleanEnd = false; // end of data reached without damage
};

// Reads everything in pieces of an awkward size, as a binary reader would.
ReadResult ReadAll(const std::string& path, const std::string& passPhrase = PassPhrase,
                   const std::string& cipherName = "aes-256-cbc") {
    ReadResult result;
    // The salt is the same for every call; tests vary the path, the pass phrase and the cipher.
    DecryptingFileStream in(path, cipherName, passPhrase, Salt);
    char piece[1000];
    // A short last piece makes read() fail although it delivered bytes, so gcount() decides
    // whether to go on. With 8191 bytes, eight full pieces are followed by a failed read with 191
    // bytes, and the next read delivers 0 and ends the loop.
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        result.bytes.append(piece, static_cast<size_t>(in.gcount()));
    result.cleanEnd = in.eof() && !in.bad();
    return result;
}

} // namespace

TEST(DecryptingFileStreamTest, ReadsBackWhatPocoWrote) {
    TempFolder folder;
    // Size 0 still makes a file with content, since an empty zlib stream has a header and a
    // checksum; it must end cleanly, unlike the file of zero bytes in the cut test.
    for (size_t size : {size_t{0}, size_t{1}, size_t{8191}, size_t{8192}, size_t{100000}}) {
        SCOPED_TRACE(size);
        std::string plain = testing_support::RandomBytes(size, static_cast<uint32_t>(size) + 1);
        testing_support::WriteFileBytes(folder / "Hierarchy.tss",
                                        testing_support::EncryptedZlib(plain, PassPhrase, Salt));
        ReadResult result;
        EXPECT_NO_THROW(result = ReadAll(folder / "Hierarchy.tss"));
        // Compared inside EXPECT_TRUE so that a failure does not print up to 100000 random bytes.
        EXPECT_TRUE(result.bytes == plain);
        EXPECT_TRUE(result.cleanEnd);
    }
}

TEST(DecryptingFileStreamTest, ResolvesStoredWindowsPaths) {
    TempFolder folder;
    testing_support::ScopedWorkingDirectory enter(folder.Path());
    testing_support::WriteFileBytes(folder / "Oculent/Tess/Hierarchy.tss",
                                    testing_support::EncryptedZlib("tree", PassPhrase, Salt));
    EXPECT_EQ(ReadAll("Oculent\\Tess\\Hierarchy.tss").bytes, "tree");
}

TEST(DecryptingFileStreamTest, UnopenableInputLeavesAFailedStreamWithoutException) {
    TempFolder folder;
    testing_support::WriteFileBytes(folder / "good.tss", testing_support::EncryptedZlib("content", PassPhrase, Salt));
    struct Case {
        const char* what;
        std::string path;
        std::string passPhrase;
        std::string cipher;
    };
    // The wrong pass phrase differs in its first character and keeps its length.
    const Case cases[] = {
        {"missing file", folder / "missing.tss", PassPhrase, "aes-256-cbc"},
        {"a folder", folder.Path(), PassPhrase, "aes-256-cbc"},
        {"unknown cipher", folder / "good.tss", PassPhrase, "no-such-cipher"},
        {"wrong pass phrase", folder / "good.tss", "0" + PassPhrase.substr(1), "aes-256-cbc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult result;
        EXPECT_NO_THROW(result = ReadAll(c.path, c.passPhrase, c.cipher));
        EXPECT_FALSE(result.cleanEnd);
        // A wrong key may still produce some bytes before the damage shows, so the test does not
        // demand an empty result.
        EXPECT_NE(result.bytes, "content");
    }
}

TEST(DecryptingFileStreamTest, CutFilesNeverEndCleanly) {
    TempFolder folder;
    std::string plain = testing_support::RandomBytes(20000, 9);
    std::string file = testing_support::EncryptedZlib(plain, PassPhrase, Salt);
    // AES works in blocks of 16 bytes. Cutting 16 bytes off the end leaves whole blocks, so the
    // length alone does not reveal the loss; cutting 1 or 17 leaves a broken block.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{16}, size_t{32}, file.size() / 2, file.size() - 17,
                       file.size() - 16, file.size() - 1}) {
        SCOPED_TRACE(cut);
        testing_support::WriteFileBytes(folder / "cut.tss", file.substr(0, cut));
        ReadResult result;
        EXPECT_NO_THROW(result = ReadAll(folder / "cut.tss"));
        EXPECT_FALSE(result.cleanEnd);
    }
}

TEST(DecryptingFileStreamTest, ValidEncryptionOfACutZlibStreamIsAFailure) {
    TempFolder folder;
    std::string zlib = testing_support::ZlibStream(testing_support::RandomBytes(5000, 4));
    // Here the decryption itself succeeds and only the zlib layer can notice the cut. Two bytes
    // are just the zlib header; at size - 1 only the last byte of the closing checksum is lost, so
    // the data can be complete and the read must still fail.
    for (size_t cut : {size_t{2}, size_t{12}, zlib.size() / 2, zlib.size() - 1}) {
        SCOPED_TRACE(cut);
        testing_support::WriteFileBytes(folder / "cut.tss",
                                        testing_support::EncryptBytes(zlib.substr(0, cut), PassPhrase, Salt));
        ReadResult result;
        EXPECT_NO_THROW(result = ReadAll(folder / "cut.tss"));
        EXPECT_FALSE(result.cleanEnd);
    }
}
