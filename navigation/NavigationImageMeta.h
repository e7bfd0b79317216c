// The meta data of one image as the navigation server announces it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "navigation/NavigationBase.h"

class NavigationImageMeta final : public NavigationBase {
  public:
    // Five empty strings, the time stamp, the size and the scalar type.
    static constexpr int64_t MinimumRecordSize = 5 * 9 + 8 + 6 + 4;

    std::string Name;
    std::string DeviceName;
    std::string Modality;
    std::string PatientName;
    std::string PatientID;
    double TimeStamp = 0;
    std::array<uint16_t, 3> Size{0, 0, 0};
    int32_t ScalarType = 0;

    NavigationImageMeta() = default;
    NavigationImageMeta(const NavigationImageMeta&) = default;
    NavigationImageMeta& operator=(const NavigationImageMeta&) = default;
    ~NavigationImageMeta() = default;

    std::string GetKey() const override;
    std::string ToString(uint32_t number) const override;
    bool Write(std::ostream& stream) const override;
    bool ReadFrom(RecordReader& reader) override;
};
