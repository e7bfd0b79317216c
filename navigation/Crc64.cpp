#include "navigation/Crc64.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint64_t Polynomial = 0x42F0E1EBA9EA3693ull;

using Tables = std::array<std::array<uint64_t, 256>, 8>;

// tables[k][b]: the checksum step of byte b followed by k zero bytes.
constexpr Tables MakeTables() {
    Tables tables{};
    for (uint64_t byte = 0; byte < 256; ++byte) {
        uint64_t crc = byte << 56;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & (uint64_t{1} << 63)) ? (crc << 1) ^ Polynomial : crc << 1;
        tables[0][byte] = crc;
    }
    for (size_t k = 1; k < 8; ++k)
        for (size_t byte = 0; byte < 256; ++byte)
            tables[k][byte] = (tables[k - 1][byte] << 8) ^ tables[0][tables[k - 1][byte] >> 56];
    return tables;
}

constexpr Tables CrcTables = MakeTables();

static_assert(std::endian::native == std::endian::little, "the words are read as big-endian by swapping");

// Eight bytes into the checksum.
inline uint64_t Step(uint64_t crc, const unsigned char* data) {
    uint64_t word;
    std::memcpy(&word, data, 8);
    crc ^= __builtin_bswap64(word);
    const auto& t = CrcTables;
    return t[7][crc >> 56] ^ t[6][(crc >> 48) & 0xFF] ^ t[5][(crc >> 40) & 0xFF] ^ t[4][(crc >> 32) & 0xFF] ^
           t[3][(crc >> 24) & 0xFF] ^ t[2][(crc >> 16) & 0xFF] ^ t[1][(crc >> 8) & 0xFF] ^ t[0][crc & 0xFF];
}

uint64_t Serial(const unsigned char* data, size_t size, uint64_t crc) {
    for (; size >= 8; data += 8, size -= 8)
        crc = Step(crc, data);
    for (; size > 0; ++data, --size)
        crc = CrcTables[0][(crc >> 56) ^ *data] ^ (crc << 8);
    return crc;
}

// Large bodies run four lanes of LaneSize bytes side by side, each its own chain of table
// look-ups (one chain waits for every look-up in turn), then join the lanes' checksums: the
// checksum is linear, so the checksum of a followed by b is that of a moved past |b| zero bytes,
// xor that of b.
constexpr size_t LaneSize = 16384;

// The move of a checksum past LaneSize zero bytes, one table per byte of the checksum.
struct LaneShift {
    Tables tables{};
    LaneShift() {
        static const unsigned char zeros[LaneSize] = {};
        uint64_t basis[64];
        for (int bit = 0; bit < 64; ++bit)
            basis[bit] = Serial(zeros, LaneSize, uint64_t{1} << bit);
        for (int k = 0; k < 8; ++k)
            for (int byte = 0; byte < 256; ++byte)
                for (int bit = 0; bit < 8; ++bit)
                    if (byte & (1 << bit))
                        tables[k][byte] ^= basis[8 * k + bit];
    }
    uint64_t operator()(uint64_t crc) const {
        uint64_t moved = 0;
        for (int k = 0; k < 8; ++k)
            moved ^= tables[k][(crc >> (8 * k)) & 0xFF];
        return moved;
    }
};

#if defined(__x86_64__)
// x^n mod the polynomial.
constexpr uint64_t PowerOfX(int n) {
    uint64_t remainder = 1;
    for (int i = 0; i < n; ++i)
        remainder = (remainder << 1) ^ ((remainder >> 63) ? Polynomial : 0);
    return remainder;
}

__attribute__((target("ssse3"))) inline __m128i Load(const unsigned char* at, __m128i order) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), order);
}

// 16 bytes a step with the processor's carry-less multiply, no tables: the 128-bit remainder so
// far, moved past the next 16 bytes, is its high half times x^192 plus its low half times x^128
// (mod the polynomial). A small body (a tracking message) then costs no cache misses of the
// tables, which a receive thread woken from sleep pays in full. size is at least 16.
__attribute__((target("pclmul,ssse3"))) uint64_t Folded(const unsigned char* data, size_t size, uint64_t crc) {
    constexpr uint64_t X128 = PowerOfX(128), X192 = PowerOfX(192);
    const __m128i factors = _mm_set_epi64x(static_cast<long long>(X192), static_cast<long long>(X128));
    // The first byte becomes the highest one: bit i of the register is the coefficient of x^i.
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // The checksum so far goes onto the first eight bytes, as in Step.
    __m128i remainder = _mm_xor_si128(Load(data, reverse), _mm_set_epi64x(static_cast<long long>(crc), 0));
    for (data += 16, size -= 16; size >= 16; data += 16, size -= 16)
        remainder = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(remainder, factors, 0x11),
                                                _mm_clmulepi64_si128(remainder, factors, 0x00)),
                                  Load(data, reverse));
    // The checksum is the remainder times x^64: high half times x^128 plus the low half moved up.
    const __m128i moved = _mm_xor_si128(_mm_clmulepi64_si128(remainder, factors, 0x01), _mm_slli_si128(remainder, 8));
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(moved));
    const auto high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(moved, moved)));
    // high times x^64 reduced by the tables' one step, plus the low half; then the last bytes.
    const auto& t = CrcTables;
    const uint64_t reduced = t[7][high >> 56] ^ t[6][(high >> 48) & 0xFF] ^ t[5][(high >> 40) & 0xFF] ^
                             t[4][(high >> 32) & 0xFF] ^ t[3][(high >> 24) & 0xFF] ^ t[2][(high >> 16) & 0xFF] ^
                             t[1][(high >> 8) & 0xFF] ^ t[0][high & 0xFF];
    return Serial(data, size, reduced ^ low);
}

bool HasCarrylessMultiply() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return has;
}
#endif

} // namespace

uint64_t Crc64(const unsigned char* data, size_t size, uint64_t crc) {
#if defined(__x86_64__)
    if (size >= 16 && HasCarrylessMultiply())
        return Folded(data, size, crc);
#endif
    if (size >= 4 * LaneSize) {
        static const LaneShift shift;
        for (; size >= 4 * LaneSize; data += 4 * LaneSize, size -= 4 * LaneSize) {
            uint64_t a = crc, b = 0, c = 0, d = 0;
            for (size_t i = 0; i < LaneSize; i += 8) {
                a = Step(a, data + i);
                b = Step(b, data + LaneSize + i);
                c = Step(c, data + 2 * LaneSize + i);
                d = Step(d, data + 3 * LaneSize + i);
            }
            crc = shift(shift(shift(a) ^ b) ^ c) ^ d;
        }
    }
    return Serial(data, size, crc);
}
