/*
 * Wraps a weak pointer whose lock hands out shared ownership, so an object obtained from GetObject
 * stays alive while the caller holds the result.
 */
#include "volume_tools/VolumeObjectProtector.h"

#include "render/VolumeTextureObject.h"

VolumeObjectProtector::VolumeObjectProtector(const std::shared_ptr<VolumeTextureObject>& object) : object_(object) {}

VolumeObjectProtector::~VolumeObjectProtector() { VolumeObjectProtector::SetObject(nullptr); }

void VolumeObjectProtector::SetObject(const std::shared_ptr<VolumeTextureObject>& object) { object_ = object; }

std::shared_ptr<VolumeTextureObject> VolumeObjectProtector::GetObject() const { return object_.lock(); }
