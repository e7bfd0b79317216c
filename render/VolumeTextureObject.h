// A mesh object that belongs to a volume set: a ComplexObject with a weak link to its set, the
// three texts that name it in lists and look-ups, and a hidden flag every drawing obeys (a
// hidden object draws nothing and does not even set the colour).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "render/ComplexObject.h"

class VolumeTexture;

class VolumeTextureObject : public ComplexObject {
  public:
    VolumeTextureObject() = default;
    explicit VolumeTextureObject(const std::string& legacyPolyData) : ComplexObject(legacyPolyData) {}
    VolumeTextureObject(vtkImageData* labels, vtkTransform* transform) : ComplexObject(labels, transform) {}
    explicit VolumeTextureObject(vtkPolyData* polyData) : ComplexObject(polyData) {}

    void Draw3D() override;
    void DrawCappedWithMatrix(const uint8_t* rgba, ClipPlaneSet& planes, const double* matrix) override;
    void DrawCapped(const uint8_t* rgba, ClipPlaneSet& planes) override;
    void DrawWithMatrix(const uint8_t* rgba, const double* matrix) override;
    void DrawMesh(const uint8_t* rgba) override;
    void DrawClipped(const uint8_t* rgba, ClipPlaneSet& planes, const double* matrix) override;

    void SetParent(const std::shared_ptr<VolumeTexture>& parent);
    std::shared_ptr<VolumeTexture> GetParent() const;

    std::string displayName;
    std::string description;
    // What VolumeTexture::FindObjectByName compares.
    std::string lookupName;
    std::atomic<bool> hidden{false};

  private:
    std::weak_ptr<VolumeTexture> parent_;
};
