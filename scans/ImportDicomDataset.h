// The lock-guarded holder of one DICOM data set behind every image record: it wraps a data set
// a producer already loaded, or loads a file once. Every DCMTK access to the data set goes
// through the holder's lock, because loaders, views and the diffusion import share images
// across threads.
#pragma once

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dctagkey.h>
#include <dcmtk/ofstd/ofcond.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Locks.h"

class DcmDataset;
class DicomImage;

// What the pixel data element holds against the sizes its header declares.
struct PixelDataExtent {
    // False when Rows x Columns x samples x bits need more bytes than the pixel data holds (or,
    // compressed, more than any codec could give from its bytes): nothing is decoded.
    bool fits = true;
    // True when there is pixel data to measure the sizes against (uncompressed or compressed);
    // only such images may decide a volume's grid.
    bool measured = false;
    // Frames to decode: the declared count, cut to the frames the pixel data holds.
    uint32_t frames = 1;
    // The log line of a refusal or of a frame count cut to the data; empty when neither.
    std::string problem;
};

enum class FrameDecoding { Decoded, NeedsDicomImage, Failed };

// Every DCMTK call of the holder catches what DCMTK or the standard library throws, logs the
// step with the exception's text and gives the step's failure value.
class ImportDicomDataset {
  public:
    // Loads the file through ReadDicomFile (values longer than 32 bytes are read once the header
    // is parsed, so the file is closed afterwards); a file that cannot be read leaves the holder
    // without a data set.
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

    // A DicomImage over the held data set (transfer syntax detected, every frame the pixel data
    // holds). DCMTK's status is not checked here. Decoding converts the data set to its
    // uncompressed form. Empty, with one log line, when the pixel data cannot hold the declared
    // sizes, so no allocation of those sizes is ever tried.
    std::shared_ptr<DicomImage> CreateDicomImage(unsigned long flags = 0);

    // Measures the pixel data against the header; nothing is logged. Without pixel data (or a
    // data set) it fits with the declared frame count and DCMTK reports what is missing.
    PixelDataExtent MeasurePixelData();

    // Decodes the first frame of a one-sample MONOCHROME2 image straight into count floats of
    // modality values, the same values DicomImage's intermediate data (with fractional rescale
    // applied exactly) gives; the data set keeps its pixel representation and values left in
    // the file stay there. NeedsDicomImage for what only DicomImage handles (modality LUT, other
    // photometric interpretations, unusual bit layouts); scratch holds one stored frame.
    FrameDecoding DecodeFirstFrameToFloat(float* destination, size_t count, std::vector<uint8_t>& scratch);

    // Replaces the value of an existing top-level element; an absent tag is not created.
    void PutString(const DcmTagKey& tag, const std::string& text);
    // Deletes the first top-level element with that tag.
    void DeleteTag(const DcmTagKey& tag);
    // Writes a copy with a meta header in the data set's current transfer syntax, so nothing
    // is encoded on save. EC_IllegalCall without a data set.
    OFCondition SaveFile(const std::string& path);

    // Runs the function on the held data set under the holder's lock, so nothing else touches it
    // meanwhile; false without a data set. What the function throws reaches the caller.
    bool Visit(const std::function<void(DcmDataset&)>& function);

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
