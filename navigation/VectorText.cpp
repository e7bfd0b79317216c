#include "navigation/VectorText.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/StringHelpers.h"

namespace {

// "%1.5f" of a value that a float holds exactly, without printf: the value is m * 2^e with m
// below 2^24, so m * 10^5 fits 64 bits and the rounding to five places is exact, ties to even,
// as glibc rounds. Writes at most WrittenBytes bytes from out (fewer are the number) and returns
// the number's end; null (nothing written) for other values, which printf formats.
constexpr size_t WrittenBytes = 32;
char* WriteFivePlacesOfFloat(char* out, double value) {
    const auto single = static_cast<float>(value);
    if (!std::isfinite(value) || std::fabs(value) >= 1e12 || static_cast<double>(single) != value)
        return nullptr;
    uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof bits);
    const uint32_t field = (bits >> 23) & 0xFFu;
    // |value| = mantissa * 2^power.
    const uint64_t mantissa = field == 0 ? (bits & 0x7FFFFFu) : ((bits & 0x7FFFFFu) | 0x800000u);
    const int power = field == 0 ? -149 : static_cast<int>(field) - 150;
    const uint64_t scaled = mantissa * 100000u; // below 2^41
    uint64_t units = 0;                         // |value| * 10^5, rounded
    if (power >= 0) {
        units = scaled << power; // |value| < 2^40: below 2^57
    } else if (power > -42) {
        const int down = -power;
        units = scaled >> down;
        const uint64_t rest = scaled & ((uint64_t{1} << down) - 1);
        const uint64_t half = uint64_t{1} << (down - 1);
        if (rest > half || (rest == half && (units & 1) != 0))
            ++units;
    } // else below half a unit of the fifth place (scaled < 2^41 <= half): 0
    // Two digits a step (the tracking dump writes 64 numbers per message), straight into out:
    // a copy from a scratch buffer right after its bytes were stored waits for those stores.
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    uint64_t whole = units / 100000u;
    const auto places = static_cast<uint32_t>(units % 100000u);
    char* at = out;
    if (std::signbit(value))
        *at++ = '-';
    if (whole < 10) {
        *at++ = static_cast<char>('0' + whole);
    } else if (whole < 100) {
        std::memcpy(at, pairs + 2 * whole, 2);
        at += 2;
    } else {
        int digits = 3;
        for (uint64_t limit = 1000; whole >= limit && digits < 20; limit *= 10)
            ++digits;
        char* back = at + digits;
        for (; whole >= 100; whole /= 100) {
            back -= 2;
            std::memcpy(back, pairs + 2 * (whole % 100), 2);
        }
        if (whole >= 10)
            std::memcpy(back - 2, pairs + 2 * whole, 2);
        else
            back[-1] = static_cast<char>('0' + whole);
        at += digits;
    }
    at[0] = '.';
    at[1] = static_cast<char>('0' + places / 10000);
    std::memcpy(at + 2, pairs + 2 * (places / 100 % 100), 2);
    std::memcpy(at + 4, pairs + 2 * (places % 100), 2);
    return at + 6;
}

void AppendNumber(std::string& text, double value) {
    char number[WrittenBytes];
    if (char* const end = WriteFivePlacesOfFloat(number, value))
        text.append(number, end);
    else
        text += FormatString("%1.5f", value);
}

std::string FormatNumber(double value) {
    std::string text;
    AppendNumber(text, value);
    return text;
}

std::string ReplacePlaceholders(std::string text, const std::string* values, size_t count) {
    static const char* const placeholders[] = {"%x", "%y", "%z", "%w"};
    for (size_t i = 0; i < count; ++i)
        text = ReplaceAll(values[i], placeholders[i], text);
    return text;
}

template <typename Value>
void AppendMatrix(std::string& text, const std::string& separator, bool lineBreaks, const Value* values) {
    // Gathered in a buffer of its own and appended at once (the tracking dump writes four
    // matrices per message).
    char buffer[1024];
    char* at = buffer;
    const auto flush = [&] {
        text.append(buffer, at);
        at = buffer;
    };
    const bool shortSeparator = separator.size() <= 64;
    *at++ = '[';
    for (int k = 0; k < 16; ++k) {
        if (static_cast<size_t>(buffer + sizeof buffer - at) < WrittenBytes + 64 + 2)
            flush();
        if (char* const end = WriteFivePlacesOfFloat(at, static_cast<double>(values[k]))) {
            at = end;
        } else {
            flush();
            AppendNumber(text, static_cast<double>(values[k]));
        }
        if (k != 15) {
            if (shortSeparator) {
                std::memcpy(at, separator.data(), separator.size());
                at += separator.size();
            } else {
                flush();
                text += separator;
            }
        }
        if (lineBreaks && (k == 3 || k == 7 || k == 11))
            *at++ = '\n';
    }
    *at++ = ']';
    flush();
}

template <typename Value> std::string FormatMatrix(const std::string& separator, bool lineBreaks, const Value* values) {
    std::string text;
    AppendMatrix(text, separator, lineBreaks, values);
    return text;
}

template <typename Source> bool ConvertIntegers(const Source* source, size_t count, float* destination) {
    for (size_t i = 0; i < count; ++i)
        destination[i] = static_cast<float>(source[i]);
    return true;
}

} // namespace

Matrix4f IdentityMatrix4f() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

std::string FormatVector3d(const std::string& pattern, double x, double y, double z) {
    const std::string values[] = {FormatNumber(x), FormatNumber(y), FormatNumber(z)};
    return ReplacePlaceholders(pattern, values, 3);
}

std::string FormatVector3i(int32_t x, int32_t y, int32_t z, const std::string& pattern) {
    const std::string values[] = {FormatString("%d", x), FormatString("%d", y), FormatString("%d", z)};
    return ReplacePlaceholders(pattern, values, 3);
}

std::string FormatVector3f(float x, float y, float z, const std::string& pattern) {
    return FormatVector3d(pattern, x, y, z);
}

std::string FormatVector4d(const std::string& pattern, double x, double y, double z, double w) {
    const std::string values[] = {FormatNumber(x), FormatNumber(y), FormatNumber(z), FormatNumber(w)};
    return ReplacePlaceholders(pattern, values, 4);
}

std::string FormatPointText(double x, double y, double z) {
    return FormatVector3d("%x\\%y\\%z", x, y, z);
}

std::string MatrixToString(Matrix4d matrix) {
    return FormatMatrix("\t", true, matrix.data());
}

std::string FormatFivePlaces(double value) {
    return FormatNumber(value);
}

std::string FormatMatrix4f(const std::string& separator, bool lineBreaks, Matrix4f matrix) {
    return FormatMatrix(separator, lineBreaks, matrix.data());
}

void AppendMatrix4f(std::string& text, const std::string& separator, bool lineBreaks, const Matrix4f& matrix) {
    AppendMatrix(text, separator, lineBreaks, matrix.data());
}

Matrix4f TransposeMatrix4f(const Matrix4f& matrix) {
    Matrix4f result{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result[4 * j + i] = matrix[4 * i + j];
    return result;
}

bool ConvertToFloat(const int8_t* source, size_t count, float* destination) {
    return ConvertIntegers(source, count, destination);
}
bool ConvertToFloat(const uint8_t* source, size_t count, float* destination) {
    return ConvertIntegers(source, count, destination);
}
bool ConvertToFloat(const int16_t* source, size_t count, float* destination) {
    return ConvertIntegers(source, count, destination);
}
bool ConvertToFloat(const uint16_t* source, size_t count, float* destination) {
    return ConvertIntegers(source, count, destination);
}
bool ConvertToFloat(const int32_t* source, size_t count, float* destination) {
    return ConvertIntegers(source, count, destination);
}
bool ConvertToFloat(const uint32_t* source, size_t count, float* destination) {
    return ConvertIntegers(source, count, destination);
}

double TruncateVoxelValue(double value) {
    // The whole-number step goes through a 64-bit integer; outside its range (and for NaN) that
    // conversion is undefined, and truncation gives the same whole number anyway.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!(value > -limit && value < limit))
        return std::trunc(value);
    return static_cast<double>(static_cast<int64_t>(value));
}

bool ConvertToFloat(const float* source, size_t count, float* destination) {
    for (size_t i = 0; i < count; ++i)
        destination[i] = static_cast<float>(TruncateVoxelValue(source[i]));
    return true;
}
