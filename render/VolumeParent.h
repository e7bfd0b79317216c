// What a volume needs of the volume set that holds it: drawing the volume through the set, and
// asking the set to prepare its volumes again at its next update.
#pragma once

#include <memory>

class BasicVolumeTexture;

class VolumeParent {
  public:
    virtual ~VolumeParent() = default;
    virtual void DrawVolume(const std::shared_ptr<BasicVolumeTexture>& volume, double opacity, double spacing) = 0;
    // Clears the set's prepared flag.
    virtual void ClearPrepared() = 0;
};
