// The parts of the .draw file format that the body area's SaveDrawn and LoadDrawn put together.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

class BodyArea;

// "x\y", each "%1.5f" ('.' whatever the locale).
std::string FormatLocation(double x, double y);
// Four values, 0 where the backslash-separated part is missing or no finite number.
std::array<double, 4> ParseNumberList(const std::string& text);
// The compact "Slices" document of every slice's free-hand drawing.
std::string BuildDrawDocument(const BodyArea& area);
// int32 length of the text, then zlib (level 9) of the text and one zero byte.
bool EncodeDrawFile(const std::string& text, std::string& bytes);
// The text of a container whose length is 0 or more and below 100 x the file size and whose
// stream inflates; nothing otherwise (the bytes are then read as plain XML).
std::optional<std::string> DecodeDrawFile(const std::vector<unsigned char>& bytes);
