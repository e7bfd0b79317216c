// The colour helpers of the model loaders: hexadecimal colour texts and the "Color" element.
#pragma once

#include <cstdint>
#include <string>

class TiXmlElement;

// "RRGGBB" (alpha 255) or "RRGGBBAA"; fewer than three bytes give all zeros.
void ParseHexColor(const std::string& text, uint8_t color[4]);
// Saving appends a "Color" child ("Type" "8888", "Red", "Green", "Blue", "Alpha"); loading
// reads the child's numeric attributes, each component taking the low byte of its value, and
// leaves missing or non-numeric ones alone. Always true.
bool SerializeXmlColor(TiXmlElement* node, uint8_t color[4], bool saving);
