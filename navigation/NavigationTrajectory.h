// A received trajectory: a named, coloured path from an entry to a target with a diameter.
#pragma once

#include <array>
#include <string>

#include "navigation/NavigationImageMeta.h"
#include "navigation/NavigationObjectMeta.h"

class NavigationTrajectory final : public NavigationBase {
  public:
    // The record repeats entry, target and diameter after the block that starts with the colour.
    static constexpr int64_t MinimumRecordSize = NavigationImageMeta::MinimumRecordSize + 2 * 9 + 4 + 60 + 9;

    NavigationImageMeta Meta; // left at its defaults by the server's trajectories
    std::string Name;
    std::string GroupName;
    int32_t Type = 0;
    RGBAColor RGBA{0xFF, 0xFF, 0xFF, 0xFF};
    std::array<float, 3> Entry{0, 0, 0};
    std::array<float, 3> Target{0, 0, 0};
    float Diameter = 0;
    std::string Owner;

    NavigationTrajectory() = default;
    NavigationTrajectory(const NavigationTrajectory&) = default;
    NavigationTrajectory& operator=(const NavigationTrajectory&) = default;
    ~NavigationTrajectory() = default;

    std::string GetKey() const override;
    std::string ToString(uint32_t number) const override;
    bool Write(std::ostream& stream) const override;
    bool ReadFrom(RecordReader& reader) override;
};
