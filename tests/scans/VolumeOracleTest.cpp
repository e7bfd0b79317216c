// ITK's own DICOM series reader (GDCM) as an oracle for the assembled volumes.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <cmath>
#include <gtest/gtest.h>
#include <itkGDCMImageIO.h>
#include <itkGDCMSeriesFileNames.h>
#include <itkImage.h>
#include <itkImageSeriesReader.h>

#include "ScansTestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"
#include "tools/dicom_fixtures/FixtureSets.h"

using namespace scans_test;
namespace series_names = dicom_fixtures::series;

namespace {

// Lists the series in the folder, then reads the files of the first one through GDCM. When there
// is none, the result is a null pointer, which the caller's ASSERT_TRUE catches.
FloatVolumePointer ReadWithGdcm(const std::string& folder) {
    auto names = itk::GDCMSeriesFileNames::New();
    // With series details on, GDCM also splits a series by further tags, and the check for exactly
    // one UID below could then fail on a single series.
    names->SetUseSeriesDetails(false);
    names->SetDirectory(folder);
    const auto uids = names->GetSeriesUIDs();
    // The ASSERT macros return without a value and so cannot be used in this function, hence the
    // separate check for an empty list.
    EXPECT_EQ(uids.size(), 1u) << folder;
    if (uids.empty())
        return {};
    using Reader = itk::ImageSeriesReader<FloatVolume>;
    auto reader = Reader::New();
    reader->SetImageIO(itk::GDCMImageIO::New());
    reader->SetFileNames(names->GetFileNames(uids.front()));
    reader->Update();
    // The conversion to a smart pointer takes a reference before the reader is destroyed, so the
    // image outlives it.
    return reader->GetOutput();
}

} // namespace

TEST(VolumeOracle, AgreesWithItksSeriesReader) {
    const struct {
        std::string folder;
        const char* description;
        double relativeTolerance; // 0: exact voxels
    } cases[] = {
        {FixtureSet("transfer-syntaxes") + "/original", series_names::TransferSyntaxCt, 0.0},
        {FixtureSet("transfer-syntaxes") + "/jpeg-lossless", series_names::TransferSyntaxCt, 0.0},
        {FixtureSet("mr") + "/sagittal", series_names::MrSagittal, 0.0},
        {FixtureSet("mr") + "/fractional", series_names::MrFractional, 1e-5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description + std::string(" in ") + c.folder);
        auto directory = LoadFolder(c.folder);
        FloatVolumePointer ours = FindSeriesByDescription(*directory, c.description)->LoadImageVolume();
        FloatVolumePointer oracle = ReadWithGdcm(c.folder);
        ASSERT_TRUE(ours);
        ASSERT_TRUE(oracle);
        // The voxel loop indexes both buffers with the count of our volume, so the sizes must
        // agree first.
        ASSERT_EQ(ours->GetLargestPossibleRegion().GetSize(), oracle->GetLargestPossibleRegion().GetSize());
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_NEAR(ours->GetOrigin()[i], oracle->GetOrigin()[i], 1e-4) << "origin " << i;
            EXPECT_NEAR(ours->GetSpacing()[i], oracle->GetSpacing()[i], 1e-4) << "spacing " << i;
            for (unsigned j = 0; j < 3; ++j)
                EXPECT_NEAR(ours->GetDirection()(i, j), oracle->GetDirection()(i, j), 1e-4) << "direction " << i << j;
        }
        const size_t count = ours->GetLargestPossibleRegion().GetNumberOfPixels();
        const float* a = ours->GetBufferPointer();
        const float* b = oracle->GetBufferPointer();
        size_t differing = 0;
        for (size_t i = 0; i < count; ++i) {
            // The tolerance scales with the oracle's voxel: at 1e-5, a value of 1000 may differ by
            // 0.01, while a value of 0 must match exactly.
            const double tolerance = c.relativeTolerance * std::fabs(static_cast<double>(b[i]));
            // The counter rises only for voxels out of tolerance, and only the first three are
            // printed. With 500 differing voxels the log gets three lines, and the check after the
            // loop reports the total.
            if (std::fabs(static_cast<double>(a[i]) - b[i]) > tolerance && ++differing <= 3)
                ADD_FAILURE() << "voxel " << i << ": " << a[i] << " against " << b[i];
        }
        EXPECT_EQ(differing, 0u);
    }
}
