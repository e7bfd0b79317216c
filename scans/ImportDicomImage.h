// One DICOM object (a file or a received data set) of a series: the leaf of the patient tree.
// It reads the geometry the volume loader needs, decodes pixels on demand through DCMTK's
// DicomImage and reads diffusion parameters from standard or vendor tags.
//
// Locks, in the order they may be nested: render lock, then file lock, then the holder's lock;
// the geometry lock is taken alone.
#pragma once

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dctagkey.h>

#include <array>
#include <atomic>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Locks.h"

class DcmDataset;
class DicomImage;
class ImportDicomDataset;
class ImportDicomSeries;

// Live ImportDicomImage records.
extern std::atomic<int32_t> LiveImageCount;

struct ImportDiffusionParameters {
    double gradientX = 0.0;
    double gradientY = 0.0;
    double gradientZ = 0.0;
    double bValue = 0.0;
};

// Made only by std::make_shared: the record hands out shared pointers to itself.
class ImportDicomImage : public std::enable_shared_from_this<ImportDicomImage> {
  public:
    ImportDicomImage();
    ~ImportDicomImage();
    ImportDicomImage(const ImportDicomImage&) = delete;
    ImportDicomImage& operator=(const ImportDicomImage&) = delete;

    // Wraps the data set in a new holder, clears the geometry, then reads the geometry
    // (load false) or decodes the pixels as well (load true).
    void Init(const std::weak_ptr<ImportDicomSeries>& parent, std::shared_ptr<DcmDataset> dataset, bool load);
    // Archive records: only the parent and the file; nothing is read.
    void InitFromFile(const std::weak_ptr<ImportDicomSeries>& parent, const std::string& path);

    std::shared_ptr<ImportDicomSeries> GetParent() const { return parent_.lock(); }
    std::string GetFilePath();

    // The holder; made from the file path on first use and kept even when the file could not
    // be read, so a file is tried once. Empty without holder and path.
    std::shared_ptr<ImportDicomDataset> GetDataset();
    void SetDataset(std::shared_ptr<ImportDicomDataset> dataset);
    void SetDicomImage(std::shared_ptr<DicomImage> image);
    std::string GetTagString(const DcmTagKey& tag);

    // True once read (a non-zero slice location marks it read; zero is read again). Like Load,
    // it logs what DCMTK or the standard library throws and reports failure.
    bool ReadGeometry();
    // Decodes the pixels once and raises LoadedSignal on every call that has a decoded image.
    bool Load();
    // The decoded image, loading it first when needed; empty when none can be had.
    std::shared_ptr<DicomImage> GetDicomImage();
    // Runs render on the decoded image (loading it first) under the render lock; false when
    // there is none. A VOI window and an output buffer are state of the one DicomImage every
    // view of the series shares: views rendering on different threads (a GL worker's rebuild,
    // the main thread's drag) take turns here.
    bool RenderDicomImage(const std::function<void(DicomImage&)>& render);

    std::array<int32_t, 3> GetSize();
    std::array<double, 3> GetPosition();
    // Row by row; column 0 the row direction, column 1 the column direction, column 2 the normal.
    std::array<double, 9> GetDirection();
    std::array<double, 3> GetSpacing();
    float GetSliceLocation();
    int32_t GetNumberOfFrames();
    int32_t GetAcquisitionNumber();
    int32_t GetInstanceNumber();

    bool GetDiffusionParameters(ImportDiffusionParameters& parameters);

    // A de-identified copy of the data set, taken under the holder's lock; the record's own
    // data set is never changed. Empty when there is no data set.
    std::shared_ptr<DcmDataset> Anonymise(const std::string& newPatientId, const std::string& newPatientName);
    // The holder's SaveFile; false without a data set or when DCMTK reports an error.
    bool SaveFile(const std::string& path);

    boost::signals2::signal<void(std::shared_ptr<ImportDicomImage>)> LoadedSignal;

  private:
    bool ReadGeometryOnce();
    // The decoded image, made once under the file lock; empty when none can be had.
    std::shared_ptr<DicomImage> Decode();

    std::weak_ptr<ImportDicomSeries> parent_;

    CriticalSection renderLock_;
    CriticalSection fileLock_; // guards the path, the holder and the decoded image
    std::string filePath_;
    std::shared_ptr<ImportDicomDataset> dataset_;
    std::shared_ptr<DicomImage> decodedImage_;

    CriticalSection geometryLock_;
    int32_t acquisitionNumber_ = -1;
    int32_t instanceNumber_ = -1;
    std::array<int32_t, 3> size_{};
    std::array<double, 3> position_{};
    std::array<double, 9> direction_{};
    std::array<double, 3> spacing_{};
    float sliceLocation_ = 0.0f;
    int32_t frameCount_ = 0;
};

// Slice order: ascending slice location; at equal locations by acquisition number, or by
// instance number when neither acquisition number was read.
bool CompareImages(const std::shared_ptr<ImportDicomImage>& a, const std::shared_ptr<ImportDicomImage>& b);
