// The volume of one DICOM scan series the atlas view loads for a patient: found by its
// SeriesInstanceUID or by a body-area number naming it, read from the series cache file when
// there is one, else assembled by the DICOM import and cached for the next time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/BasicVolumeTexture.h"
#include "render/ItkImages.h"

class DicomDirectory;

class SeriesSet : public BasicVolumeTexture {
  public:
    // The name of every loaded set, in memory and in its cache file (volume sets find it by it).
    static constexpr const char* SeriesSetName = "Series";

    // Keeps its voxels after Prepare.
    SeriesSet();

    std::string GetTypeName() const override { return "SeriesSet"; }

    // The folder holds the series' DICOM files; the key is a SeriesInstanceUID, or a body-area
    // number of one or two digits. Main thread only (loading screen, message boxes): elsewhere
    // false. The set must be held by a shared pointer.
    bool Load(const std::string& folder, const std::string& key);
    // Fills the volume from the import's float image (normalised to 0..1, the raw value range
    // recorded); the matrices stay as they are (Load places the voxels in the body frame). The
    // image becomes its normalised form, equal to the voxels. False only for an empty image.
    bool SetSeriesImage(const std::string& newName, FloatVolumePointer& image);

    // The window and threshold of the body area's entry in SliceThicknesses.xml.
    static void ApplySliceThicknessWindow(BasicVolumeTexture& volume, int32_t area);

    // The cache files of a key: beside the DICOM files (read only) and in the program's
    // "Images" folder (read and written).
    static std::string FolderCachePath(const std::string& folder, const std::string& key);
    static std::string ProgramCachePath(const std::string& key);

  private:
    bool LoadSeries(const std::string& folder, const std::string& key, bool areaKeyAllowed);
    bool ImportSeries(const std::string& folder, const std::string& key);
};

// The SeriesInstanceUID named by the body area's SeriesInstanceUID.xml; empty when there is none.
std::string ReadSeriesInstanceUid(int32_t area);
// The folder scan's callback: files a DICOM file that has a SOPInstanceUID into the directory;
// any other file is skipped.
void AddDicomFileToDirectory(DicomDirectory& directory, const std::string& path);
