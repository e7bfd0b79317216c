// A series volume of colour voxels (the diffusion colour maps): RGBA images, four floats per
// voxel, always drawn with the "DTI 3D Volume" program.
#pragma once

#include "render/SeriesVolume.h"

class RGBVolume : public SeriesVolume {
  public:
    using SeriesVolume::SetImage;

    std::string GetTypeName() const override { return "RGBVolume"; }
    // Each: false and no change for an empty image.
    virtual bool SetImage(std::string name, RgbaFloatVolumePointer image);
    // Red, green, blue, alpha bytes, each divided by 255.
    virtual bool SetImage(std::string name, RgbaByteVolumePointer image);
    virtual void UseDtiProgram();
    // Sets the window back to 0..1 first.
    void DrawElementsCentered() override;
};
