// One fuzz input: the first byte picks a record kind or list file, the rest is its bytes. A read
// must fail, or give a record whose rewritten bytes read back to the same record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace navigation_fuzz {

// Image meta, object meta, image, object, point, trajectory, tracking data, then the point,
// trajectory and tracking-data list files.
constexpr int KindCount = 10;

// Bytes of a valid input of that kind (selector byte included).
std::string SeedInput(int kind);

} // namespace navigation_fuzz

// False when a successful read does not survive its own rewrite.
bool FuzzNavigationRecords(const uint8_t* data, size_t size);
