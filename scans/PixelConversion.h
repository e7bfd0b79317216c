// Conversion of DCMTK's decoded (intermediate) pixel arrays into float voxels.
#pragma once

#include <cstddef>
#include <cstdint>

// Each value converted exactly as the integer's value (rounded to the nearest float), in order.
bool ConvertPixelsToFloat(const uint8_t* source, size_t count, float* destination);
bool ConvertPixelsToFloat(const int8_t* source, size_t count, float* destination);
bool ConvertPixelsToFloat(const uint16_t* source, size_t count, float* destination);
bool ConvertPixelsToFloat(const int16_t* source, size_t count, float* destination);
bool ConvertPixelsToFloat(const uint32_t* source, size_t count, float* destination);
bool ConvertPixelsToFloat(const int32_t* source, size_t count, float* destination);

// By DCMTK's representation number (0 unsigned 8-bit ... 5 signed 32-bit); false for others.
bool ConvertPixelsToFloat(int representation, const void* source, size_t count, float* destination);

// value * slope + intercept in double precision, stored as float: DCMTK's own modality
// transformation keeps integers, which truncates fractional rescale values.
bool RescalePixelsToFloat(int representation, const void* source, size_t count, double slope, double intercept,
                          float* destination);
