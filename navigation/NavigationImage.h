// A received scan: its voxels and the image meta data it was announced with. Held by shared
// pointer, never copied.
#pragma once

#include "navigation/NavigationImageBase.h"
#include "navigation/NavigationImageMeta.h"

class NavigationImage final : public NavigationImageBase {
  public:
    // A meta record, the body and the optional endianness byte left out.
    static constexpr int64_t MinimumRecordSize = NavigationImageMeta::MinimumRecordSize + MinimumBodySize;

    NavigationImageMeta Meta; // numbered right after the image

    NavigationImage() = default;

    std::string GetKey() const override;
    std::string ToString(uint32_t number) const override;
    bool Write(std::ostream& stream) const override;
    // A record that ends right after the voxels reads Endianness as true.
    bool ReadFrom(RecordReader& reader) override;
};
