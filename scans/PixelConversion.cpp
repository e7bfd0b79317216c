/*
 * Turns integer pixel arrays of six element types into floats, either value for value or with a
 * slope and intercept. The entry points that take a representation number go through Dispatch,
 * which casts the untyped pointer once, so the loops themselves run on a fixed type. The result is
 * false just for a number outside 0 to 5, and then neither array is touched.
 */
#include "scans/PixelConversion.h"

namespace {

// Takes four values a round and the remainder singly: with count 10 the first loop stops at i = 8
// and the second does 8 and 9. The destination must have room for count floats.
template <typename Source> bool Convert(const Source* source, size_t count, float* destination) {
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        destination[i] = static_cast<float>(source[i]);
        destination[i + 1] = static_cast<float>(source[i + 1]);
        destination[i + 2] = static_cast<float>(source[i + 2]);
        destination[i + 3] = static_cast<float>(source[i + 3]);
    }
    for (; i < count; ++i)
        destination[i] = static_cast<float>(source[i]);
    return true;
}

// Narrows to float only at the end, so a 32-bit value such as 16777217, which a float cannot hold,
// enters the product exactly. With slope 0.5 and intercept -10, a stored 25 becomes 2.5.
template <typename Source>
bool Rescale(const Source* source, size_t count, double slope, double intercept, float* destination) {
    for (size_t i = 0; i < count; ++i)
        destination[i] = static_cast<float>(static_cast<double>(source[i]) * slope + intercept);
    return true;
}

// The action is a generic lambda, compiled once per pointer type. The number must match the
// elements source really points to, as the cast cannot check it.
template <typename Action> bool Dispatch(int representation, const void* source, Action action) {
    switch (representation) {
    case 0:
        return action(static_cast<const uint8_t*>(source));
    case 1:
        return action(static_cast<const int8_t*>(source));
    case 2:
        return action(static_cast<const uint16_t*>(source));
    case 3:
        return action(static_cast<const int16_t*>(source));
    case 4:
        return action(static_cast<const uint32_t*>(source));
    case 5:
        return action(static_cast<const int32_t*>(source));
    default:
        return false;
    }
}

} // namespace

bool ConvertPixelsToFloat(const uint8_t* source, size_t count, float* destination) {
    return Convert(source, count, destination);
}
bool ConvertPixelsToFloat(const int8_t* source, size_t count, float* destination) {
    return Convert(source, count, destination);
}
bool ConvertPixelsToFloat(const uint16_t* source, size_t count, float* destination) {
    return Convert(source, count, destination);
}
bool ConvertPixelsToFloat(const int16_t* source, size_t count, float* destination) {
    return Convert(source, count, destination);
}
bool ConvertPixelsToFloat(const uint32_t* source, size_t count, float* destination) {
    return Convert(source, count, destination);
}
bool ConvertPixelsToFloat(const int32_t* source, size_t count, float* destination) {
    return Convert(source, count, destination);
}

// The inner call has three arguments, so it resolves to the typed overload and not back to this
// function.
bool ConvertPixelsToFloat(int representation, const void* source, size_t count, float* destination) {
    return Dispatch(representation, source,
                    [&](const auto* typed) { return ConvertPixelsToFloat(typed, count, destination); });
}

bool RescalePixelsToFloat(int representation, const void* source, size_t count, double slope, double intercept,
                          float* destination) {
    return Dispatch(representation, source,
                    [&](const auto* typed) { return Rescale(typed, count, slope, intercept, destination); });
}
