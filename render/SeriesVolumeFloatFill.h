// The passes that make a float series volume, each split over a few threads: the value range as
// ITK's MinimumMaximumImageCalculator finds it, the rescale onto 0..1 as ITK's
// RescaleIntensityImageFilter computes it, and the filling of the voxels with their SHA-1
// identity hashed behind the fill. The results equal those of the toolkit's filters bit for bit.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Reads values [first, last) of a scan as floats into out (last - first of them). Called from
// several threads at once, for ranges that do not overlap.
using FloatValueReader = std::function<void(size_t first, size_t last, float* out)>;

// The least and the greatest value as ITK's calculator finds them: NaN is passed over, of equal
// values (0 and -0) the first one counts, and without any number they stay FLT_MAX and -FLT_MAX.
struct FloatValueRange {
    float minimum;
    float maximum;
};
FloatValueRange FindFloatValueRange(const float* values, size_t count);
// negativeZeros: whether the reader may give -0 (only then does the first of 0 and -0 matter).
FloatValueRange FindFloatValueRange(size_t count, const FloatValueReader& read, bool negativeZeros);

// ITK's rescale onto 0..1 of an image of that range: value x factor + offset in double, made a
// float, then clamped to 0..1 (NaN stays NaN).
struct UnitRescale {
    double factor = 1.0;
    double offset = 0.0;

    static UnitRescale ForRange(float minimum, float maximum);
    float operator()(float value) const {
        const double scaled = static_cast<double>(value) * factor + offset;
        float result = static_cast<float>(scaled);
        result = result > 1.0f ? 1.0f : result;
        result = result < 0.0f ? 0.0f : result;
        return result;
    }
    void Apply(float* values, size_t count) const;
    void Apply(const float* from, float* to, size_t count) const;
};

// Sizes voxels to count values (new ones 0), for a fill of all of them. Fresh memory is backed by
// huge pages where the kernel has them and is first touched on a few threads: each page's first
// write costs a fault (in a virtual machine a dear one), and 300 MB of them on one thread take
// half a second.
void ResizeVoxels(std::vector<float>& voxels, size_t count);

// Values per part of a fill: 1 MiB, so the identity's hashing follows the fill closely.
constexpr size_t FillChunkValues = size_t(1) << 18;

// Fills voxels[0, count) by fill(first, last) on a few threads, chunk values at a time, while the
// calling thread hashes the finished chunks in order. Gives the upper-case hexadecimal SHA-1 of
// the count floats' bytes (what GetIdentity computes), or "" when hash is false. fill must not
// throw. threads 0: as many as are worth it on this machine.
std::string FillVoxelsHashed(float* voxels, size_t count, bool hash, const std::function<void(size_t, size_t)>& fill,
                             size_t chunk = FillChunkValues, size_t threads = 0);
