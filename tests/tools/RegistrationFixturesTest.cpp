// The "registration" set read back by our importer: one study, the phantom and the phantom moved
// by the registration map, each voxel the phantom's value as -1000 .. 1000 HU.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <itkImage.h>

#include <cmath>
#include <gtest/gtest.h>
#include <map>

#include "TestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/DicomFileReader.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "tools/dicom_fixtures/FixtureSets.h"
#include "tools/dicom_fixtures/RegistrationFixtures.h"
#include "tools/dicom_fixtures/RunProgram.h"
#include "tools/phantoms/Phantom.h"

namespace {

using namespace dicom_fixtures::registration_set;

// The set goes through the import's own path: files are read into datasets, sorted into patient,
// study and series by DicomDirectory, and loaded as volumes that are compared with the phantom
// sampled afresh.
TEST(RegistrationFixtures, ReadBackAsOneStudyOfThePhantomAndThePhantomMoved) {
    testing_support::TempFolder temp;
    const std::string folder = temp / "registration-set";
    ASSERT_EQ(dicom_fixtures::RunProgram({MAKE_DICOM_FIXTURES, "registration", folder}), 0);
    auto directory = std::make_shared<DicomDirectory>();
    for (const std::string& file : testing_support::FilesBelow(folder)) {
        std::shared_ptr<DcmDataset> dataset = ReadDicomFile(file, 16, false);
        ASSERT_TRUE(dataset) << file;
        directory->AddFile(dataset);
    }
    const auto patients = directory->GetPatients();
    ASSERT_EQ(patients.size(), 1u);
    const auto patient = patients.front();
    EXPECT_EQ(patient->GetTag(DCM_PatientName), PatientName);
    ASSERT_EQ(patient->GetStudyCount(), 1u);
    std::map<std::string, std::shared_ptr<ImportDicomSeries>> series;
    const auto studies = patient->GetStudies();
    // Keyed by description, so two series of the same name would fall together and fail the count
    // below.
    for (const auto& one : studies.front()->GetSeries())
        series[one->GetTag(DCM_SeriesDescription)] = one;
    ASSERT_EQ(series.size(), 2u);

    const phantoms::PhantomGrid grid{Dimensions, {Spacing, Spacing, Spacing}};
    // Built from the constants that the fixture set publishes, so a change of the registration
    // there carries over to this test.
    const phantoms::AffineMap moved =
        phantoms::RotationMap(dicom_fixtures::RegistrationAxis, dicom_fixtures::RegistrationDegrees, {0.0, 0.0, 0.0},
                              dicom_fixtures::RegistrationTranslation);
    const struct {
        const char* name;
        phantoms::AffineMap map;
    } cases[] = {{Fixed, phantoms::AffineMap()}, {Moved, moved}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked first because at() throws for a name that is not in the map.
        ASSERT_TRUE(series.count(c.name));
        const FloatVolumePointer volume = series.at(c.name)->LoadImageVolume();
        ASSERT_TRUE(volume);
        const auto size = volume->GetLargestPossibleRegion().GetSize();
        ASSERT_EQ(size[0], 64u);
        ASSERT_EQ(size[1], 64u);
        ASSERT_EQ(size[2], 40u);
        EXPECT_EQ(volume->GetSpacing()[2], Spacing);
        // The grid is centred on 0: with voxels 2 apart the first of 64 lies at -(64 - 1) * 2 / 2
        // = -63, and the first of 40 slices at -39.
        EXPECT_NEAR(volume->GetOrigin()[0], -63.0, 1e-9);
        EXPECT_NEAR(volume->GetOrigin()[2], -39.0, 1e-9);
        const std::vector<float> expected = phantoms::SamplePhantom(grid, c.map);
        const float* voxels = volume->GetBufferPointer();
        size_t differing = 0;
        // The stored values are moved down by 1024 on reading, so 24 comes back as -1000 and 2024
        // as 1000. Whole numbers of this size are exact in a float, hence the comparison without
        // tolerance. Differences are counted so that a fault does not print a line for each of
        // 163840 voxels.
        for (size_t i = 0; i < expected.size(); ++i)
            differing += voxels[i] != static_cast<float>(dicom_fixtures::RegistrationStoredValue(expected[i]) - 1024);
        EXPECT_EQ(differing, 0u);
    }
}

} // namespace
