#include "render/Segment.h"

#include "foundation/StringHelpers.h"
#include "render/ObjectColor.h"

namespace {

std::atomic<int32_t> SegmentNumber{1};

} // namespace

Segment::Segment() {
    color = RandomOpaqueColor();
    name_ = FormatString("SegmentedObject %d", SegmentNumber.fetch_add(1));
}

Segment::~Segment() = default;

void Segment::SetName(const std::string& name) {
    ScopedLock lock(nameLock_);
    name_ = name;
}

std::string Segment::GetName() {
    ScopedLock lock(nameLock_);
    return name_;
}
