// Turns one DICOM study of the patient tree into the inputs of an RT view: float volumes of its
// image and dose series by name, and the study's reference geometry and regions of interest in a
// Series. Made on the RT job's worker, loaded once and discarded.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scans/Series.h"

class ImportDicomDataset;
class ImportDicomStudy;

class SeriesDicomImporter {
  public:
    using VolumePointer = Series::ImageType::Pointer;

    explicit SeriesDicomImporter(Series::Pointer target);
    virtual ~SeriesDicomImporter();
    SeriesDicomImporter(const SeriesDicomImporter&) = delete;
    SeriesDicomImporter& operator=(const SeriesDicomImporter&) = delete;

    // Loads every CT, MR, PT and dose series (a volume that cannot be built is entered as null),
    // reads every structure set into the target series and chooses the reference volume: the
    // non-null CT, MR or PT volume with the most voxels, else the non-null dose volume with the
    // most voxels; the first in name order on a tie.
    void Load(const std::shared_ptr<ImportDicomStudy>& study);
    // Reads the regions of interest of one structure-set file into the target series, under the
    // holder's lock.
    void ParseStructureSet(ImportDicomDataset& holder);

    // The reference volume's name first, then the other non-null volumes in name order.
    const std::vector<std::string>& GetVolumeNames() const { return volumeNames_; }
    const std::map<std::string, VolumePointer>& GetVolumes() const { return volumes_; }
    // Null for a name not loaded.
    VolumePointer GetVolume(const std::string& name) const;
    // The FrameOfReferenceUID of the image a volume was built from; empty when absent or unknown.
    std::string GetFrameOfReference(const std::string& name) const;

  private:
    // False when the name was entered before (the first entry stays).
    bool AddVolume(const std::string& name, VolumePointer volume, std::string frameOfReference);
    void ChooseReference();

    std::map<std::string, VolumePointer> volumes_;
    std::map<std::string, std::string> frames_;
    // Names of the volumes built from CT, MR and PT series.
    std::set<std::string> imageNames_;
    std::vector<std::string> volumeNames_;
    Series::Pointer target_;
};
