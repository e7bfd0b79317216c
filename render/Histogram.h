// The value histogram of a volume, one channel per colour component, drawn as bars coloured
// through the transfer-function texture or as a curve. The bins are plain data built without
// GL; the drawings record display lists once per rebuild.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/DisplayList.h"

class Texture;

// Larger bin counts (from files or value ranges) are capped here, with a log line.
constexpr int32_t MaxHistogramBins = 1048576;

// Colour components of a GL internal format (1-4); 0 for a format the histogram does not know.
int32_t ComponentsOfInternalFormat(int32_t internalFormat);

struct HistogramChannel {
    // Bin-count values, normalised so the largest is 1 (all 0 when every bin is empty).
    std::vector<float> bins;
    // Of the finite values the channel was built from.
    float minimum = 0.0f;
    float maximum = 0.0f;
    float range = 0.0f;
};

// One channel per component over the interleaved values (component c at c, c + C, ...).
// Bins are placed by the range of all finite values of every component; non-finite values are
// skipped; a range of 0 puts every value in bin 0. Clear ends empties the first and last bin
// before normalising. A bin count of 0 or less gives channels without bins.
std::vector<HistogramChannel> BuildHistogramChannels(int32_t binCount, const float* values, size_t count,
                                                     int32_t components, bool clearEnds);
// The display copy: every bin becomes its fourth root, normalised again.
std::vector<HistogramChannel> DisplayHistogramChannels(std::vector<HistogramChannel> channels);

class HistogramBase {
  public:
    virtual void Draw(const Texture& texture) = 0;
    virtual void DrawCurve() = 0;

  protected:
    ~HistogramBase() = default;
};

template <class T> class Histogram;

template <> class Histogram<float> : public HistogramBase {
  public:
    Histogram() = default;
    Histogram(int32_t binCount, const std::vector<float>& voxels, int32_t components, bool clearEnds);
    Histogram(const Histogram&) = delete;
    Histogram& operator=(const Histogram&) = delete;

    // Replaces the bins (a rebuilt histogram records its lists again).
    void SetChannels(int32_t binCount, std::vector<HistogramChannel> channels);
    // This histogram's channels made into the display copy.
    void MakeDisplayCopy();

    // Bars from 0 to 1 along x, one colour-masked pass per channel, each bar's texture
    // coordinate its position (the transfer-function texture colours it). Context current.
    void Draw(const Texture& texture) override;
    // One line strip over every channel's points.
    void DrawCurve() override;

    int32_t GetBinCount() const { return binCount_; }
    const std::vector<HistogramChannel>& GetChannels() const { return channels_; }
    const glDisplayList<int>& GetBarList() const { return barList_; }
    const glDisplayList<int>& GetCurveList() const { return curveList_; }

  private:
    // Bin j, or 0 for the point one past the last bin.
    float Height(const HistogramChannel& channel, int32_t j) const;

    std::vector<HistogramChannel> channels_;
    int32_t binCount_ = 0;
    glDisplayList<int> curveList_;
    glDisplayList<int> barList_;
};
