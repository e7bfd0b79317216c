/*
 * Enciphers and deciphers buffers with AES under a key and vector given as hexadecimal text. The
 * S-box, its inverse and the product tables are computed at compile time from the field arithmetic
 * in Multiply. SetKey decodes the key and expands it into roundKeys_; Encrypt then passes each
 * block through state_ and EncryptBlock, while Decrypt derives an inverse key schedule and works
 * on ranges of blocks, by processor instructions or tables, on several threads when the input is
 * large. Both need SetKey and SetIV to have succeeded and otherwise return an empty result.
 */
#include "foundation/AesCipher.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <cstring>
#include <string.h>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"

namespace {

// Product in GF(2^8) by shift and add, where adding is XOR: for each set bit of b the matching
// doubling of a goes into the product.
constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b != 0) {
        if (b & 1)
            product ^= a;
        // A doubling that overflows the byte is reduced by the AES polynomial: 0x80 shifts to
        // 0x100 and becomes 0x1B.
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
        b >>= 1;
    }
    return product;
}

constexpr uint8_t RotateLeft(uint8_t value, int bits) {
    // The value is promoted to int before the shift, so the cast is what drops the bits above the
    // byte: 0x81 by 1 gives 0x03. The callers pass 1 to 4 bits.
    return static_cast<uint8_t>((value << bits) | (value >> (8 - bits)));
}

// The S-box of FIPS-197 5.1.1: the multiplicative inverse in GF(2^8), then the affine map.
constexpr std::array<uint8_t, 256> MakeSubstitution() {
    std::array<uint8_t, 256> box{};
    for (int x = 0; x < 256; ++x) {
        uint8_t inverse = 0;
        if (x != 0) {
            // x^254 = x^-1
            uint8_t power = static_cast<uint8_t>(x);
            uint8_t result = 1;
            // Square and multiply: 254 is 11111110 in binary, so the result collects x^2, x^4 and
            // so on up to x^128, whose exponents add up to 254.
            for (int exponent = 254; exponent > 0; exponent >>= 1) {
                if (exponent & 1)
                    result = Multiply(result, power);
                power = Multiply(power, power);
            }
            inverse = result;
        }
        // Zero has no inverse and keeps 0, so it maps to 0x63. For x = 1 the rotations combine to
        // 0x1F, and XOR with 0x63 gives 0x7C.
        box[x] = static_cast<uint8_t>(inverse ^ RotateLeft(inverse, 1) ^ RotateLeft(inverse, 2) ^
                                      RotateLeft(inverse, 3) ^ RotateLeft(inverse, 4) ^ 0x63);
    }
    return box;
}

constexpr std::array<uint8_t, 256> MakeInverse(const std::array<uint8_t, 256>& box) {
    std::array<uint8_t, 256> inverse{};
    // Relies on the box being a permutation: each index is then written exactly once and no entry
    // keeps its initial zero.
    for (int x = 0; x < 256; ++x)
        inverse[box[x]] = static_cast<uint8_t>(x);
    return inverse;
}

// Products by the fixed factors of the column mixes, looked up per byte: the loop in Multiply
// costs more than the rest of a round.
constexpr std::array<uint8_t, 256> MakeProducts(uint8_t factor) {
    std::array<uint8_t, 256> products{};
    for (int x = 0; x < 256; ++x)
        products[x] = Multiply(static_cast<uint8_t>(x), factor);
    return products;
}

constexpr std::array<uint8_t, 256> SBox = MakeSubstitution();
constexpr std::array<uint8_t, 256> InverseSBox = MakeInverse(SBox);
// Checks known table entries during the build, so a slip in the field arithmetic stops compilation
// instead of producing wrong cipher text.
static_assert(SBox[0x00] == 0x63 && SBox[0x53] == 0xED && InverseSBox[0x63] == 0x00);
constexpr std::array<uint8_t, 256> Times2 = MakeProducts(2), Times3 = MakeProducts(3), Times9 = MakeProducts(9),
                                   Times11 = MakeProducts(11), Times13 = MakeProducts(13), Times14 = MakeProducts(14);

// Inverse S-box and column mix in one look-up per byte (the equivalent inverse cipher): entry
// x of table r is the column InvMixColumns makes of InvSBox[x] in row r, row 0 in the top byte.
using DecryptTable = std::array<uint32_t, 256>;

constexpr DecryptTable MakeDecryptTable(int row) {
    // Entry r is column r of the InvMixColumns matrix, read from row 0 down. In table 0 the index
    // 0x7C has the inverse S-box value 1, so its word is 0x0E090D0B.
    const std::array<uint8_t, 4> factors[4] = {{14, 9, 13, 11}, {11, 14, 9, 13}, {13, 11, 14, 9}, {9, 13, 11, 14}};
    DecryptTable table{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t value = InverseSBox[x];
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word = word << 8 | Multiply(value, factors[row][i]);
        table[x] = word;
    }
    return table;
}

constexpr DecryptTable Decrypt0 = MakeDecryptTable(0), Decrypt1 = MakeDecryptTable(1), Decrypt2 = MakeDecryptTable(2),
                       Decrypt3 = MakeDecryptTable(3);

// Builds the word from single bytes with row 0 on top, so the result does not depend on the
// machine's byte order or on alignment: 01 02 03 04 gives 0x01020304. StoreColumn is the exact
// reverse.
uint32_t LoadColumn(const unsigned char* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

void StoreColumn(uint32_t word, unsigned char* bytes) {
    bytes[0] = static_cast<unsigned char>(word >> 24);
    bytes[1] = static_cast<unsigned char>(word >> 16);
    bytes[2] = static_cast<unsigned char>(word >> 8);
    bytes[3] = static_cast<unsigned char>(word);
}

// InvMixColumns of a round-key column, through the tables: Decrypt_r[SBox[b]] mixes b itself.
uint32_t MixKeyColumn(uint32_t word) {
    return Decrypt0[SBox[word >> 24]] ^ Decrypt1[SBox[(word >> 16) & 0xFF]] ^ Decrypt2[SBox[(word >> 8) & 0xFF]] ^
           Decrypt3[SBox[word & 0xFF]];
}

// Returns -1 for anything but a hexadecimal digit; IsHexText uses that as its test, and DecodeHex
// relies on it never happening.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsHexText(const std::string& text, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (HexValue(text[i]) < 0)
            return false;
    }
    return true;
}

// Two hexadecimal digits per byte; the caller has checked the digits.
void DecodeHex(const std::string& text, size_t byteCount, unsigned char* bytes) {
    // Reads 2 * byteCount characters, high digit first: "4f" becomes 4 << 4 | 15 = 0x4F.
    for (size_t i = 0; i < byteCount; ++i)
        bytes[i] = static_cast<unsigned char>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
}

#if defined(__x86_64__) || defined(__i386__)
// Blocks [first, last) deciphered with the processor's AES instructions (the equivalent inverse
// cipher: the middle round keys mixed). Four independent blocks go through the rounds together,
// since each instruction takes several cycles to finish.
__attribute__((target("aes,sse2"))) void DecryptWithAesInstructions(const unsigned char (*roundKeys)[16], int rounds,
                                                                    const unsigned char* vector, bool chained,
                                                                    const unsigned char* data, unsigned char* output,
                                                                    size_t first, size_t last) {
    constexpr size_t Block = 16;
    const auto load = [](const unsigned char* bytes) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    };
    // Fifteen entries cover the longest schedule, 14 rounds plus the initial key.
    __m128i keys[15];
    // Decryption uses the round keys from last to first. The middle ones go through aesimc because
    // aesdec mixes the columns before it adds the key; the outer two meet no mix and stay as they
    // are.
    keys[0] = load(roundKeys[rounds]);
    for (int round = 1; round < rounds; ++round)
        keys[round] = _mm_aesimc_si128(load(roundKeys[rounds - round]));
    keys[rounds] = load(roundKeys[0]);
    // A range that starts past block 0 takes the cipher block before it as its chain, so it needs
    // nothing from the range that produces the earlier plaintext.
    __m128i chain = chained ? load(first == 0 ? vector : data + (first - 1) * Block) : _mm_setzero_si128();
    size_t index = first;
    // Ten blocks, for example, make two groups of four here and leave two for the single-block
    // loop below.
    for (; index + 4 <= last; index += 4) {
        const unsigned char* block = data + index * Block;
        const __m128i c0 = load(block), c1 = load(block + Block), c2 = load(block + 2 * Block),
                      c3 = load(block + 3 * Block);
        __m128i x0 = _mm_xor_si128(c0, keys[0]), x1 = _mm_xor_si128(c1, keys[0]), x2 = _mm_xor_si128(c2, keys[0]),
                x3 = _mm_xor_si128(c3, keys[0]);
        for (int round = 1; round < rounds; ++round) {
            x0 = _mm_aesdec_si128(x0, keys[round]);
            x1 = _mm_aesdec_si128(x1, keys[round]);
            x2 = _mm_aesdec_si128(x2, keys[round]);
            x3 = _mm_aesdec_si128(x3, keys[round]);
        }
        x0 = _mm_aesdeclast_si128(x0, keys[rounds]);
        x1 = _mm_aesdeclast_si128(x1, keys[rounds]);
        x2 = _mm_aesdeclast_si128(x2, keys[rounds]);
        x3 = _mm_aesdeclast_si128(x3, keys[rounds]);
        // Each plaintext needs the cipher block before it: the first takes the carried chain, the
        // others c0 to c2, and c3 is carried on to the next group.
        if (chained) {
            x0 = _mm_xor_si128(x0, chain);
            x1 = _mm_xor_si128(x1, c0);
            x2 = _mm_xor_si128(x2, c1);
            x3 = _mm_xor_si128(x3, c2);
            chain = c3;
        }
        unsigned char* plain = output + index * Block;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(plain), x0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(plain + Block), x1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(plain + 2 * Block), x2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(plain + 3 * Block), x3);
    }
    for (; index < last; ++index) {
        const __m128i cipher = load(data + index * Block);
        __m128i x = _mm_xor_si128(cipher, keys[0]);
        for (int round = 1; round < rounds; ++round)
            x = _mm_aesdec_si128(x, keys[round]);
        x = _mm_aesdeclast_si128(x, keys[rounds]);
        if (chained) {
            x = _mm_xor_si128(x, chain);
            chain = cipher;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + index * Block), x);
    }
    // explicit_bzero is used for key material because the compiler may not drop it as a dead
    // store, as it could a plain memset.
    explicit_bzero(keys, sizeof keys);
}

// Relaxed ordering is enough, since the flag only selects between two routes and no other data is
// published through it.
std::atomic<bool> instructionsAllowed{true};

bool HasAesInstructions() {
    // The processor is asked once, on the first call; the switch is read again each time.
    static const bool has = __builtin_cpu_supports("aes");
    return has && instructionsAllowed.load(std::memory_order_relaxed);
}
#else
bool HasAesInstructions() {
    return false;
}
#endif

} // namespace

// Applies to the whole process, not to one cipher. Decrypt reads the switch once per call, so a
// change affects calls that read it later and never splits one buffer between routes.
void AesCipher::AllowProcessorInstructions(bool allowed) {
#if defined(__x86_64__) || defined(__i386__)
    instructionsAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}

AesCipher::AesCipher(const std::string& keyText, const std::string& vectorText, int32_t mode) {
    // The arrays have no initializers, so they are cleared before either setter can refuse its
    // text. Both results are ignored here; IsValid tells the caller whether the cipher can be
    // used.
    Wipe();
    SetKey(keyText);
    SetIV(vectorText, mode);
}

AesCipher::~AesCipher() {
    Wipe();
}

// Clearing the two flags along with the bytes leaves a cipher that refuses to work until both
// setters succeed again. mode_ is kept.
void AesCipher::Wipe() {
    explicit_bzero(state_, sizeof state_);
    explicit_bzero(roundKeys_, sizeof roundKeys_);
    explicit_bzero(key_, sizeof key_);
    explicit_bzero(vector_, sizeof vector_);
    rounds_ = 0;
    keyWords_ = 0;
    keyValid_ = false;
    vectorValid_ = false;
}

bool AesCipher::SetKey(const std::string& keyText) {
    // The old key goes before the new text is checked, so a refused text leaves no earlier key in
    // use.
    explicit_bzero(key_, sizeof key_);
    explicit_bzero(roundKeys_, sizeof roundKeys_);
    size_t length = keyText.size();
    keyValid_ = (length == 32 || length == 48 || length == 64) && IsHexText(keyText, length);
    if (!keyValid_) {
        rounds_ = 0;
        keyWords_ = 0;
        Log(FormatString("* %d|AesCipher::SetKey Invalid key text", __LINE__));
        return false;
    }
    DecodeHex(keyText, length / 2, key_);
    // Eight digits make one 32-bit word: 32, 48 and 64 digits give 4, 6 and 8 words, hence 10, 12
    // and 14 rounds. ExpandKey reads both counts and key_, so it comes last.
    keyWords_ = static_cast<uint8_t>(length / 8);
    rounds_ = static_cast<uint8_t>(keyWords_ + 6);
    ExpandKey();
    return true;
}

bool AesCipher::SetIV(const std::string& vectorText, int32_t mode) {
    mode_ = mode;
    explicit_bzero(vector_, sizeof vector_);
    // The vector is required in every mode: even without chaining, a refused one makes IsValid
    // false. The mode above is stored whether or not the text is accepted.
    vectorValid_ = vectorText.size() >= 2 * BlockSize && IsHexText(vectorText, vectorText.size());
    if (!vectorValid_) {
        Log(FormatString("* %d|AesCipher::SetIV Invalid vector text", __LINE__));
        return false;
    }
    DecodeHex(vectorText, BlockSize, vector_);
    return true;
}

void AesCipher::ExpandKey() {
    // Words w[0 .. 4 (Nr + 1)), FIPS-197 5.2, stored as round keys of 16 bytes.
    const int total = 4 * (rounds_ + 1);
    const int nk = keyWords_;
    // Sixty words are the largest schedule, 4 * (14 + 1) for a 256-bit key.
    unsigned char words[60][4];
    for (int i = 0; i < nk; ++i)
        std::memcpy(words[i], key_ + 4 * i, 4);
    uint8_t roundConstant = 1;
    for (int i = nk; i < total; ++i) {
        unsigned char temp[4];
        std::memcpy(temp, words[i - 1], 4);
        // The first word of every key-length group is rotated by one byte, substituted and given
        // the round constant in its top row.
        if (i % nk == 0) {
            // temp[0] is overwritten on the next line but still has to end up in the last place of
            // the rotation.
            unsigned char first = temp[0];
            temp[0] = static_cast<unsigned char>(SBox[temp[1]] ^ roundConstant);
            temp[1] = SBox[temp[2]];
            temp[2] = SBox[temp[3]];
            temp[3] = SBox[first];
            // Doubling in the field gives 1, 2, 4 and so on to 0x80, then 0x1B and 0x36; an
            // ordinary shift would overflow after 0x80.
            roundConstant = Multiply(roundConstant, 2);
        } else if (nk > 6 && i % nk == 4) {
            // Only the 256-bit key has this extra substitution without rotation, halfway through
            // each group of eight words: at words 12, 20, 28 and so on.
            for (unsigned char& byte : temp)
                byte = SBox[byte];
        }
        for (int j = 0; j < 4; ++j)
            words[i][j] = static_cast<unsigned char>(words[i - nk][j] ^ temp[j]);
    }
    // Word i goes to round key i / 4 at byte 4 * (i % 4): word 7 fills bytes 12 to 15 of round key
    // 1.
    for (int i = 0; i < total; ++i)
        std::memcpy(roundKeys_[i / 4] + 4 * (i % 4), words[i], 4);
    explicit_bzero(words, sizeof words);
}

// Byte i of the block is row i % 4, column i / 4 of the state.
void AesCipher::EncryptBlock() {
    unsigned char* s = state_;
    for (int i = 0; i < 16; ++i)
        s[i] ^= roundKeys_[0][i];
    for (int round = 1; round <= rounds_; ++round) {
        for (int i = 0; i < 16; ++i)
            s[i] = SBox[s[i]];
        // The row shift needs a second buffer, since in place it would overwrite bytes that are
        // still to be read. Row 1 of column 3, for instance, comes from column 0, so byte 13 takes
        // byte 1.
        unsigned char shifted[16];
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column)
                shifted[row + 4 * column] = s[row + 4 * ((column + row) % 4)];
        }
        std::memcpy(s, shifted, 16);
        // AES leaves the column mix out of the last round; with it, Decrypt would not recover the
        // plaintext.
        if (round != rounds_) {
            for (int column = 0; column < 4; ++column) {
                unsigned char* c = s + 4 * column;
                // All four bytes are copied first because every output byte of the column depends
                // on all four old ones.
                uint8_t a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
                c[0] = static_cast<unsigned char>(Times2[a0] ^ Times3[a1] ^ a2 ^ a3);
                c[1] = static_cast<unsigned char>(a0 ^ Times2[a1] ^ Times3[a2] ^ a3);
                c[2] = static_cast<unsigned char>(a0 ^ a1 ^ Times2[a2] ^ Times3[a3]);
                c[3] = static_cast<unsigned char>(Times3[a0] ^ a1 ^ a2 ^ Times2[a3]);
            }
        }
        for (int i = 0; i < 16; ++i)
            s[i] ^= roundKeys_[round][i];
    }
}

std::vector<unsigned char> AesCipher::Encrypt(std::vector<unsigned char>& data) {
    if (!IsValid())
        return {};
    // Twenty bytes grow by 12 to 32, while an exact multiple gets no padding. The padding cannot
    // be told from data that ends in zeros, so a caller who needs the exact length must keep it.
    size_t remainder = data.size() % BlockSize;
    if (remainder != 0)
        data.resize(data.size() + BlockSize - remainder, 0);
    unsigned char chain[BlockSize] = {};
    if (mode_ == 1)
        std::memcpy(chain, vector_, BlockSize);
    std::vector<unsigned char> output(data.size());
    for (size_t offset = 0; offset < data.size(); offset += BlockSize) {
        unsigned char* block = data.data() + offset;
        if (mode_ == 1) {
            for (size_t i = 0; i < BlockSize; ++i)
                block[i] ^= chain[i];
        }
        std::memcpy(state_, block, BlockSize);
        EncryptBlock();
        std::memcpy(output.data() + offset, state_, BlockSize);
        // In CBC the cipher block just made is mixed into the next plaintext block, so the blocks
        // have to be enciphered in order.
        if (mode_ == 1)
            std::memcpy(chain, state_, BlockSize);
    }
    explicit_bzero(state_, sizeof state_);
    explicit_bzero(chain, sizeof chain);
    return output;
}

std::vector<unsigned char> AesCipher::Decrypt(const unsigned char* data, size_t size) {
    // Empty input is an ordinary case and returns without a log line; a partial block or a null
    // pointer with a size is logged below.
    if (!IsValid() || size == 0)
        return {};
    if (size % BlockSize != 0 || data == nullptr) {
        Log(FormatString("* %d|AesCipher::Decrypt Length is not a multiple of 16", __LINE__));
        return {};
    }
    // Round keys as columns; the middle rounds' mixed for the equivalent inverse cipher.
    uint32_t keys[15][4];
    // Keys keep their encryption order here and the rounds below count down, unlike the reversed
    // array of the instruction route.
    for (int round = 0; round <= rounds_; ++round) {
        for (int column = 0; column < 4; ++column) {
            const uint32_t word = LoadColumn(roundKeys_[round] + 4 * column);
            keys[round][column] = (round == 0 || round == rounds_) ? word : MixKeyColumn(word);
        }
    }
    std::vector<unsigned char> output(size);
    const bool chained = mode_ == 1;
    const int rounds = rounds_;
    // Blocks [first, last): in CBC each block needs only the cipher block before it, so ranges
    // decrypt independently.
    const auto decryptRange = [&](size_t first, size_t last) {
        uint32_t chain[4] = {}, cipher[4], w[4], t[4];
        if (chained) {
            const unsigned char* previous = first == 0 ? vector_ : data + (first - 1) * BlockSize;
            for (int column = 0; column < 4; ++column)
                chain[column] = LoadColumn(previous + 4 * column);
        }
        for (size_t index = first; index < last; ++index) {
            const unsigned char* block = data + index * BlockSize;
            for (int column = 0; column < 4; ++column) {
                cipher[column] = LoadColumn(block + 4 * column);
                w[column] = cipher[column] ^ keys[rounds][column];
            }
            // Row r of new column c comes from old column c - r (the inverse row shift).
            for (int round = rounds - 1; round >= 1; --round) {
                for (int c = 0; c < 4; ++c) {
                    // New column 0 takes row 0 from column 0, row 1 from column 3, row 2 from
                    // column 2 and row 3 from column 1. One look-up covers the inverse S-box and
                    // the mix of each byte.
                    t[c] = Decrypt0[w[c] >> 24] ^ Decrypt1[(w[(c + 3) & 3] >> 16) & 0xFF] ^
                           Decrypt2[(w[(c + 2) & 3] >> 8) & 0xFF] ^ Decrypt3[w[(c + 1) & 3] & 0xFF] ^ keys[round][c];
                }
                // The new columns are gathered in t first, because each one reads all four old
                // columns.
                std::memcpy(w, t, sizeof w);
            }
            unsigned char* plain = output.data() + index * BlockSize;
            for (int c = 0; c < 4; ++c) {
                // The last round has no column mix, so it uses the plain inverse S-box and the
                // unmixed key 0.
                uint32_t word = uint32_t{InverseSBox[w[c] >> 24]} << 24 |
                                uint32_t{InverseSBox[(w[(c + 3) & 3] >> 16) & 0xFF]} << 16 |
                                uint32_t{InverseSBox[(w[(c + 2) & 3] >> 8) & 0xFF]} << 8 |
                                InverseSBox[w[(c + 1) & 3] & 0xFF];
                word ^= keys[0][c];
                if (chained) {
                    word ^= chain[c];
                    chain[c] = cipher[c];
                }
                StoreColumn(word, plain + 4 * c);
            }
        }
        explicit_bzero(w, sizeof w);
        explicit_bzero(t, sizeof t);
        explicit_bzero(chain, sizeof chain);
    };
    // The processor's AES instructions when it has them (ten times the tables' rate).
    const bool instructions = HasAesInstructions();
    // Ranges may run at the same time: they only read the keys, the vector and the input, and each
    // writes its own part of the output.
    const auto decryptPart = [&](size_t first, size_t last) {
#if defined(__x86_64__) || defined(__i386__)
        if (instructions) {
            DecryptWithAesInstructions(roundKeys_, rounds, vector_, chained, data, output.data(), first, last);
            return;
        }
#endif
        decryptRange(first, last);
    };
    // Large inputs (voxel caches of many megabytes) are split over a few threads.
    const size_t blocks = size / BlockSize;
    // At 16 bytes a block this is 16 MiB per thread with instructions and 1 MiB with tables, so
    // small inputs do not pay for starting threads.
    const size_t blocksPerThread = instructions ? size_t{1} << 20 : size_t{1} << 16;
    // With tables, 3 MiB is 196608 blocks, and 196608 / 65536 + 1 gives 4 threads if the processor
    // has that many. hardware_concurrency may return 0, hence the floor of 1.
    const size_t threads =
        std::min<size_t>({blocks / blocksPerThread + 1, 4, std::max(1u, std::thread::hardware_concurrency())});
    if (threads <= 1) {
        decryptPart(0, blocks);
    } else {
        std::vector<std::thread> helpers;
        // Rounded up so that the shares cover every block: 196609 blocks over 4 threads give
        // shares of 49153, and the min calls cut the last to 49150.
        const size_t share = (blocks + threads - 1) / threads;
        for (size_t i = 1; i < threads; ++i)
            helpers.emplace_back(decryptPart, std::min(blocks, i * share), std::min(blocks, (i + 1) * share));
        decryptPart(0, std::min(blocks, share));
        // The helpers use this call's locals by reference, so they must be joined before the keys
        // are wiped and the output is returned.
        for (std::thread& helper : helpers)
            helper.join();
    }
    explicit_bzero(keys, sizeof keys);
    return output;
}

std::vector<unsigned char> AesCipher::Decrypt(const std::vector<unsigned char>& data) {
    return Decrypt(data.data(), data.size());
}
