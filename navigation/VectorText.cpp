#include "navigation/VectorText.h"

#include <cmath>

#include "foundation/StringHelpers.h"

namespace {

std::string FormatNumber(double value) {
    return FormatString("%1.5f", value);
}

std::string ReplacePlaceholders(std::string text, const std::string* values, size_t count) {
    static const char* const placeholders[] = {"%x", "%y", "%z", "%w"};
    for (size_t i = 0; i < count; ++i)
        text = ReplaceAll(values[i], placeholders[i], text);
    return text;
}

template <typename Value> std::string FormatMatrix(const std::string& separator, bool lineBreaks, const Value* values) {
    std::string text = "[";
    for (int k = 0; k < 16; ++k) {
        text += FormatNumber(static_cast<double>(values[k]));
        if (k != 15)
            text += separator;
        if (lineBreaks && (k == 3 || k == 7 || k == 11))
            text += "\n";
    }
    return text + "]";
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

std::string FormatMatrix4f(const std::string& separator, bool lineBreaks, Matrix4f matrix) {
    return FormatMatrix(separator, lineBreaks, matrix.data());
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
