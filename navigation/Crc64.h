// The 64-bit checksum of OpenIGTLink message bodies (ECMA-182 polynomial, not reflected, no final
// inversion), eight bytes per step: the library's own routine takes one byte per step, which sets
// the pace of a tracking flood and of a large image.
#pragma once

#include <cstddef>
#include <cstdint>

// The checksum of size bytes continuing from crc (0 to start): Crc64(b, n, Crc64(a, m)) equals
// the checksum of a followed by b.
uint64_t Crc64(const unsigned char* data, size_t size, uint64_t crc = 0);
