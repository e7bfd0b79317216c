// A synthetic DICOM image described by its tags and a pixel function, and the writer of Part 10
// files. Every value is explicit, so the same description always gives the same bytes.
#pragma once

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcxfer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DcmDataset;

namespace dicom_fixtures {

// Deterministic UIDs below the "2.25." root: prefix "2.25.<set>." and a counter.
class UidSource {
  public:
    explicit UidSource(uint32_t setNumber);
    std::string Next();

  private:
    std::string prefix_;
    uint32_t next_ = 1;
};

struct FixtureImage {
    std::string sopClassUid = "1.2.840.10008.5.1.4.1.1.2"; // CT Image Storage
    std::string sopInstanceUid;
    std::string studyInstanceUid;
    std::string seriesInstanceUid;
    std::string frameOfReferenceUid; // empty: absent
    std::string patientId = "FIXTURE0001";
    std::string patientName = "FIXTURE^PATIENT";
    std::string modality = "CT";
    std::string manufacturer = "OCULENT FIXTURES";
    std::string studyDescription = "Fixture study";
    std::string seriesDescription = "Fixture series";
    std::string studyDate = "20240102";
    std::string studyTime = "101500";
    std::string seriesNumber = "1";
    std::string instanceNumber;    // empty: absent
    std::string acquisitionNumber; // empty: absent
    std::string imageType = "ORIGINAL\\PRIMARY\\AXIAL";

    uint16_t columns = 64;
    uint16_t rows = 64;
    uint32_t frames = 1;
    bool writeNumberOfFrames = false; // also for one frame
    uint16_t bitsAllocated = 16;      // 8 or 16
    bool signedPixels = false;
    std::string photometric = "MONOCHROME2";
    uint16_t samplesPerPixel = 1; // 3 for RGB (every sample the same value)
    bool pixelData = true;

    std::optional<std::array<double, 3>> position;    // ImagePositionPatient
    std::optional<std::array<double, 6>> orientation; // ImageOrientationPatient
    std::string pixelSpacing = "0.5\\0.5";            // empty: absent
    std::string sliceThickness = "2.5";               // empty: absent
    std::string rescaleSlope;                         // empty: absent
    std::string rescaleIntercept;                     // empty: absent
    std::string windowCenter;                         // empty: absent
    std::string windowWidth;                          // empty: absent

    // Stored value of pixel (x, y) of a frame.
    std::function<int32_t(uint32_t x, uint32_t y, uint32_t frame)> pixel = [](uint32_t x, uint32_t y, uint32_t) {
        return static_cast<int32_t>((x + y) % 256);
    };
    // Last changes to the data set: vendor blocks, sequences, tags a case leaves out.
    std::function<void(DcmDataset&)> customise;
};

std::unique_ptr<DcmDataset> MakeImageDataset(const FixtureImage& image);

// Writes a Part 10 file with a meta header; creates missing folders. False on any failure.
bool WriteDicomFile(DcmDataset& dataset, const std::string& path,
                    E_TransferSyntax transferSyntax = EXS_LittleEndianExplicit);

// Writes the images as IMG0001.dcm ... into the folder, the numbers shuffled with the seed so
// the file order is not the slice order. Returns the paths in image order; empty on failure.
std::vector<std::string> WriteSeriesFiles(const std::vector<FixtureImage>& images, const std::string& folder,
                                          uint32_t seed, E_TransferSyntax transferSyntax = EXS_LittleEndianExplicit);

// Axial: row direction +x, column direction +y.
constexpr std::array<double, 6> AxialOrientation = {1, 0, 0, 0, 1, 0};
// Sagittal: row direction +y, column direction -z.
constexpr std::array<double, 6> SagittalOrientation = {0, 1, 0, 0, 0, -1};
// Coronal: row direction +x, column direction -z.
constexpr std::array<double, 6> CoronalOrientation = {1, 0, 0, 0, 0, -1};

} // namespace dicom_fixtures
