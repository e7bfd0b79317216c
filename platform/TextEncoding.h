// Text inside the system is 8-bit Latin-1; SDL and X11 speak UTF-8. These convert at that border.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string Latin1ToUtf8(const std::string& text);
// The code points of a UTF-8 text; a malformed sequence yields U+FFFD for its first byte.
std::vector<uint32_t> Utf8CodePoints(const std::string& text);
