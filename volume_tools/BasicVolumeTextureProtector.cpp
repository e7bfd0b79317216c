#include "volume_tools/BasicVolumeTextureProtector.h"

#include "render/BasicVolumeTexture.h"

BasicVolumeTextureProtector::BasicVolumeTextureProtector(const std::shared_ptr<BasicVolumeTexture>& volume)
    : volume_(volume) {}

// A derived override is already gone here, so the mixin's own setter is the one that runs.
BasicVolumeTextureProtector::~BasicVolumeTextureProtector() { BasicVolumeTextureProtector::SetVolume(nullptr); }

void BasicVolumeTextureProtector::SetVolume(const std::shared_ptr<BasicVolumeTexture>& volume) { volume_ = volume; }

std::shared_ptr<BasicVolumeTexture> BasicVolumeTextureProtector::GetVolume() const { return volume_.lock(); }
