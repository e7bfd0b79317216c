// The meta data of one voxel (label) object as the navigation server announces it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "navigation/NavigationBase.h"

using RGBAColor = std::array<unsigned char, 4>; // red, green, blue, alpha

class NavigationObjectMeta final : public NavigationBase {
  public:
    // Three empty strings, the colour, the size and an empty owner.
    static constexpr int64_t MinimumRecordSize = 3 * 9 + 4 + 6 + 9;

    std::string Name;
    std::string DeviceName;
    std::string Label; // the label value as decimal text
    RGBAColor RGBA{0xFF, 0xFF, 0xFF, 0xFF};
    std::array<uint16_t, 3> Size{0, 0, 0};
    std::string Owner; // name of the image the object belongs to

    NavigationObjectMeta() = default;
    NavigationObjectMeta(const NavigationObjectMeta&) = default;
    NavigationObjectMeta& operator=(const NavigationObjectMeta&) = default;
    ~NavigationObjectMeta() = default;

    std::string GetKey() const override;
    std::string ToString(uint32_t number) const override;
    bool Write(std::ostream& stream) const override;
    bool ReadFrom(RecordReader& reader) override;
};

std::string FormatColorText(const RGBAColor& color);
