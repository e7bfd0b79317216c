// The "sample-scans" set a new user loads with "Disc": read back by our importer and dcmdump, and
// made by ./run.sh's sample-data step only when the program folder lacks it.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <itkImage.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "TestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/DicomFileReader.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "tools/dicom_fixtures/DtiFixtures.h"
#include "tools/dicom_fixtures/RunProgram.h"
#include "tools/dicom_fixtures/SampleScanFixtures.h"

namespace fs = std::filesystem;
using dicom_fixtures::RunProgram;
using testing_support::FilesBelow;

namespace {

// One file per slice and volume, so the count is the number of volumes times the slice dimension.
const size_t DtiFiles = static_cast<size_t>(dicom_fixtures::sample_scans::DtiVolumes) * dicom_fixtures::dti_set::Dimensions[2];
// The literal terms are the 48 CT slices, the single multi-frame dose file and the single
// structure set. They have to change together with the fixtures, because both the repeat-run test
// and the script test compare their file lists with this total.
const size_t SampleFiles = 48u + 1 + 1 + dicom_fixtures::sample_scans::MrSlices + DtiFiles;

// Returns the folder even when the tool fails: the expectation records the bad exit status, and
// the caller's own checks then run on whatever was written.
std::string WriteSampleScans(const std::string& folder) {
    EXPECT_EQ(RunProgram({MAKE_DICOM_FIXTURES, "sample-scans", folder}), 0);
    return folder;
}

// Groups the files of a folder into patients, studies and series. A file that cannot be read fails
// the test by name but is left out, so the remaining files are still grouped.
std::shared_ptr<DicomDirectory> FileFolder(const std::string& folder) {
    auto directory = std::make_shared<DicomDirectory>();
    for (const std::string& file : FilesBelow(folder)) {
        std::shared_ptr<DcmDataset> dataset = ReadDicomFile(file, 16, false);
        EXPECT_TRUE(dataset) << file;
        if (dataset)
            directory->AddFile(dataset);
    }
    return directory;
}

// A volume that failed to load gives {0, 0, 0}, so the caller reports a size mismatch instead of
// dereferencing null.
std::array<size_t, 3> SizeOf(const FloatVolumePointer& volume) {
    if (!volume)
        return {};
    const auto size = volume->GetLargestPossibleRegion().GetSize();
    return {size[0], size[1], size[2]};
}

// The search resumes one character after the last hit, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(SampleScans, ReadBackAsThreePatientsWithTheirSeries) {
    testing_support::TempFolder temp;
    const std::string folder = WriteSampleScans(temp / "SampleScans");
    auto directory = FileFolder(folder);

    // Patient name, then modality, to series. A second series with the same patient and modality
    // would replace the first, so the sizes below count distinct modalities.
    std::map<std::string, std::map<std::string, std::shared_ptr<ImportDicomSeries>>> byPatient;
    for (const auto& patient : directory->GetPatients()) {
        // Only the first study is read below, so a patient with more or fewer than one stops the
        // test here.
        ASSERT_EQ(patient->GetStudyCount(), 1u) << patient->GetTag(DCM_PatientName);
        for (const auto& series : patient->GetStudies().front()->GetSeries())
            byPatient[patient->GetTag(DCM_PatientName)][series->GetTag(DCM_Modality)] = series;
    }
    ASSERT_EQ(byPatient.size(), 3u);
    // Indexing a missing name inserts an empty map, which the size assertions then reject. The
    // references stay valid because std::map does not move its nodes on insertion.
    const auto& rt = byPatient[dicom_fixtures::sample_scans::RtPatientName];
    const auto& mr = byPatient[dicom_fixtures::sample_scans::MrPatientName];
    const auto& dti = byPatient[dicom_fixtures::sample_scans::DtiPatientName];
    ASSERT_EQ(rt.size(), 3u);
    ASSERT_EQ(mr.size(), 1u);
    ASSERT_EQ(dti.size(), 1u);
    // These have to be assertions: the at() calls further down throw for a modality that is
    // absent.
    for (const char* modality : {"CT", "RTDOSE", "RTSTRUCT"})
        ASSERT_TRUE(rt.count(modality)) << modality;
    ASSERT_TRUE(mr.count("MR"));

    EXPECT_EQ(SizeOf(rt.at("CT")->LoadImageVolume()), (std::array<size_t, 3>{128, 128, 48}));
    EXPECT_EQ(rt.at("CT")->GetTag(DCM_SeriesDescription), dicom_fixtures::sample_scans::Ct);
    EXPECT_EQ(SizeOf(rt.at("RTDOSE")->LoadMultiFrameVolume()), (std::array<size_t, 3>{40, 40, 20}));
    // Only the depth is compared with the fixture's constant; the in-plane size is left open.
    const std::array<size_t, 3> mrSize = SizeOf(mr.at("MR")->LoadImageVolume());
    EXPECT_EQ(mrSize[2], static_cast<size_t>(dicom_fixtures::sample_scans::MrSlices));
    EXPECT_EQ(mr.at("MR")->GetImages().size(), static_cast<size_t>(dicom_fixtures::sample_scans::MrSlices));
    // The diffusion series: one MR series of every slice once per volume, described as DTI so the
    // diffusion import takes it.
    ASSERT_TRUE(dti.count("MR"));
    EXPECT_EQ(dti.at("MR")->GetImages().size(), DtiFiles);
    EXPECT_NE(dti.at("MR")->GetTag(DCM_SeriesDescription).find("DTI"), std::string::npos);

    // The structure set: "Body" on every CT slice, "Target" on the slices the sphere crosses.
    std::string dump;
    // An outside reader checks the structure set, and the text of its dump is searched for the
    // structure names and contours.
    ASSERT_EQ(RunProgram({"dcmdump", "-q", folder + "/RT/structures/RS0001.dcm"}, &dump), 0) << dump;
    EXPECT_NE(dump.find("(3006,0026) LO [Body]"), std::string::npos) << dump.substr(0, 2000);
    EXPECT_NE(dump.find("(3006,0026) LO [Target]"), std::string::npos);
    // Exactly two names, so no further structure may sit beside the two found above.
    EXPECT_EQ(Count(dump, "(3006,0026) LO"), 2u);
    const dicom_fixtures::RtGeometry& ct = dicom_fixtures::SampleCtGeometry();
    size_t targetSlices = 0;
    for (int k = 0; k < ct.size[2]; ++k) {
        const double dz = ct.origin[2] + ct.spacing[2] * k - dicom_fixtures::SampleTargetCentre()[2];
        // Adds 1 for a slice where the sphere's cross-section has a radius of at least 2, since
        // that radius squared is r * r - dz * dz. With a radius of 10, a slice 9 from the centre
        // counts (81 + 4 <= 100), while one 9.9 away does not (98.01 + 4 > 100).
        targetSlices += dz * dz + 4.0 <= dicom_fixtures::SampleTargetRadius() * dicom_fixtures::SampleTargetRadius();
    }
    // Guards the sum below, which would prove little about the sphere if hardly any slice crossed
    // it.
    EXPECT_GT(targetSlices, 5u);
    // One contour per slice and structure: all CT slices for the first, the counted ones for the
    // second.
    EXPECT_EQ(Count(dump, "ContourData"), static_cast<size_t>(ct.size[2]) + targetSlices);
}

TEST(SampleScans, TwoRunsWriteTheSameBytes) {
    testing_support::TempFolder temp;
    const std::vector<std::string> first = FilesBelow(WriteSampleScans(temp / "a"));
    const std::vector<std::string> second = FilesBelow(WriteSampleScans(temp / "b"));
    // Equal lengths are required before the loop, which indexes both lists with one counter.
    ASSERT_EQ(first.size(), second.size());
    ASSERT_EQ(first.size(), SampleFiles);
    for (size_t i = 0; i < first.size(); ++i) {
        // The two roots differ, so paths are compared relative to their own root.
        EXPECT_EQ(fs::relative(first[i], temp / "a"), fs::relative(second[i], temp / "b"));
        // Comparing inside EXPECT_TRUE makes a failure print the file's name rather than the bytes
        // of both files.
        EXPECT_TRUE(testing_support::ReadFileBytes(first[i]) == testing_support::ReadFileBytes(second[i])) << first[i];
    }
}

// ./run.sh's own step, cut from the script, run against this build's tools (run.sh's
// "build-release" is this build folder here).
TEST(SampleScans, RunScriptWritesTheSetOnceAndKeepsAnExistingFolder) {
    testing_support::TempFolder temp;
    fs::create_directory_symlink(OCULENT_BINARY_DIR, temp / "build-release");
    const std::string program = temp / "program";
    // sed prints from the line that starts with the function's name to the first line that starts
    // with a closing brace, so run.sh has to keep both at the left margin. Process substitution
    // needs bash rather than plain sh. The argument after the script text becomes $0, which makes
    // the temporary folder $1, run.sh $2 and the program folder $3.
    const std::string script =
        "cd \"$1\" && source <(sed -n '/^prepare_sample_data() {/,/^}/p' \"$2\") && OCULENT_HOME=\"$3\" "
        "prepare_sample_data";
    const auto prepare = [&] {
        std::string output;
        const int status =
            RunProgram({"bash", "-c", script, "bash", temp.Path(), OCULENT_SOURCE_DIR "/run.sh", program}, &output);
        EXPECT_EQ(status, 0) << output;
    };

    prepare();
    const std::vector<std::string> written = FilesBelow(program + "/SampleScans");
    EXPECT_EQ(written.size(), SampleFiles);
    // A successful run must not leave a folder under the partial name beside the finished one.
    EXPECT_FALSE(fs::exists(program + "/SampleScans.partial"));

    // A folder already there, whatever it holds, is the user's: left as it is.
    fs::remove_all(program + "/SampleScans");
    fs::create_directories(program + "/SampleScans");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // script runs again.
    std::ofstream(program + "/SampleScans/mine.txt") << "kept";
    prepare();
    // The list must hold this one file only: the second run may neither add scans nor remove what
    // was there.
    EXPECT_EQ(FilesBelow(program + "/SampleScans"), std::vector<std::string>{program + "/SampleScans/mine.txt"});
}
