// Texts of vectors and 4x4 matrices shared by the navigation records, scene, pages and the
// volume tools, and the conversion of voxel buffers to floats. Numbers print "%1.5f"
// (floating point) or "%d" (integers) with '.' whatever the locale.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Sixteen values in storage order: value 4 * r + c stands at row r, column c.
using Matrix4f = std::array<float, 16>;
using Matrix4d = std::array<double, 16>;

Matrix4f IdentityMatrix4f();

// The pattern with every "%x", "%y", "%z" (and "%w") replaced, in that order.
std::string FormatVector3d(const std::string& pattern, double x, double y, double z);
std::string FormatVector3i(int32_t x, int32_t y, int32_t z, const std::string& pattern);
std::string FormatVector3f(float x, float y, float z, const std::string& pattern);
std::string FormatVector4d(const std::string& pattern, double x, double y, double z, double w);
// "x\y\z".
std::string FormatPointText(double x, double y, double z);

// "%1.5f" of the value, as the vectors and matrices write their numbers.
std::string FormatFivePlaces(double value);
// "[" v0 "\t" v1 ... "\t" v15 "]", a line feed after the tab that ends each of the first three rows.
std::string MatrixToString(Matrix4d matrix);
// As MatrixToString with the given separator; line feeds only when lineBreaks is set.
std::string FormatMatrix4f(const std::string& separator, bool lineBreaks, Matrix4f matrix);
// The same text appended to text (the tracking dump writes four per message).
void AppendMatrix4f(std::string& text, const std::string& separator, bool lineBreaks, const Matrix4f& matrix);
Matrix4f TransposeMatrix4f(const Matrix4f& matrix);

// Writes count floats. Integers are converted to the nearest float; 32-bit floats are truncated
// toward zero to whole numbers (values beyond the 64-bit range, infinities and NaN keep their
// truncated value). Always true.
bool ConvertToFloat(const int8_t* source, size_t count, float* destination);
bool ConvertToFloat(const uint8_t* source, size_t count, float* destination);
bool ConvertToFloat(const int16_t* source, size_t count, float* destination);
bool ConvertToFloat(const uint16_t* source, size_t count, float* destination);
bool ConvertToFloat(const int32_t* source, size_t count, float* destination);
bool ConvertToFloat(const uint32_t* source, size_t count, float* destination);
bool ConvertToFloat(const float* source, size_t count, float* destination);
// The 32-bit float rule for one value; the scene applies it to 64-bit voxels in place.
double TruncateVoxelValue(double value);
