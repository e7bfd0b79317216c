// The colour helpers of the model loaders: hexadecimal colour texts and the "Color" element.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class TiXmlElement;

// "RRGGBB" (alpha 255) or "RRGGBBAA"; fewer than three bytes give all zeros.
void ParseHexColor(const std::string& text, uint8_t color[4]);
// Saving appends a "Color" child ("Type" "8888", "Red", "Green", "Blue", "Alpha"); loading
// reads the child's numeric attributes, each component taking the low byte of its value, and
// leaves missing or non-numeric ones alone. Always true.
bool SerializeXmlColor(TiXmlElement* node, uint8_t color[4], bool saving);

// A random colour (red, green, blue, alpha 255) for a new transfer-function point or segment:
// three draws of one process-wide generator seeded once from the monotonic clock, each keeping
// its low 8 bits (blue first, then green, then red). Any thread.
std::array<uint8_t, 4> RandomOpaqueColor();
