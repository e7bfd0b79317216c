#include "render/Histogram.h"

#include <GL/glew.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "foundation/Log.h"
#include "foundation/ParallelParts.h"
#include "foundation/StringHelpers.h"
#include "gui/Projection.h"
#include "gui/Texture.h"
#include "render/GLHelpers.h"

int32_t ComponentsOfInternalFormat(int32_t internalFormat) {
    switch (internalFormat) {
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_ALPHA4:
    case GL_ALPHA8:
    case GL_ALPHA12:
    case GL_ALPHA16:
    case GL_LUMINANCE4:
    case GL_LUMINANCE8:
    case GL_LUMINANCE12:
    case GL_LUMINANCE16:
    case GL_INTENSITY:
    case GL_INTENSITY4:
    case GL_INTENSITY8:
    case GL_INTENSITY12:
    case GL_INTENSITY16:
    case GL_LUMINANCE16F_ARB:
        return 1;
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE4_ALPHA4:
    case GL_LUMINANCE6_ALPHA2:
    case GL_LUMINANCE8_ALPHA8:
    case GL_LUMINANCE12_ALPHA4:
    case GL_LUMINANCE12_ALPHA12:
    case GL_LUMINANCE16_ALPHA16:
        return 2;
    case GL_RGB:
    case GL_R3_G3_B2:
    case GL_RGB4:
    case GL_RGB5:
    case GL_RGB8:
    case GL_RGB10:
    case GL_RGB12:
    case GL_RGB16:
    case GL_RGB32F:
    case GL_RGB16F:
        return 3;
    case GL_RGBA:
    case GL_RGBA2:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGBA8:
    case GL_RGB10_A2:
    case GL_RGBA12:
    case GL_RGBA16:
    case GL_RGBA32F:
    case GL_RGBA16F:
        return 4;
    default:
        return 0;
    }
}

namespace {

void Normalise(std::vector<float>& bins) {
    const auto largest = std::max_element(bins.begin(), bins.end());
    // An empty histogram (or one whose only filled bins were the cleared ends) stays zero.
    if (largest == bins.end() || !(*largest > 0.0f))
        return;
    const float divisor = *largest;
    for (float& bin : bins)
        bin /= divisor;
}

// The extremes of the finite values (both 0 when there are none), exactly as one scan in order
// finds them: a value replaces an extreme only when strictly beyond it, so of 0 and -0 the first
// one met stays. Scanned in vector lanes and in parts on several threads; only the sign of a zero
// extreme depends on the order, and it is looked up afterwards.
void FiniteExtremes(const float* values, size_t count, float& minimum, float& maximum) {
    const size_t parts = ParallelPartCount(count, size_t{1} << 20);
    std::vector<float> partMinimum(parts, FLT_MAX), partMaximum(parts, -FLT_MAX);
    RunParallelParts(count, parts, 1, [&](size_t part, size_t first, size_t last) {
        float low[4], high[4];
        std::fill(std::begin(low), std::end(low), FLT_MAX);
        std::fill(std::begin(high), std::end(high), -FLT_MAX);
        size_t i = first;
#ifdef __SSE2__
        {
            const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
            const __m128 largest = _mm_set1_ps(FLT_MAX), smallest = _mm_set1_ps(-FLT_MAX);
            __m128 lowA = largest, lowB = largest, highA = smallest, highB = smallest;
            // A lane takes a value only when it is finite and strictly beyond the lane's extreme.
            const auto fold = [&](__m128 v, __m128& lowLanes, __m128& highLanes) {
                const __m128 finite = _mm_cmple_ps(_mm_and_ps(v, magnitude), largest);
                lowLanes = _mm_min_ps(_mm_or_ps(_mm_and_ps(finite, v), _mm_andnot_ps(finite, largest)), lowLanes);
                highLanes = _mm_max_ps(_mm_or_ps(_mm_and_ps(finite, v), _mm_andnot_ps(finite, smallest)), highLanes);
            };
            for (; i + 8 <= last; i += 8) {
                fold(_mm_loadu_ps(values + i), lowA, highA);
                fold(_mm_loadu_ps(values + i + 4), lowB, highB);
            }
            _mm_storeu_ps(low, _mm_min_ps(lowA, lowB));
            _mm_storeu_ps(high, _mm_max_ps(highA, highB));
        }
#endif
        for (; i < last; ++i) {
            const float v = values[i];
            if (std::isfinite(v)) {
                low[0] = std::min(low[0], v);
                high[0] = std::max(high[0], v);
            }
        }
        float partLow = FLT_MAX, partHigh = -FLT_MAX;
        for (size_t lane = 0; lane < 4; ++lane) {
            partLow = std::min(partLow, low[lane]);
            partHigh = std::max(partHigh, high[lane]);
        }
        partMinimum[part] = partLow;
        partMaximum[part] = partHigh;
    });
    minimum = FLT_MAX;
    maximum = -FLT_MAX;
    for (size_t part = 0; part < parts; ++part) {
        minimum = std::min(minimum, partMinimum[part]);
        maximum = std::max(maximum, partMaximum[part]);
    }
    if (minimum > maximum) {
        minimum = maximum = 0.0f;
        return;
    }
    if (minimum == 0.0f || maximum == 0.0f) {
        const float* zero = std::find(values, values + count, 0.0f);
        if (minimum == 0.0f)
            minimum = *zero;
        if (maximum == 0.0f)
            maximum = *zero;
    }
}

// The bin of a finite value: its place in the range, bins [1, last) as they are, below 1 the
// first bin and from last on the last bin; a range of 0 puts it in bin 0.
size_t BinOf(float v, float minimum, float range, double last, size_t bins) {
    if (!(range > 0.0f))
        return 0;
    const double place = std::trunc((static_cast<double>(v) - minimum) / range * last);
    return place < 1.0 ? 0 : place >= last ? bins - 1 : static_cast<size_t>(place);
}

// Floats in the order of their values as integers (0 and -0 alike), and back.
int32_t OrderKey(float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits >= 0 ? bits : -(bits & 0x7FFFFFFF);
}

float FromOrderKey(int32_t key) {
    const uint32_t bits = key >= 0 ? static_cast<uint32_t>(key) : (0x80000000u | static_cast<uint32_t>(-key));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// BinOf never decreases as the value grows, so bin k holds the values from starts[k] up to
// starts[k + 1]: starts[k] is the smallest float of the range whose bin is k or above (infinity
// when there is none), starts[0] minus infinity and starts[bins] infinity.
std::vector<float> BinStarts(float minimum, float maximum, float range, double last, size_t bins) {
    std::vector<float> starts(bins + 1, INFINITY);
    starts[0] = -INFINITY;
    const size_t top = BinOf(maximum, minimum, range, last, bins);
    int32_t from = OrderKey(minimum);
    const int32_t to = OrderKey(maximum);
    for (size_t k = 1; k <= top; ++k) {
        int32_t low = from, high = to;
        while (low < high) {
            const auto middle = static_cast<int32_t>(low + (static_cast<int64_t>(high) - low) / 2);
            if (BinOf(FromOrderKey(middle), minimum, range, last, bins) >= k)
                high = middle;
            else
                low = middle + 1;
        }
        starts[k] = FromOrderKey(low);
        from = low;
    }
    return starts;
}

} // namespace

std::vector<HistogramChannel> BuildHistogramChannels(int32_t binCount, const float* values, size_t count,
                                                     int32_t components, bool clearEnds) {
    if (binCount > MaxHistogramBins) {
        Log(FormatString("* %d|Histogram Bin count %d capped at %d", __LINE__, binCount, MaxHistogramBins));
        binCount = MaxHistogramBins;
    }
    std::vector<HistogramChannel> channels;
    if (components < 1 || (count > 0 && !values))
        return channels;
    const size_t bins = binCount > 0 ? static_cast<size_t>(binCount) : 0;
    const auto stride = static_cast<size_t>(components);
    float minimum = 0.0f, maximum = 0.0f;
    FiniteExtremes(values, count, minimum, maximum);
    const float range = maximum - minimum;
    const double last = static_cast<double>(bins) - 1.0;
    // Bins by the starts of the bins when there are many values per bin: a product and a
    // comparison or two instead of a division per value.
    std::vector<float> starts;
    if (bins > 1 && range > 0.0f && count / 64 >= bins)
        starts = BinStarts(minimum, maximum, range, last, bins);
    const double scale = last / static_cast<double>(range);
    // Whole counts per part and channel; a float bin adding 1 at a time stops at 2^24, so the
    // sum is capped there. A part gets at least as many values as it has counters.
    const size_t parts = ParallelPartCount(count, std::max(size_t{1} << 20, bins * stride));
    std::vector<std::vector<uint64_t>> counts(bins > 0 ? parts : 0);
    RunParallelParts(count, counts.size(), stride, [&](size_t part, size_t first, size_t end) {
        std::vector<uint64_t>& partCounts = counts[part];
        partCounts.assign(bins * stride, 0);
        const auto binOf = [&](float v) {
            if (starts.empty())
                return BinOf(v, minimum, range, last, bins);
            const double place = (static_cast<double>(v) - minimum) * scale;
            size_t g = place < last ? static_cast<size_t>(place) : bins - 1;
            while (v < starts[g])
                --g;
            while (v >= starts[g + 1])
                ++g;
            return g;
        };
        // Per channel the last value binned and how many times it came in a row: the runs of one
        // value (air around a body) are counted without placing each value again.
        for (size_t c = 0; c < stride; ++c) {
            uint64_t* channelCounts = partCounts.data() + c * bins;
            float previous = NAN;
            size_t previousBin = 0;
            uint64_t run = 0;
            for (size_t i = first + c; i < end; i += stride) {
                const float v = values[i];
                if (v == previous) {
                    ++run;
                    continue;
                }
                if (!std::isfinite(v))
                    continue;
                const size_t g = binOf(v);
                channelCounts[previousBin] += run;
                previous = v;
                previousBin = g;
                run = 1;
            }
            channelCounts[previousBin] += run;
        }
    });
    constexpr uint64_t FloatCountLimit = uint64_t{1} << 24;
    for (size_t c = 0; c < stride; ++c) {
        HistogramChannel channel;
        channel.bins.assign(bins, 0.0f);
        channel.minimum = minimum;
        channel.maximum = maximum;
        channel.range = range;
        if (bins > 0) {
            for (size_t g = 0; g < bins; ++g) {
                uint64_t sum = 0;
                for (const std::vector<uint64_t>& partCounts : counts)
                    sum += partCounts[c * bins + g];
                channel.bins[g] = static_cast<float>(std::min(sum, FloatCountLimit));
            }
            if (clearEnds) {
                channel.bins.front() = 0.0f;
                channel.bins.back() = 0.0f;
            }
            Normalise(channel.bins);
        }
        channels.push_back(std::move(channel));
    }
    return channels;
}

std::vector<HistogramChannel> DisplayHistogramChannels(std::vector<HistogramChannel> channels) {
    for (HistogramChannel& channel : channels) {
        for (float& bin : channel.bins)
            bin = std::sqrt(std::sqrt(bin));
        Normalise(channel.bins);
    }
    return channels;
}

Histogram<float>::Histogram(int32_t binCount, const std::vector<float>& voxels, int32_t components, bool clearEnds) {
    SetChannels(binCount, BuildHistogramChannels(binCount, voxels.data(), voxels.size(), components, clearEnds));
}

void Histogram<float>::SetChannels(int32_t binCount, std::vector<HistogramChannel> channels) {
    binCount_ = std::min(binCount, MaxHistogramBins);
    channels_ = std::move(channels);
    curveList_.Reset();
    barList_.Reset();
}

void Histogram<float>::MakeDisplayCopy() {
    SetChannels(binCount_, DisplayHistogramChannels(std::move(channels_)));
}

float Histogram<float>::Height(const HistogramChannel& channel, int32_t j) const {
    return j >= 0 && static_cast<size_t>(j) < channel.bins.size() ? channel.bins[static_cast<size_t>(j)] : 0.0f;
}

void Histogram<float>::Draw(const Texture& texture) {
    if (binCount_ <= 0)
        return;
    GL::ScopedAttrib attributes(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT);
    EnableTexturing();
    const GLenum target = texture.depth == 1 ? GL_TEXTURE_2D : GL_TEXTURE_3D;
    glBindTexture(target, texture.name);
    if (barList_.NeedsRebuild() && barList_.BeginRecording()) {
        const size_t n = channels_.size();
        const double step = 1.0 / binCount_;
        for (size_t i = 0; i < n; ++i) {
            const bool last = i + 1 == n;
            glColorMask(i == 0 || last, i == 1 || last, i == 2 || last, GL_TRUE);
            glBegin(GL_LINES);
            for (int32_t j = 0; j <= binCount_; ++j) {
                const double x = j * step;
                glTexCoord2d(x, 0.5);
                glVertex2d(x, 0.0);
                glVertex2d(x, Height(channels_[i], j));
            }
            glEnd();
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        barList_.EndRecording();
    }
    barList_.Call();
    ReleaseTexturing();
}

void Histogram<float>::DrawCurve() {
    if (binCount_ <= 0)
        return;
    if (curveList_.NeedsRebuild() && curveList_.BeginRecording()) {
        glBegin(GL_LINE_STRIP);
        for (const HistogramChannel& channel : channels_)
            for (int32_t j = 0; j <= binCount_; ++j)
                glVertex2d(static_cast<double>(j) / binCount_, Height(channel, j));
        glEnd();
        curveList_.EndRecording();
    }
    curveList_.Call();
}
