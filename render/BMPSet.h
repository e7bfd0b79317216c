// The volume of an atlas body area's scan: voxels from the area's ".tiny" volume file, spacing
// corrected from SliceThicknesses.xml, and the slice pictures (PNG images of structures per
// slice) drawn over each axial slice for the structures whose side is shown.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/Texture.h"
#include "render/BasicVolumeTexture.h"

struct Element;

// One slice picture: a structure's image for one side on one slice. A file gives one entry
// with one of the two textures.
struct SlicePicture {
    int32_t structureId = 0;
    Element* element = nullptr;
    // From a file ending ".R.png": drawn while the element's left side is shown.
    std::unique_ptr<Texture> right;
    // From a file ending ".L.png": drawn while the element's right side is shown.
    std::unique_ptr<Texture> left;
};

// The parts of a slice picture's file name "SSSSSSS.NNN.X.png": seven ASCII digits of structure
// id, three of slice, then L or R (only the first 13 characters are read).
struct SlicePictureName {
    int32_t structureId = 0;
    int32_t slice = 0;
    char side = 'L';
};
std::optional<SlicePictureName> ParseSlicePictureName(const std::string& fileName);

class BMPSet : public BasicVolumeTexture {
  public:
    // Keeps its voxels after Prepare: the set is the scene's first volume, onto which the
    // automatic registration wraps it as an image.
    BMPSet();
    // The pictures' GL names go where it is safe (posted to GLTaskQueue without a context).
    ~BMPSet() override;

    std::string GetTypeName() const override { return "BMPSet"; }
    void EndAxialSlice(SliceArguments arguments) override { DrawDynamicTextures(arguments); }

    // The key is the body-area number; the folder is not read (every file lies below the
    // program folder). Main thread only (loading screen, GL textures): elsewhere false. The set
    // must be held by a shared pointer.
    bool Load(const std::string& folder, const std::string& key);
    // "Oculent/Scans/S<area>.tiny", then its SliceThicknesses.xml spacing.
    bool LoadTinyVolume(int32_t area);
    static void ApplySliceThicknesses(BasicVolumeTexture& volume, int32_t area);
    // The pictures below "Oculent/Scans/<area>/Dynamic/", in byte order of their paths.
    void LoadDynamicTextures(int32_t area);
    // The pictures of the slice (slice position / spacing z) over the slice's quad.
    void DrawDynamicTextures(const SliceArguments& arguments);

    // Filled by the load before the set is shared, read-only afterwards.
    const std::map<int32_t, std::vector<SlicePicture>>& SlicePictures() const { return pictures_; }

  private:
    std::map<int32_t, std::vector<SlicePicture>> pictures_;
    uint32_t pictureSerial_ = 0;
};
