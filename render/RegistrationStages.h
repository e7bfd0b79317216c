// The registration stages the volume tools install for the set's registration drivers, and the
// wrapping of a volume as an ITK float image that reads the volume's own voxels.
#pragma once

#include <functional>
#include <memory>

#include "render/ItkImages.h"

class BasicVolumeTexture;

struct RegistrationStages {
    // (fixed image, moving image, moving volume); a stage adds the volumes it makes itself.
    using Stage = std::function<void(FloatVolumePointer fixed, FloatVolumePointer moving,
                                     std::shared_ptr<BasicVolumeTexture> movingVolume)>;
    Stage translation;
    Stage versorRigid;
    Stage affineMultiResolution;
};

// Installed once at start-up (tests install their own); a copy is taken per run.
void SetRegistrationStages(const RegistrationStages& stages);
RegistrationStages GetRegistrationStages();

// An image over the volume's voxels (no copy, never freed by the image): region (0, 0, 0) +
// dimensions, the volume's spacing, origin = size / 2. Empty, logged, for a volume whose voxels
// are released or never filled, with a dimension <= 0, or of four components. The volume must
// outlive the image and keep its voxel array unchanged meanwhile.
FloatVolumePointer VolumeToImage(const std::shared_ptr<BasicVolumeTexture>& volume);
