// Volume sets for tests: volumes whose preparation needs no GL (headless tests), and a derived
// set that counts its replaced slots and forwards to the base, as the navigation set does.
#pragma once

#include <glm/vec3.hpp>

#include <atomic>
#include <memory>

#include "render/BasicVolumeTexture.h"
#include "render/Camera.h"
#include "render/VolumeTexture.h"

namespace volume_set_testing {

class HeadlessVolume : public BasicVolumeTexture {
  public:
    // Ready when every dimension is positive; no texture is made.
    bool Prepare() override {
        ++prepares;
        textureReady = width > 0 && height > 0 && depth > 0;
        return textureReady;
    }
    void UpdateTransferFunction() override {
        ++transferUpdates;
        BasicVolumeTexture::UpdateTransferFunction();
    }

    // The slice drawings only count here (no GL).
    void DrawImage(SliceArguments) override { ++slices; }
    void DrawAxialSlice(SliceArguments) override { ++slices; }

    std::atomic<int> prepares{0};
    std::atomic<int> slices{0};
    std::atomic<int> transferUpdates{0};
};

inline std::shared_ptr<HeadlessVolume> MakeHeadlessVolume(const glm::ivec3& dimensions,
                                                          const glm::dvec3& size = glm::dvec3(1.0)) {
    auto volume = std::make_shared<HeadlessVolume>();
    volume->width = dimensions.x;
    volume->height = dimensions.y;
    volume->depth = dimensions.z;
    volume->size = size;
    return volume;
}

inline std::shared_ptr<VolumeTexture> MakeSet() {
    return std::make_shared<VolumeTexture>(std::make_shared<Camera>(), nullptr);
}

class CountingSet : public VolumeTexture {
  public:
    using VolumeTexture::VolumeTexture;
    ~CountingSet() override = default;
    void InitializeVolumes() override {
        ++initializations;
        VolumeTexture::InitializeVolumes();
    }
    void Update() override {
        ++updates;
        VolumeTexture::Update();
    }

    int initializations = 0;
    int updates = 0;
};

} // namespace volume_set_testing
