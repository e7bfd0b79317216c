#include "foundation/AesCipher.h"

#include <array>
#include <cstring>
#include <string.h>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"

namespace {

constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b != 0) {
        if (b & 1)
            product ^= a;
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
        b >>= 1;
    }
    return product;
}

constexpr uint8_t RotateLeft(uint8_t value, int bits) {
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
            for (int exponent = 254; exponent > 0; exponent >>= 1) {
                if (exponent & 1)
                    result = Multiply(result, power);
                power = Multiply(power, power);
            }
            inverse = result;
        }
        box[x] = static_cast<uint8_t>(inverse ^ RotateLeft(inverse, 1) ^ RotateLeft(inverse, 2) ^
                                      RotateLeft(inverse, 3) ^ RotateLeft(inverse, 4) ^ 0x63);
    }
    return box;
}

constexpr std::array<uint8_t, 256> MakeInverse(const std::array<uint8_t, 256>& box) {
    std::array<uint8_t, 256> inverse{};
    for (int x = 0; x < 256; ++x)
        inverse[box[x]] = static_cast<uint8_t>(x);
    return inverse;
}

constexpr std::array<uint8_t, 256> SBox = MakeSubstitution();
constexpr std::array<uint8_t, 256> InverseSBox = MakeInverse(SBox);
static_assert(SBox[0x00] == 0x63 && SBox[0x53] == 0xED && InverseSBox[0x63] == 0x00);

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
    for (size_t i = 0; i < byteCount; ++i)
        bytes[i] = static_cast<unsigned char>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
}

} // namespace

AesCipher::AesCipher(const std::string& keyText, const std::string& vectorText, int32_t mode) {
    Wipe();
    SetKey(keyText);
    SetIV(vectorText, mode);
}

AesCipher::~AesCipher() {
    Wipe();
}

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
    keyWords_ = static_cast<uint8_t>(length / 8);
    rounds_ = static_cast<uint8_t>(keyWords_ + 6);
    ExpandKey();
    return true;
}

bool AesCipher::SetIV(const std::string& vectorText, int32_t mode) {
    mode_ = mode;
    explicit_bzero(vector_, sizeof vector_);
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
    unsigned char words[60][4];
    for (int i = 0; i < nk; ++i)
        std::memcpy(words[i], key_ + 4 * i, 4);
    uint8_t roundConstant = 1;
    for (int i = nk; i < total; ++i) {
        unsigned char temp[4];
        std::memcpy(temp, words[i - 1], 4);
        if (i % nk == 0) {
            unsigned char first = temp[0];
            temp[0] = static_cast<unsigned char>(SBox[temp[1]] ^ roundConstant);
            temp[1] = SBox[temp[2]];
            temp[2] = SBox[temp[3]];
            temp[3] = SBox[first];
            roundConstant = Multiply(roundConstant, 2);
        } else if (nk > 6 && i % nk == 4) {
            for (unsigned char& byte : temp)
                byte = SBox[byte];
        }
        for (int j = 0; j < 4; ++j)
            words[i][j] = static_cast<unsigned char>(words[i - nk][j] ^ temp[j]);
    }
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
        unsigned char shifted[16];
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column)
                shifted[row + 4 * column] = s[row + 4 * ((column + row) % 4)];
        }
        std::memcpy(s, shifted, 16);
        if (round != rounds_) {
            for (int column = 0; column < 4; ++column) {
                unsigned char* c = s + 4 * column;
                uint8_t a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
                c[0] = static_cast<unsigned char>(Multiply(a0, 2) ^ Multiply(a1, 3) ^ a2 ^ a3);
                c[1] = static_cast<unsigned char>(a0 ^ Multiply(a1, 2) ^ Multiply(a2, 3) ^ a3);
                c[2] = static_cast<unsigned char>(a0 ^ a1 ^ Multiply(a2, 2) ^ Multiply(a3, 3));
                c[3] = static_cast<unsigned char>(Multiply(a0, 3) ^ a1 ^ a2 ^ Multiply(a3, 2));
            }
        }
        for (int i = 0; i < 16; ++i)
            s[i] ^= roundKeys_[round][i];
    }
}

void AesCipher::DecryptBlock() {
    unsigned char* s = state_;
    for (int i = 0; i < 16; ++i)
        s[i] ^= roundKeys_[rounds_][i];
    for (int round = rounds_ - 1; round >= 0; --round) {
        unsigned char shifted[16];
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column)
                shifted[row + 4 * ((column + row) % 4)] = s[row + 4 * column];
        }
        for (int i = 0; i < 16; ++i)
            s[i] = InverseSBox[shifted[i]];
        for (int i = 0; i < 16; ++i)
            s[i] ^= roundKeys_[round][i];
        if (round != 0) {
            for (int column = 0; column < 4; ++column) {
                unsigned char* c = s + 4 * column;
                uint8_t a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
                c[0] = static_cast<unsigned char>(Multiply(a0, 14) ^ Multiply(a1, 11) ^ Multiply(a2, 13) ^
                                                  Multiply(a3, 9));
                c[1] = static_cast<unsigned char>(Multiply(a0, 9) ^ Multiply(a1, 14) ^ Multiply(a2, 11) ^
                                                  Multiply(a3, 13));
                c[2] = static_cast<unsigned char>(Multiply(a0, 13) ^ Multiply(a1, 9) ^ Multiply(a2, 14) ^
                                                  Multiply(a3, 11));
                c[3] = static_cast<unsigned char>(Multiply(a0, 11) ^ Multiply(a1, 13) ^ Multiply(a2, 9) ^
                                                  Multiply(a3, 14));
            }
        }
    }
}

std::vector<unsigned char> AesCipher::Encrypt(std::vector<unsigned char>& data) {
    if (!IsValid())
        return {};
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
        if (mode_ == 1)
            std::memcpy(chain, state_, BlockSize);
    }
    explicit_bzero(state_, sizeof state_);
    explicit_bzero(chain, sizeof chain);
    return output;
}

std::vector<unsigned char> AesCipher::Decrypt(const unsigned char* data, size_t size) {
    if (!IsValid() || size == 0)
        return {};
    if (size % BlockSize != 0 || data == nullptr) {
        Log(FormatString("* %d|AesCipher::Decrypt Length is not a multiple of 16", __LINE__));
        return {};
    }
    unsigned char chain[BlockSize] = {};
    if (mode_ == 1)
        std::memcpy(chain, vector_, BlockSize);
    std::vector<unsigned char> output(size);
    for (size_t offset = 0; offset < size; offset += BlockSize) {
        const unsigned char* block = data + offset;
        std::memcpy(state_, block, BlockSize);
        DecryptBlock();
        unsigned char* plain = output.data() + offset;
        std::memcpy(plain, state_, BlockSize);
        if (mode_ == 1) {
            for (size_t i = 0; i < BlockSize; ++i)
                plain[i] ^= chain[i];
            std::memcpy(chain, block, BlockSize);
        }
    }
    explicit_bzero(state_, sizeof state_);
    explicit_bzero(chain, sizeof chain);
    return output;
}

std::vector<unsigned char> AesCipher::Decrypt(const std::vector<unsigned char>& data) {
    return Decrypt(data.data(), data.size());
}
