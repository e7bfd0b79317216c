/*
 * Stores the given bytes in a temporary file and drives the DICOM readers over it twice: first
 * through a bare data set holder, tag by tag, then through a series with one image up to the
 * assembled volume. Return values are dropped, since arbitrary bytes have no expected result. The
 * two passes share nothing but the file path, and the file is removed at the end.
 */
#include "ScansFileFuzz.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <filesystem>
#include <fstream>
#include <itkImage.h>
#include <string>
#include <unistd.h>

#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"

namespace {

const std::string& InputPath() {
    // Built once per process and reused for each input; the process id keeps processes running
    // side by side from overwriting each other's file.
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("oculent-scans-fuzz-" + std::to_string(getpid()) + ".dcm")).string();
    return path;
}

const DcmTagKey TextTags[] = {DCM_SOPInstanceUID,       DCM_SeriesInstanceUID,       DCM_PatientName,
                              DCM_ImagePositionPatient, DCM_ImageOrientationPatient, DCM_PixelSpacing,
                              DCM_SliceThickness,       DCM_GridFrameOffsetVector,   DCM_DoseGridScaling,
                              DCM_RescaleSlope,         DCM_RescaleIntercept,        DCM_Manufacturer};

void ReadEveryTag(ImportDicomDataset& dataset) {
    for (const DcmTagKey& tag : TextTags) {
        dataset.HasTag(tag);
        dataset.GetString(tag);
        double value = 0.0;
        // Six indexes cover the six numbers of an image orientation; for a tag with fewer values
        // the higher ones ask past its end, so that case is exercised too.
        for (uint32_t i = 0; i < 6; ++i) {
            dataset.GetStringAt(tag, i);
            dataset.GetFloat(tag, i);
            dataset.GetDouble(tag, i, value);
        }
    }
    for (const DcmTagKey& tag : {DCM_Rows, DCM_Columns, DCM_BitsAllocated, DCM_SamplesPerPixel})
        dataset.GetUint16(tag);
    for (const DcmTagKey& tag : {DCM_NumberOfFrames, DCM_InstanceNumber, DCM_AcquisitionNumber})
        dataset.GetLongInt(tag);
    dataset.MeasurePixelData();
}

} // namespace

void FuzzScansFile(const uint8_t* data, size_t size) {
    const std::string& path = InputPath();
    {
        // The block ends before anything reads the path, because the stream flushes and closes in
        // its destructor. Truncation drops the tail of a longer earlier input.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        ImportDicomDataset dataset(path);
        ReadEveryTag(dataset);
    }
    {
        auto series = std::make_shared<ImportDicomSeries>();
        auto image = std::make_shared<ImportDicomImage>();
        image->InitFromFile(series, path);
        series->AddImage(image);
        image->ReadGeometry();
        ImportDiffusionParameters parameters;
        image->GetDiffusionParameters(parameters);
        image->GetTagString(DCM_SOPInstanceUID);
        series->LoadImageVolume();
    }
    std::error_code ignored;
    // The overload with an error code does not throw when the file cannot be removed.
    std::filesystem::remove(path, ignored);
}
