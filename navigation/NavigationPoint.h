// A received point: a named, coloured position with a diameter, in a group.
#pragma once

#include <array>
#include <string>

#include "navigation/NavigationImageMeta.h"
#include "navigation/NavigationObjectMeta.h"

class NavigationPoint final : public NavigationBase {
  public:
    static constexpr int64_t MinimumRecordSize = NavigationImageMeta::MinimumRecordSize + 2 * 9 + 4 + 12 + 4 + 9;

    NavigationImageMeta Meta; // left at its defaults by the server's points
    std::string Name;
    std::string GroupName;
    RGBAColor RGBA{0xFF, 0xFF, 0xFF, 0xFF};
    std::array<float, 3> Position{0, 0, 0};
    float Diameter = 0;
    std::string Owner;

    NavigationPoint() = default;
    NavigationPoint(const NavigationPoint&) = default;
    NavigationPoint& operator=(const NavigationPoint&) = default;
    ~NavigationPoint() = default;

    std::string GetKey() const override;
    std::string ToString(uint32_t number) const override;
    bool Write(std::ostream& stream) const override;
    bool ReadFrom(RecordReader& reader) override;
};
