// A received voxel (label) object: its voxels and the object meta data it was announced with.
// Held by shared pointer, never copied. Its record has no endianness byte.
#pragma once

#include "navigation/NavigationImageBase.h"
#include "navigation/NavigationObjectMeta.h"

class NavigationObject final : public NavigationImageBase {
  public:
    static constexpr int64_t MinimumRecordSize = NavigationObjectMeta::MinimumRecordSize + MinimumBodySize;

    NavigationObjectMeta Meta; // numbered right after the object

    NavigationObject() = default;

    std::string GetKey() const override;
    std::string ToString(uint32_t number) const override;
    bool Write(std::ostream& stream) const override;
    bool ReadFrom(RecordReader& reader) override;
};
