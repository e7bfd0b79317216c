/*
 * Formats, parses, searches, edits and converts text, and stores strings in binary streams. Number
 * formatting and parsing go through ScopedCLocale and character tests through CLocale, so results
 * do not depend on the user's language settings. The editing functions return a new string and
 * leave their arguments alone; unusable positions, counts or search texts mostly give the text
 * back unchanged or an empty string. WriteStringToStream and ReadStringFromStream are a pair and
 * must agree on one layout. The only shared state is the locale object, made at first use.
 */
#include "foundation/StringHelpers.h"

#include "foundation/Resources.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <istream>
#include <locale.h>
#include <ostream>

namespace {

// The "C" locale, made once and never freed: numbers are written and read with '.' and
// bytes 128..255 are neither white space nor letters, whatever the process locale says.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the "C" locale for a scope (other threads are unaffected).
class ScopedCLocale {
  public:
    ScopedCLocale() {
        // When the locale could not be made, previous_ stays null, the thread keeps its own locale
        // and the destructor has nothing to restore.
        if (CLocale() != static_cast<locale_t>(nullptr))
            previous_ = uselocale(CLocale());
    }
    ~ScopedCLocale() {
        if (previous_ != static_cast<locale_t>(nullptr))
            uselocale(previous_);
    }
    // A copy would restore the earlier locale a second time, possibly while another scope is still
    // active.
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

  private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// The cast matters: a plain char above 127 can be negative, which the character test does not
// accept.
bool IsSpace(char c) {
    return isspace_l(static_cast<unsigned char>(c), CLocale()) != 0;
}

// Gives an empty string for a null format, a formatting error or an empty result; a caller cannot
// tell these apart.
std::string FormatList(const char* format, va_list arguments) {
    if (format == nullptr)
        return {};
    ScopedCLocale cLocale;
    // Most texts fit the stack buffer and are formatted once; longer ones a second time.
    char buffer[256];
    // Formatting uses up an argument list, so the first attempt works on a copy and the original
    // stays unread for a second one.
    va_list first;
    va_copy(first, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, first);
    va_end(first);
    if (length <= 0)
        return {};
    // The returned length leaves out the terminating zero: 255 characters still fit the buffer,
    // 256 go to the second pass.
    if (static_cast<size_t>(length) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length), '\0');
    // The extra byte is the string's own terminator, which is overwritten with the same zero.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

// Writes the low byte first by shifting, whatever the host's byte order: 5 becomes 05 00 00 00.
void PutInt32(std::ostream& stream, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
    stream.write(bytes, 4);
}

// Leaves value untouched when fewer than four bytes remain.
bool GetInt32(std::istream& stream, int32_t& value) {
    unsigned char bytes[4];
    stream.read(reinterpret_cast<char*>(bytes), 4);
    if (stream.gcount() != 4)
        return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                 (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
    return true;
}

} // namespace

std::string FormatString(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatList(format, arguments);
    va_end(arguments);
    return text;
}

// The time counts seconds since 1970 and is shown in UTC, not local time. A time whose year cannot
// be represented gives an empty string.
std::string FormatTime(const char* format, int64_t time) {
    if (format == nullptr)
        return {};
    const auto seconds = static_cast<time_t>(time);
    std::tm fields{};
    if (gmtime_r(&seconds, &fields) == nullptr)
        return {};
    // Holds 63 characters and the terminator; a longer result makes strftime_l return 0, hence an
    // empty string.
    char buffer[64];
    const size_t length = strftime_l(buffer, sizeof buffer, format, &fields, CLocale());
    return std::string(buffer, length);
}

// Returns the variable it fills, so the call can stand where the value is needed.
int64_t& GetCurrentTime64(int64_t& out) {
    out = static_cast<int64_t>(std::time(nullptr));
    return out;
}

std::string ToString(const char* text) {
    return text ? std::string(text) : std::string();
}
// A char is text and an unsigned char a number: 'A' gives "A", while the unsigned value 65 gives
// "65".
std::string ToString(char value) {
    return std::string(1, value);
}
std::string ToString(unsigned char value) {
    return FormatString("%hhu", value);
}
std::string ToString(unsigned short value) {
    return FormatString("%hu", value);
}
std::string ToString(uint32_t value) {
    return FormatString("%u", value);
}
std::string ToString(int32_t value) {
    return FormatString("%d", value);
}
std::string ToString(int64_t value) {
    return FormatString("%lld", static_cast<long long>(value));
}
std::string ToString(bool value) {
    return value ? "1" : "0";
}
// Keeps five decimals and rounds the rest: 0.5 gives "0.50000".
std::string ToString(double value) {
    return FormatString("%1.5f", value);
}
std::string ToString(const std::string& text) {
    return text;
}

// Tests only that a number stands at the front, after optional white space: "12abc" and "3.7"
// pass, "abc" and an empty text do not.
bool IsInteger(const std::string& text) {
    ScopedCLocale cLocale;
    long long value = 0;
    return std::sscanf(text.c_str(), "%lld", &value) == 1;
}

// Like IsInteger, it ignores what follows the number; exponents such as "1e5" count as part of it.
bool IsNumber(const std::string& text) {
    ScopedCLocale cLocale;
    double value = 0;
    return std::sscanf(text.c_str(), "%lf", &value) == 1;
}

// Reads the leading number and ignores the rest, so "12.9" gives 12. Text without a number gives
// 0, which only IsInteger can tell from a real zero.
int32_t ToInt(const std::string& text) {
    ScopedCLocale cLocale;
    int value = 0;
    if (std::sscanf(text.c_str(), "%d", &value) != 1)
        return 0;
    return value;
}

float ToFloat(const std::string& text) {
    ScopedCLocale cLocale;
    float value = 0;
    if (std::sscanf(text.c_str(), "%f", &value) != 1)
        return 0;
    return value;
}

double ToDouble(const std::string& text) {
    ScopedCLocale cLocale;
    double value = 0;
    if (std::sscanf(text.c_str(), "%lf", &value) != 1)
        return 0;
    return value;
}

// A start outside the text or a count below one gives an empty string, and a count that is too
// large is cut: "abcdef" from 4 with count 10 gives "ef".
std::string SubString(const std::string& text, int64_t start, int64_t count) {
    const auto length = static_cast<int64_t>(text.size());
    if (start < 0 || count <= 0 || start >= length)
        return {};
    // Comparing with what is left avoids start + count, which could overflow for a very large
    // count.
    const int64_t available = length - start;
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(count < available ? count : available));
}

// A null search acts as an empty one and is found at 0; a text that does not occur gives npos.
size_t FindSubstring(const std::string& text, const char* search) {
    return text.find(search ? search : "");
}

// Occurrences do not overlap: "aa" is counted twice in "aaaa". An empty search must leave early,
// since it would match without moving forward.
int32_t CountOccurrences(const std::string& text, const std::string& search) {
    if (search.empty())
        return 0;
    int32_t count = 0;
    for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, at + search.size()))
        ++count;
    return count;
}

std::string TrimWhitespace(const std::string& text) {
    size_t first = 0;
    while (first < text.size() && IsSpace(text[first]))
        ++first;
    size_t end = text.size();
    // Stops at first, so a text of nothing but white space ends as an empty string instead of
    // running below its start.
    while (end > first && IsSpace(text[end - 1]))
        --end;
    return text.substr(first, end - first);
}

// Removes the character at both ends only: trimming 'x' from "xxaxbx" gives "axb". Once the first
// search succeeds the second must too, as some other character exists.
std::string TrimChar(const std::string& text, char character) {
    const size_t first = text.find_first_not_of(character);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(character) - first + 1);
}

// Mind the order of the arguments: the replacement comes first and the text to change last.
// ReplaceAll takes them in the same order.
std::string ReplaceFirst(const std::string& replacement, const std::string& search, const std::string& text) {
    if (search.empty())
        return text;
    const size_t at = text.find(search);
    if (at == std::string::npos)
        return text;
    std::string result = text;
    result.replace(at, search.size(), replacement);
    return result;
}

// Copies into a new string and goes on behind each match in the source, so inserted text is not
// searched again: replacing "a" by "aa" in "aba" gives "aabaa" and ends.
std::string ReplaceAll(const std::string& replacement, const std::string& search, const std::string& text) {
    if (search.empty() || text.empty())
        return text;
    std::string result;
    result.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, from)) {
        result.append(text, from, at - from);
        result += replacement;
        from = at + search.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

// Unlike ReplaceAll, this also removes occurrences that a removal creates: taking "ab" out of
// "aabb" leaves "ab", which goes too, and the result is empty.
std::string RemoveAll(const std::string& search, const std::string& text) {
    if (search.empty())
        return text;
    std::string result = text;
    // A removal can only form a new occurrence that ends after the removed place, so the
    // search may resume search.size() - 1 characters before it; this is the same as
    // restarting from the beginning each time.
    size_t from = 0;
    // Each removal shortens the text by at least one character, so this bound does not cut the
    // work short.
    for (size_t removals = 0; removals < text.size(); ++removals) {
        const size_t at = result.find(search, from);
        if (at == std::string::npos)
            break;
        result.erase(at, search.size());
        // Near the start the subtraction would wrap around, so the search begins at 0 instead.
        from = at >= search.size() - 1 ? at - (search.size() - 1) : 0;
    }
    return result;
}

// Changes only a to z; the bytes of multi-byte UTF-8 characters stay as they are.
std::string ToUpper(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        c = static_cast<char>(toupper_l(static_cast<unsigned char>(c), CLocale()));
    return result;
}

std::string ToLower(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        c = static_cast<char>(tolower_l(static_cast<unsigned char>(c), CLocale()));
    return result;
}

// The count is the number of zeros added, not a final width: "7" with 2 gives "007".
std::string PadWithZeros(const std::string& text, int32_t count) {
    if (count <= 0)
        return text;
    return std::string(static_cast<size_t>(count), '0') + text;
}

std::string AppendRepeatedChar(const std::string& text, int32_t count, char character) {
    if (count <= 0)
        return text;
    return text + std::string(static_cast<size_t>(count), character);
}

// Positions are clamped, not refused: a negative one inserts at the front and one past the end
// appends, where the string's own insert would throw.
std::string InsertText(const std::string& text, int64_t position, const std::string& insertion) {
    std::string result = text;
    if (position < 0)
        position = 0;
    if (position >= static_cast<int64_t>(result.size()))
        result += insertion;
    else
        result.insert(static_cast<size_t>(position), insertion);
    return result;
}

std::string EraseChar(const std::string& text, int64_t position) {
    if (position < 0 || position >= static_cast<int64_t>(text.size()))
        return text;
    std::string result = text;
    result.erase(static_cast<size_t>(position), 1);
    return result;
}

// Empty pieces at the front and in the middle are kept, but none is added after a final separator:
// "a,,b," gives "a", "" and "b".
std::vector<std::string> SplitString(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    // Counted beforehand so that the list is allocated once; the count plus one is the largest
    // possible number of pieces.
    size_t separators = 0;
    for (char c : text)
        separators += c == separator ? 1 : 0;
    pieces.reserve(separators + 1);
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
        pieces.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    if (from < text.size())
        pieces.push_back(text.substr(from));
    return pieces;
}

// Layout: length + 1, length, the bytes, a zero byte. "abc" is stored as 04 00 00 00, 03 00 00 00,
// 61 62 63 00. A text too long for the size field writes nothing and sets the stream's fail bit.
void WriteStringToStream(const std::string& text, std::ostream& stream) {
    if (!stream)
        return;
    // The stored size is a signed 32-bit text length + 1.
    if (text.size() >= static_cast<size_t>(INT32_MAX)) {
        stream.setstate(std::ios::failbit);
        return;
    }
    const auto length = static_cast<int32_t>(text.size());
    PutInt32(stream, length + 1);
    PutInt32(stream, length);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.put('\0');
}

// Sets the stream's fail bit on malformed or short data and leaves text as it was.
bool ReadStringFromStream(std::istream& stream, std::string& text) {
    if (!stream)
        return false;
    int32_t storedSize = 0;
    int32_t length = 0;
    // Both numbers come from the stream, so the size is checked before it decides how much memory
    // is allocated. The length must be smaller than the size, which counts the zero byte too.
    if (!GetInt32(stream, storedSize) || storedSize < 1 || storedSize > MaxStoredStringSize ||
        !GetInt32(stream, length) || length < 0 || length >= storedSize) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    std::vector<char> stored(static_cast<size_t>(storedSize));
    stream.read(stored.data(), storedSize);
    // The text ends at the first zero byte, not at the stored length, and a block without one is
    // refused.
    const auto end = std::find(stored.begin(), stored.end(), '\0');
    if (stream.gcount() != storedSize || end == stored.end()) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    text.assign(stored.begin(), end);
    return true;
}

// Takes two digits per byte and ignores an odd last one: "0A1" gives the single byte 0x0A. A pair
// that does not begin with a number becomes 0.
std::vector<unsigned char> HexToBytes(const std::string& text) {
    std::vector<unsigned char> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
        bytes[i] = static_cast<unsigned char>(std::strtol(pair, nullptr, 16));
    }
    return bytes;
}

std::string BytesToHex(const std::vector<unsigned char>& bytes) {
    return BytesToHex(bytes.data(), bytes.size());
}

// Null bytes give an empty text whatever the count.
std::string BytesToHex(const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    if (bytes == nullptr)
        return text;
    text.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string BytesToString(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string LoadTextResource(uint16_t id) {
    const ResourceBytes resource = FindResource("TEXT", id);
    if (!resource)
        return {};
    std::string text(reinterpret_cast<const char*>(resource.data), resource.size);
    // The zero byte becomes part of the string, so its size is one more than the resource's. A
    // missing resource returns without it and is truly empty.
    text += '\0';
    return text;
}

// Gives eight digits with alpha last: 255, 128, 0, 255 becomes "FF8000FF".
std::string FormatColorHex(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha) {
    const unsigned char bytes[4] = {red, green, blue, alpha};
    return BytesToHex(bytes, 4);
}

// Counts open elements in one pass without parsing or recursion, and stops at the first start tag
// that goes too deep. With limit 1, "<a><b/></a>" passes and "<a><b></b></a>" does not.
bool XmlNestingAtMost(const std::string& text, int32_t limit) {
    const size_t size = text.size();
    // Gives the place behind the end mark, or the end of the text when the mark is missing, which
    // then ends the loop.
    auto skipPast = [&](size_t from, const char* end) {
        const size_t found = text.find(end, from);
        return found == std::string::npos ? size : found + std::strlen(end);
    };
    int64_t depth = 0;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        // Comments and CDATA are tested before the general "<!" case, which would match them too
        // and stop at the first '>' inside, so that tags in their contents would be counted.
        if (text.compare(at, 4, "<!--") == 0) {
            at = skipPast(at + 4, "-->");
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            at = skipPast(at + 9, "]]>");
        } else if (text.compare(at, 2, "<?") == 0) {
            at = skipPast(at + 2, "?>");
        } else if (text.compare(at, 2, "<!") == 0) {
            at = skipPast(at + 2, ">");
        } else if (text.compare(at, 2, "</") == 0) {
            // Held at zero, so surplus end tags cannot offset the depth of elements that follow.
            depth = std::max<int64_t>(0, depth - 1);
            at = skipPast(at + 2, ">");
        } else {
            char quote = 0;
            size_t end = at + 1;
            for (; end < size; ++end) {
                const char c = text[end];
                // Inside quotes only the same quote character counts, so the '>' in <a t="x>y">
                // does not end the tag.
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // An element closed by "/>" holds nothing and adds no depth. A tag cut off by the end
            // of the text counts as opened.
            const bool selfClosing = end < size && end > at + 1 && text[end - 1] == '/';
            if (!selfClosing && ++depth > limit)
                return false;
            at = end < size ? end + 1 : size;
        }
    }
    return true;
}
