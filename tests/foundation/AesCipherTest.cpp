/*
 * Checks the AES cipher against two kinds of reference: published example vectors, and OpenSSL run
 * on the same random keys, vectors and data. Mode 0 is compared with ECB and mode 1 with CBC, and
 * hex text is turned into bytes and back by two small helpers because the cipher takes its key and
 * vector as text. The random tests run once with the processor's AES instructions allowed and once
 * without, through a process-wide switch that a scope object sets and resets. The remaining tests
 * pin down zero padding, the restart of the chain for each buffer, and the refusal of bad texts
 * and partial blocks.
 */
#include "foundation/AesCipher.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <openssl/evp.h>
#include <random>

#include "LogCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testing_support::LogCapture;

// Two digits make one byte, so "0aff" gives 0x0A and 0xFF. An odd last digit is dropped, and
// comparing i + 1 with the size keeps empty text from wrapping an unsigned subtraction. Text that
// does not start with a hex digit makes std::stoi throw.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The high half of each byte comes first: 0xA7 gives 10 and 7, hence "a7", or "A7" when upper is
// set. The result is the inverse of FromHex, which reads either case.
std::string ToHex(const Bytes& bytes, bool upper = false) {
    static const char lowerDigits[] = "0123456789abcdef";
    static const char upperDigits[] = "0123456789ABCDEF";
    const char* digits = upper ? upperDigits : lowerDigits;
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Sixteen bytes as 32 digits. The ECB results do not depend on it; the refusal tests cut or extend
// it to make invalid vectors.
const std::string AnyVector = "000102030405060708090A0B0C0D0E0F";

// OpenSSL as the oracle: AES in CBC or ECB without padding over whole blocks.
Bytes OpenSsl(bool encrypt, int mode, const Bytes& key, const Bytes& vector, const Bytes& input) {
    const EVP_CIPHER* cipher = nullptr;
    switch (key.size()) {
    case 16:
        cipher = mode == 1 ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        break;
    case 24:
        cipher = mode == 1 ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        break;
    // Any other size lands here, so the key must hold 32 bytes: OpenSSL reads as many as the
    // chosen cipher needs and never sees key.size().
    default:
        cipher = mode == 1 ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        break;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), mode == 1 ? vector.data() : nullptr, encrypt ? 1 : 0);
    // With padding left on, encrypting whole blocks would append a further block and decrypting
    // would check and strip the last one, so neither result could match a cipher that pads with
    // zeros.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    // One spare block, since an update may write more than its input length; the resize below cuts
    // the buffer to what the two calls produced.
    Bytes output(input.size() + 16);
    int length = 0;
    int final = 0;
    EVP_CipherUpdate(context.get(), output.data(), &length, input.data(), static_cast<int>(input.size()));
    EVP_CipherFinal_ex(context.get(), output.data() + length, &final);
    output.resize(static_cast<size_t>(length + final));
    return output;
}

} // namespace

// One key each of 16, 24 and 32 bytes. The plain text is exactly one block, so no padding enters
// the comparison.
TEST(AesCipherTest, Fips197AppendixCInEcbMode) {
    struct Case {
        const char* key;
        const char* cipher;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        AesCipher cipher(c.key, AnyVector, 0);
        ASSERT_TRUE(cipher.IsValid());
        // Needs a named vector, because Encrypt may append padding to its argument.
        Bytes plain = FromHex("00112233445566778899aabbccddeeff");
        EXPECT_EQ(ToHex(cipher.Encrypt(plain)), c.cipher);
        EXPECT_EQ(ToHex(cipher.Decrypt(FromHex(c.cipher))), "00112233445566778899aabbccddeeff");
    }
}

// The text is 128 digits, or four blocks, so three links of the chain are checked for each key
// size. Decrypting with the object that just encrypted also shows that no chain state is carried
// over between calls.
TEST(AesCipherTest, Sp80038aCbcExamples) {
    const std::string plain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                              "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
    const std::string vector = "000102030405060708090a0b0c0d0e0f";
    struct Case {
        const char* section;
        const char* key;
        const char* cipher;
    };
    const Case cases[] = {
        {"F.2.1/F.2.2", "2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"F.2.3/F.2.4", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {"F.2.5/F.2.6", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        AesCipher cipher(c.key, vector, 1);
        Bytes data = FromHex(plain);
        EXPECT_EQ(ToHex(cipher.Encrypt(data)), c.cipher);
        EXPECT_EQ(ToHex(cipher.Decrypt(FromHex(c.cipher))), plain);
    }
}

// Deciphering with or without the processor's AES instructions for a scope.
struct ProcessorInstructions {
    // The switch is static and so affects every cipher in the process. The destructor sets it to
    // true whatever it was before, so an inner scope would end an outer scope's ban.
    explicit ProcessorInstructions(bool allowed) { AesCipher::AllowProcessorInstructions(allowed); }
    ~ProcessorInstructions() { AesCipher::AllowProcessorInstructions(true); }
};

TEST(AesCipherTest, AgreesWithOpenSslOnRandomKeysVectorsAndLengths) {
    // The fixed seed makes a failing combination come up again at the same step of the next run.
    std::mt19937 random(20240601);
    auto randomBytes = [&](size_t count) {
        Bytes bytes(count);
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(random());
        return bytes;
    };
    std::vector<size_t> lengths;
    // Every length up to three blocks covers each possible remainder several times; forty random
    // lengths up to 4096 and 4096 itself follow, 90 in total.
    for (size_t length = 0; length <= 48; ++length)
        lengths.push_back(length);
    for (int i = 0; i < 40; ++i)
        lengths.push_back(random() % 4097);
    lengths.push_back(4096);
    for (bool instructions : {true, false})
        for (size_t keySize : {16u, 24u, 32u}) {
            for (int mode : {0, 1}) {
                for (size_t length : lengths) {
                    SCOPED_TRACE(testing::Message() << keySize * 8 << " bits, mode " << mode << ", " << length
                                                    << " bytes" << (instructions ? "" : ", portable tables"));
                    // Set before the cipher is built, so that its setup and its use fall under the
                    // same setting.
                    ProcessorInstructions allowed(instructions);
                    Bytes key = randomBytes(keySize);
                    Bytes vector = randomBytes(16);
                    Bytes plain = randomBytes(length);
                    Bytes padded = plain;
                    // Rounds up to whole blocks and fills with zeros: 17 gives 32 / 16 * 16 = 32,
                    // while 16 stays 16 and 0 stays 0.
                    padded.resize((length + 15) / 16 * 16, 0);
                    // Key texts in either case, vector texts longer than 32 digits: only the first 32 count.
                    AesCipher cipher(ToHex(key, length % 2 == 0), ToHex(vector) + "ABCDEF", mode);
                    ASSERT_TRUE(cipher.IsValid());
                    Bytes expected = OpenSsl(true, mode, key, vector, padded);
                    Bytes data = plain;
                    ASSERT_EQ(cipher.Encrypt(data), expected);
                    ASSERT_EQ(cipher.Decrypt(expected), padded);
                    // Random bytes stand in for cipher text that no Encrypt produced. Any whole
                    // blocks can be deciphered, since there is no padding format to reject.
                    Bytes foreign = randomBytes(padded.size());
                    ASSERT_EQ(cipher.Decrypt(foreign), OpenSsl(false, mode, key, vector, foreign));
                }
            }
        }
}

// Megabytes decrypt in ranges on several threads; each range must chain from the block before it.
TEST(AesCipherTest, LongInputsDecryptAsOpenSslDoesAcrossTheirRanges) {
    std::mt19937 random(20261215);
    auto randomBytes = [&](size_t count) {
        Bytes bytes(count);
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(random());
        return bytes;
    };
    const size_t MiB = size_t{1} << 20;
    // The lengths lie one block below, at and one block above 1 MiB, then at 3 MiB plus three
    // blocks. Each is a multiple of 16, as Decrypt refuses anything else.
    for (bool instructions : {true, false})
        for (size_t length : {MiB - 16, MiB, MiB + 16, 3 * MiB + 48}) {
            for (int mode : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << length << " bytes"
                                                << (instructions ? "" : ", portable tables"));
                ProcessorInstructions allowed(instructions);
                const Bytes key = randomBytes(32), vector = randomBytes(16), foreign = randomBytes(length);
                AesCipher cipher(ToHex(key), ToHex(vector), mode);
                ASSERT_TRUE(cipher.IsValid());
                ASSERT_TRUE(cipher.Decrypt(foreign) == OpenSsl(false, mode, key, vector, foreign));
            }
        }
}

TEST(AesCipherTest, EncryptPadsTheCallersDataAndDecryptKeepsThePadding) {
    const std::string key = "2B7E151628AED2A6ABF7158809CF4F3C2B7E151628AED2A6ABF7158809CF4F3C";
    // Filled with 1 to 20, so that no data byte can be mistaken for a padding zero.
    Bytes original(20);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<unsigned char>(i + 1);
    Bytes padded = original;
    padded.resize(32, 0);

    AesCipher ecb(key, AnyVector, 0);
    Bytes data = original;
    Bytes encrypted = ecb.Encrypt(data);
    EXPECT_EQ(encrypted.size(), 32u);
    EXPECT_EQ(data, padded); // twelve zero bytes appended to the caller's vector

    AesCipher cbc(key, AnyVector, 1);
    // Starts over from the 20 bytes, because the ECB call has grown data to 32.
    data = original;
    encrypted = cbc.Encrypt(data);
    EXPECT_EQ(encrypted.size(), 32u);
    EXPECT_EQ(data.size(), 32u);
    EXPECT_EQ(cbc.Decrypt(encrypted), padded);

    // Zero is already a multiple of 16, so not even one padding block is made.
    Bytes empty;
    EXPECT_TRUE(cbc.Encrypt(empty).empty());
    EXPECT_TRUE(cbc.Decrypt(empty).empty());
}

// ECB enciphers each block alone, so equal blocks stay equal. CBC mixes the first cipher block
// into the second, so they come out different.
TEST(AesCipherTest, ChainingAndRestartFromTheStoredVector) {
    const std::string key = "000102030405060708090A0B0C0D0E0F";
    Bytes twoEqualBlocks(32, 0x5A);
    for (int mode : {0, 1}) {
        AesCipher cipher(key, AnyVector, mode);
        Bytes data = twoEqualBlocks;
        Bytes first = cipher.Encrypt(data);
        // Compares bytes 0 to 15 with bytes 16 to 31 of the result.
        bool blocksEqual = std::equal(first.begin(), first.begin() + 16, first.begin() + 16);
        EXPECT_EQ(blocksEqual, mode != 1) << "mode " << mode;
        // A second buffer starts again from the stored vector.
        data = twoEqualBlocks;
        EXPECT_EQ(cipher.Encrypt(data), first) << "mode " << mode;
    }
}

TEST(AesCipherTest, RefusesInvalidTextsWithoutLoggingThem) {
    const std::string goodKey = "00112233445566778899AABBCCDDEEFF";
    struct Case {
        std::string key;
        std::string vector;
        const char* logged;
    };
    std::vector<Case> cases;
    // 'C' is a hex digit, so only the length can be at fault here. The accepted key lengths are
    // 32, 48 and 64 digits.
    for (size_t length : {0u, 31u, 33u, 40u, 63u, 65u, 66u})
        cases.push_back({std::string(length, 'C'), AnyVector, "AesCipher::SetKey Invalid key text"});
    // Right length but one character that is no hex digit: a last 'G' here, a space in the middle
    // next.
    cases.push_back({"0123456789ABCDEF0123456789ABCDEG", AnyVector, "AesCipher::SetKey Invalid key text"});
    cases.push_back({"0123456789ABCDEF 123456789ABCDEF", AnyVector, "AesCipher::SetKey Invalid key text"});
    cases.push_back({goodKey, AnyVector.substr(0, 31), "AesCipher::SetIV Invalid vector text"});
    cases.push_back({goodKey, "000102030405060708090A0B0C0D0E0Z", "AesCipher::SetIV Invalid vector text"});
    // Digits past the 32nd do not count, yet they must still be hex digits: the random test
    // appends "ABCDEF" and is accepted, while "XY" is refused.
    cases.push_back({goodKey, AnyVector + "XY", "AesCipher::SetIV Invalid vector text"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " / " + c.vector);
        LogCapture log;
        AesCipher cipher(c.key, c.vector, 1);
        EXPECT_FALSE(cipher.IsValid());
        // Twenty bytes would be padded to 32 by a valid cipher, so the unchanged vector below
        // proves that the refusal comes before the padding.
        Bytes data(20, 7);
        EXPECT_TRUE(cipher.Encrypt(data).empty());
        EXPECT_EQ(data, Bytes(20, 7));
        // Two whole blocks, so the empty result must come from the invalid cipher and not from the
        // length.
        EXPECT_TRUE(cipher.Decrypt(Bytes(32, 1)).empty());
        EXPECT_EQ(log.Count(c.logged), 1);
        EXPECT_EQ(log.LineCount(), 1);
        // Every text contains the empty string, so the check would fail for the key of length 0.
        if (!c.key.empty()) {
            EXPECT_FALSE(log.Contains(c.key));
        }
        EXPECT_FALSE(log.Contains(c.vector));
    }
}

// Encrypt fills up a partial block, but Decrypt does not. Key and vector are valid, so the length
// alone causes the empty result.
TEST(AesCipherTest, DecryptRefusesPartialBlocks) {
    AesCipher cipher("00112233445566778899AABBCCDDEEFF", AnyVector, 1);
    for (size_t length : {1u, 15u, 17u, 31u}) {
        Bytes data(length, 3);
        EXPECT_TRUE(cipher.Decrypt(data).empty()) << length;
    }
}
