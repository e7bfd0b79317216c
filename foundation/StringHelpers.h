// Text and number helpers on 8-bit strings, and the stream string layout of the system's
// binary record files. Every function returns a new value and leaves its inputs alone.
// Numbers are written and read with '.' whatever the process locale.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// printf-style formatting into a new string of any length.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// UTC calendar fields of a C time through strftime into 64 bytes: at most 63 characters,
// empty for an invalid time or a result that does not fit.
std::string FormatTime(const char* format, int64_t time);
// Stores the current C time into the caller's variable and returns it.
int64_t& GetCurrentTime64(int64_t& out);

std::string ToString(const char* text); // null gives ""
std::string ToString(char value);
std::string ToString(unsigned char value);
std::string ToString(unsigned short value);
std::string ToString(uint32_t value);
std::string ToString(int32_t value);
std::string ToString(int64_t value);
std::string ToString(bool value);
std::string ToString(double value); // "%1.5f"
std::string ToString(const std::string& text);

// Parse from the start of the text (leading white space skipped, stops at the first
// character that does not fit, so "12abc" reads as 12).
bool IsInteger(const std::string& text);
bool IsNumber(const std::string& text);
int32_t ToInt(const std::string& text);
float ToFloat(const std::string& text);
double ToDouble(const std::string& text);

// At most count characters from start; negative or out-of-range values give "".
std::string SubString(const std::string& text, int64_t start, int64_t count);
// Position of the first occurrence, std::string::npos when absent; null searches "".
size_t FindSubstring(const std::string& text, const char* search);
// Non-overlapping occurrences from the start; an empty search text counts 0.
int32_t CountOccurrences(const std::string& text, const std::string& search);

std::string TrimWhitespace(const std::string& text);
std::string TrimChar(const std::string& text, char character);

std::string ReplaceFirst(const std::string& replacement, const std::string& search, const std::string& text);
std::string ReplaceAll(const std::string& replacement, const std::string& search, const std::string& text);
std::string RemoveAll(const std::string& search, const std::string& text);

std::string ToUpper(const std::string& text);
std::string ToLower(const std::string& text);
// count '0' characters before the text; a negative count leaves the text unchanged.
std::string PadWithZeros(const std::string& text, int32_t count);
std::string AppendRepeatedChar(const std::string& text, int32_t count, char character);

std::string InsertText(const std::string& text, int64_t position, const std::string& insertion);
std::string EraseChar(const std::string& text, int64_t position);

// Pieces between separators; empty inner and first pieces kept, an empty last piece dropped.
std::vector<std::string> SplitString(const std::string& text, char separator);

// False when the XML text nests elements deeper than the limit (a recursive parser would run out
// of stack). Declarations, comments, CDATA and quoted attribute values are skipped; an unclosed
// element counts as open.
bool XmlNestingAtMost(const std::string& text, int32_t limit);

// Stream string layout: int32 stored size (length + 1), int32 length, bytes, one zero byte.
// Largest stored size a reader accepts.
constexpr int32_t MaxStoredStringSize = 1048576;
void WriteStringToStream(const std::string& text, std::ostream& stream);
// False (failbit set, text unchanged) for a failed stream or a record outside the limits.
bool ReadStringFromStream(std::istream& stream, std::string& text);

std::vector<unsigned char> HexToBytes(const std::string& text);
std::string BytesToHex(const std::vector<unsigned char>& bytes); // upper case
std::string BytesToHex(const unsigned char* bytes, size_t count);
std::string BytesToString(const std::vector<unsigned char>& bytes);

// The "TEXT" resource of that id, followed by one zero character that is part of the
// string; "" when there is none.
std::string LoadTextResource(uint16_t id);

// "%02X" of red, green, blue and alpha, in that order.
std::string FormatColorHex(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha);
