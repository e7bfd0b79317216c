#include "navigation/Crc64.h"

#include <array>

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

} // namespace

uint64_t Crc64(const unsigned char* data, size_t size, uint64_t crc) {
    const auto& t = CrcTables;
    for (; size >= 8; data += 8, size -= 8) {
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word = (word << 8) | data[i];
        crc ^= word;
        crc = t[7][crc >> 56] ^ t[6][(crc >> 48) & 0xFF] ^ t[5][(crc >> 40) & 0xFF] ^ t[4][(crc >> 32) & 0xFF] ^
              t[3][(crc >> 24) & 0xFF] ^ t[2][(crc >> 16) & 0xFF] ^ t[1][(crc >> 8) & 0xFF] ^ t[0][crc & 0xFF];
    }
    for (; size > 0; ++data, --size)
        crc = t[0][(crc >> 56) ^ *data] ^ (crc << 8);
    return crc;
}
