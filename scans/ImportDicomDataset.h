// The lock-guarded holder of one DICOM data set behind every image record: it wraps a data set
// a producer already loaded, or loads a file once. Every DCMTK access to the data set goes
// through the holder's lock, because loaders, views and the diffusion import share images
// across threads.
#pragma once

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dctagkey.h>
#include <dcmtk/ofstd/ofcond.h>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Locks.h"

class DcmDataset;
class DicomImage;

class ImportDicomDataset {
  public:
    // Loads the file (values longer than 32 bytes are read once the header is parsed, so the
    // file is closed afterwards); a file that cannot be read leaves the holder without a data set.
    explicit ImportDicomDataset(const std::string& path);
    // Holds the producer's data set unchanged.
    explicit ImportDicomDataset(std::shared_ptr<DcmDataset> dataset);
    ~ImportDicomDataset();
    ImportDicomDataset(const ImportDicomDataset&) = delete;
    ImportDicomDataset& operator=(const ImportDicomDataset&) = delete;

    bool HasDataset();
    // Whether the top-level element exists (a sequence included).
    bool HasTag(const DcmTagKey& tag);

    // Without a data set every getter gives its empty value and every edit does nothing.
    std::string GetString(const DcmTagKey& tag);
    std::string GetStringAt(const DcmTagKey& tag, uint32_t position);
    uint16_t GetUint16(const DcmTagKey& tag);
    int64_t GetLongInt(const DcmTagKey& tag);
    // The value as text parsed as a double, then as a float; 0 when it does not parse or is
    // not finite.
    float GetFloat(const DcmTagKey& tag, uint32_t position);
    // False and 0.0 when the value is absent, does not parse or is not finite.
    bool GetDouble(const DcmTagKey& tag, uint32_t position, double& value);

    // A DicomImage over the held data set (transfer syntax detected, all frames). DCMTK's
    // status is not checked here. Decoding converts the data set to its uncompressed form.
    std::shared_ptr<DicomImage> CreateDicomImage(unsigned long flags = 0);

    // Replaces the value of an existing top-level element; an absent tag is not created.
    void PutString(const DcmTagKey& tag, const std::string& text);
    // Deletes the first top-level element with that tag.
    void DeleteTag(const DcmTagKey& tag);
    // Writes a copy with a meta header in the data set's current transfer syntax, so nothing
    // is encoded on save. EC_IllegalCall without a data set.
    OFCondition SaveFile(const std::string& path);

    // A deep copy taken under the lock; empty without a data set.
    std::shared_ptr<DcmDataset> CopyDataset();
    // Drops every pixel representation but the current one (the compressed original of a
    // decoded image).
    void RemoveAllButCurrentRepresentations();

  private:
    CriticalSection lock_;
    std::shared_ptr<DcmDataset> dataset_;
};

// Writes the data set with a meta header in its current transfer syntax, undefined-length
// sequences and items, group lengths recalculated, no padding.
OFCondition SaveDatasetFile(DcmDataset& dataset, const std::string& path);
