#include "render/SeriesVolumeFloatFill.h"

#include <itkMath.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/LargeBuffers.h"
#include "foundation/ParallelParts.h"
#include "foundation/Sha.h"

namespace {

// Values one part of the range pass reads into its own buffer at a time.
constexpr size_t BlockValues = 4096;
// Fewer values than this are not worth a thread of the range pass.
constexpr size_t RangePartValues = size_t(1) << 16;

// Eight running ranges, one per lane, so the compiler keeps them in vector registers. Each lane
// compares like ITK's calculator; only the order of equal values across lanes is lost, which
// the callers restore for 0 and -0.
struct LaneRange {
    static constexpr size_t Lanes = 8;
    float lowest[Lanes];
    float highest[Lanes];

    LaneRange() {
        std::fill(std::begin(lowest), std::end(lowest), FLT_MAX);
        std::fill(std::begin(highest), std::end(highest), -FLT_MAX);
    }

    void Add(const float* values, size_t count) {
        size_t i = 0;
        for (; i + Lanes <= count; i += Lanes)
            for (size_t lane = 0; lane < Lanes; ++lane) {
                const float value = values[i + lane];
                highest[lane] = value > highest[lane] ? value : highest[lane];
                lowest[lane] = value < lowest[lane] ? value : lowest[lane];
            }
        for (; i < count; ++i) {
            const float value = values[i];
            highest[0] = value > highest[0] ? value : highest[0];
            lowest[0] = value < lowest[0] ? value : lowest[0];
        }
    }

    FloatValueRange Result() const {
        FloatValueRange range{FLT_MAX, -FLT_MAX};
        for (size_t lane = 0; lane < Lanes; ++lane) {
            if (highest[lane] > range.maximum)
                range.maximum = highest[lane];
            if (lowest[lane] < range.minimum)
                range.minimum = lowest[lane];
        }
        return range;
    }
};

// Parts' ranges in part order: a later part's equal value does not replace an earlier one's.
FloatValueRange CombineInOrder(const std::vector<FloatValueRange>& parts) {
    FloatValueRange range{FLT_MAX, -FLT_MAX};
    for (const FloatValueRange& part : parts) {
        if (part.maximum > range.maximum)
            range.maximum = part.maximum;
        if (part.minimum < range.minimum)
            range.minimum = part.minimum;
    }
    return range;
}

// ITK's calculator keeps the first of 0 and -0 it meets: where an end of the range is zero, it is
// the first value that equals zero, with that value's sign.
void TakeFirstZero(FloatValueRange& range, float firstZero) {
    if (range.minimum == 0.0f)
        range.minimum = firstZero;
    if (range.maximum == 0.0f)
        range.maximum = firstZero;
}

} // namespace

FloatValueRange FindFloatValueRange(const float* values, size_t count) {
    const size_t parts = ParallelPartCount(count, RangePartValues);
    std::vector<FloatValueRange> ranges(parts);
    RunParallelParts(count, parts, LaneRange::Lanes, [&](size_t part, size_t first, size_t last) {
        LaneRange lanes;
        lanes.Add(values + first, last - first);
        ranges[part] = lanes.Result();
    });
    FloatValueRange range = CombineInOrder(ranges);
    if (range.minimum == 0.0f || range.maximum == 0.0f) {
        const float* zero = std::find(values, values + count, 0.0f);
        TakeFirstZero(range, *zero);
    }
    return range;
}

FloatValueRange FindFloatValueRange(size_t count, const FloatValueReader& read, bool negativeZeros) {
    const size_t parts = ParallelPartCount(count, RangePartValues);
    std::vector<FloatValueRange> ranges(parts);
    RunParallelParts(count, parts, BlockValues, [&](size_t part, size_t first, size_t last) {
        std::vector<float> block(BlockValues);
        LaneRange lanes;
        for (size_t at = first; at < last; at += BlockValues) {
            const size_t size = std::min(BlockValues, last - at);
            read(at, at + size, block.data());
            lanes.Add(block.data(), size);
        }
        ranges[part] = lanes.Result();
    });
    FloatValueRange range = CombineInOrder(ranges);
    if (negativeZeros && (range.minimum == 0.0f || range.maximum == 0.0f)) {
        std::vector<float> block(BlockValues);
        for (size_t at = 0; at < count; at += BlockValues) {
            const size_t size = std::min(BlockValues, count - at);
            read(at, at + size, block.data());
            const auto zero = std::find(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size), 0.0f);
            if (zero != block.begin() + static_cast<std::ptrdiff_t>(size)) {
                TakeFirstZero(range, *zero);
                break;
            }
        }
    }
    return range;
}

UnitRescale UnitRescale::ForRange(float minimum, float maximum) {
    // RescaleIntensityImageFilter::BeforeThreadedGenerateData with the output range 0..1, term
    // for term (0.0 - x is not -x where x is 0).
    const double outputMinimum = 0.0, outputMaximum = 1.0;
    UnitRescale rescale;
    if (itk::Math::NotAlmostEquals(minimum, maximum))
        rescale.factor =
            (outputMaximum - outputMinimum) / (static_cast<double>(maximum) - static_cast<double>(minimum));
    else if (itk::Math::NotAlmostEquals(maximum, 0.0f))
        rescale.factor = (outputMaximum - outputMinimum) / static_cast<double>(maximum);
    else
        rescale.factor = 0.0;
    rescale.offset = outputMinimum - static_cast<double>(minimum) * rescale.factor;
    return rescale;
}

void UnitRescale::Apply(float* values, size_t count) const {
    Apply(values, values, count);
}

void UnitRescale::Apply(const float* from, float* to, size_t count) const {
    for (size_t i = 0; i < count; ++i)
        to[i] = (*this)(from[i]);
}

void ResizeVoxels(std::vector<float>& voxels, size_t count) {
    if (voxels.capacity() < count) {
        // Whatever the voxels held is filled over anyway.
        std::vector<float> fresh;
        fresh.reserve(count);
        const size_t bytes = count * sizeof(float);
        AdviseHugePages(fresh.data(), bytes);
        // The storage comes from operator new: its bytes may be written before the floats are made.
        auto* storage = reinterpret_cast<unsigned char*>(fresh.data());
        constexpr size_t HugePage = size_t(2) << 20;
        RunParallelParts(
            bytes, ParallelPartCount(bytes, 8 * HugePage), HugePage,
            [storage](size_t, size_t first, size_t last) { std::memset(storage + first, 0, last - first); });
        voxels.swap(fresh);
    }
    voxels.resize(count);
}

std::string FillVoxelsHashed(float* voxels, size_t count, bool hash, const std::function<void(size_t, size_t)>& fill,
                             size_t chunk, size_t threads) {
    // Whole SHA-1 blocks per chunk: the hash never holds back a piece of one.
    constexpr size_t BlockFloats = 64 / sizeof(float);
    chunk = std::max(BlockFloats, (chunk + BlockFloats - 1) / BlockFloats * BlockFloats);
    const size_t chunks = (count + chunk - 1) / chunk;
    if (threads == 0)
        threads = ParallelPartCount(count, chunk);
    SHA1 sha;
    const auto finish = [&]() -> std::string {
        if (!hash)
            return {};
        sha.Final();
        return sha.GetHex();
    };
    if (chunks <= 1 || threads <= 1) {
        fill(0, count);
        if (hash)
            sha.Update(voxels, count * sizeof(float));
        return finish();
    }

    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable filled;
    std::vector<char> done(chunks, 0);
    const auto work = [&] {
        for (;;) {
            const size_t at = next.fetch_add(1);
            if (at >= chunks)
                return;
            const size_t first = at * chunk;
            fill(first, std::min(count, first + chunk));
            {
                std::lock_guard<std::mutex> held(lock);
                done[at] = 1;
            }
            filled.notify_all();
        }
    };
    // The calling thread hashes; without a hash it fills as well.
    std::vector<std::jthread> workers;
    workers.reserve(threads - 1);
    for (size_t i = 0; i + 1 < threads; ++i)
        workers.emplace_back(work);
    if (!hash) {
        work();
        return {};
    }
    for (size_t at = 0; at < chunks; ++at) {
        {
            std::unique_lock<std::mutex> held(lock);
            filled.wait(held, [&] { return done[at] != 0; });
        }
        const size_t first = at * chunk;
        sha.Update(voxels + first, (std::min(count, first + chunk) - first) * sizeof(float));
    }
    for (std::jthread& worker : workers)
        worker.join();
    return finish();
}
