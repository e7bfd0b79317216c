#include "render/Histogram.h"

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/Log.h"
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
    float minimum = FLT_MAX;
    float maximum = -FLT_MAX;
    for (size_t i = 0; i < count; ++i) {
        const float v = values[i];
        if (!std::isfinite(v))
            continue;
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    }
    if (minimum > maximum)
        minimum = maximum = 0.0f;
    const float range = maximum - minimum;
    const double last = static_cast<double>(bins) - 1.0;
    for (int32_t c = 0; c < components; ++c) {
        HistogramChannel channel;
        channel.bins.assign(bins, 0.0f);
        channel.minimum = minimum;
        channel.maximum = maximum;
        channel.range = range;
        if (bins > 0) {
            for (size_t i = static_cast<size_t>(c); i < count; i += static_cast<size_t>(components)) {
                const float v = values[i];
                if (!std::isfinite(v))
                    continue;
                size_t g = 0;
                if (range > 0.0f) {
                    const double place = std::trunc((static_cast<double>(v) - minimum) / range * last);
                    g = place < 1.0 ? 0 : place >= last ? bins - 1 : static_cast<size_t>(place);
                }
                channel.bins[g] += 1.0f;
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
