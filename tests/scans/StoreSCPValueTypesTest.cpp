// Received objects whose standard attributes another writer stored with VR UN: the storage
// service reads them as the data dictionary says, whatever else the process parsed before.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <cstring>
#include <gtest/gtest.h>
#include <itkImage.h>

#include "ScansTestSupport.h"
#include "StorageTestSupport.h"
#include "TestSupport.h"
#include "platform/Process.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"
#include "scans/PatientDirectories.h"
#include "scans/StorageService.h"
#include "scans/dicom/storescp/StoreSCP.h"
#include "tools/dicom_fixtures/FixtureSets.h"

using namespace storage_test;
namespace names = dicom_fixtures::series;

namespace {

// The fixture's UN-typed geometry, rescale and dose attributes.
const DcmTagKey UnknownTyped[] = {
    DCM_ImagePositionPatient,  DCM_ImageOrientationPatient, DCM_PixelSpacing, DCM_SliceThickness,
    DCM_RescaleSlope,          DCM_RescaleIntercept,        DCM_Rows,         DCM_Columns,
    DCM_GridFrameOffsetVector, DCM_DoseGridScaling};

// The fixture folder whose files carry the attributes above as UN.
std::string UnknownTypes() {
    return scans_test::FixtureSet("foreign") + "/unknown-types";
}

// The same objects with every UN value converted to its dictionary VR by DCMTK's own dcmconv.
std::string ExplicitCopy() {
    // Numbered names put all copies in one flat folder, so files of the same name from different
    // subfolders cannot overwrite each other.
    const std::string folder = scans_test::NewFolder("explicit-copy");
    int index = 0;
    for (const std::string& file : scans_test::FilesBelow(UnknownTypes())) {
        std::string output;
        const std::string copy = folder + "/" + std::to_string(index++) + ".dcm";
        // ASSERT macros return without a value and do not compile in a function that returns one,
        // so a failed conversion is only recorded here.
        EXPECT_EQ(RunPeer({"dcmconv", "+uc", file, copy}, &output), 0) << output;
    }
    return folder;
}

// Pushes the folder with storescu (explicit VR little endian, so UN travels as UN) into a wired
// service of its own and returns what it filed.
std::unique_ptr<PatientDirectories> PushAndFile(const std::string& folder) {
    // On the heap, so the directories the service was wired to keep their address when they are
    // handed to the caller.
    auto directories = std::make_unique<PatientDirectories>();
    ServiceRun run = StartWiredService(*directories);
    EXPECT_TRUE(run.service);
    // Takes the place of an ASSERT: the failure is already recorded, and the caller gets empty
    // directories.
    if (!run.service)
        return directories;
    std::string output;
    EXPECT_EQ(RunPeer(PeerCommand("storescu", run.port, {"+sd", "+r", "-xe"}, {folder}), &output), 0) << output;
    // Stopped before returning, so the caller reads directories that the service no longer files
    // into.
    StopStorageService(run.service);
    return directories;
}

// A series and its volume. Both stay null when the series is not found, so callers check them
// before use.
struct Filed {
    std::shared_ptr<ImportDicomSeries> series;
    FloatVolumePointer volume;
};

// Looks the series up by its description in the received directory and loads the volume only when
// there is one.
Filed Find(PatientDirectories& directories, const char* description) {
    Filed filed;
    filed.series = scans_test::FindSeriesByDescription(*directories.Get(DirectoryKind::Received), description);
    if (filed.series)
        filed.volume = filed.series->LoadImageVolume();
    return filed;
}

// Compares geometry and voxels exactly, with no tolerance: both volumes are expected to come from
// the same numbers, read by the same code.
void ExpectSameVolume(const FloatVolume& actual, const FloatVolume& expected) {
    const auto size = expected.GetLargestPossibleRegion().GetSize();
    // Must come first and must stop the function: the comparison of memory below takes its length
    // from the expected volume and would read past the end of a smaller one.
    ASSERT_EQ(actual.GetLargestPossibleRegion().GetSize(), size);
    EXPECT_EQ(actual.GetOrigin(), expected.GetOrigin());
    EXPECT_EQ(actual.GetSpacing(), expected.GetSpacing());
    EXPECT_EQ(actual.GetDirection(), expected.GetDirection());
    EXPECT_EQ(std::memcmp(actual.GetBufferPointer(), expected.GetBufferPointer(),
                          size[0] * size[1] * size[2] * sizeof(float)),
              0);
}

} // namespace

TEST(StoreSCPValueTypesTest, UnTypedObjectsFileWithTheGeometryAndDoseScalingOfTheirExplicitCopy) {
    const std::string explicitCopy = ExplicitCopy();
    const std::vector<std::string> unknownFiles = scans_test::FilesBelow(UnknownTypes());
    // The next three checks are the premise: the fixture has its five files, the first really
    // holds its image position as UN, and the first converted copy has no UN element left.
    // Otherwise the comparison would show nothing.
    ASSERT_EQ(unknownFiles.size(), 5u);
    ASSERT_NE(scans_test::DumpFile(unknownFiles.front()).find("(0020,0032) UN"), std::string::npos);
    ASSERT_EQ(scans_test::DumpFile(scans_test::FilesBelow(explicitCopy).front()).find(") UN "), std::string::npos);

    // Each push has a service and directories of its own, so the two encodings of the same
    // instances never meet in one directory.
    std::unique_ptr<PatientDirectories> fromUnknown = PushAndFile(UnknownTypes());
    std::unique_ptr<PatientDirectories> fromExplicit = PushAndFile(explicitCopy);
    // One image series and one dose series, which between them use the geometry, rescale and dose
    // attributes in the list.
    for (const char* description : {names::ForeignUnknownTypes, names::ForeignUnknownDose}) {
        SCOPED_TRACE(description);
        const Filed unknown = Find(*fromUnknown, description);
        const Filed known = Find(*fromExplicit, description);
        ASSERT_TRUE(unknown.series);
        ASSERT_TRUE(known.series);
        // Stops here on a difference, since the images taken next are assumed to correspond.
        ASSERT_EQ(unknown.series->GetImages().size(), known.series->GetImages().size());
        const auto unknownImage = unknown.series->GetImages().front();
        const auto knownImage = known.series->GetImages().front();
        for (const DcmTagKey& tag : UnknownTyped)
            EXPECT_EQ(unknownImage->GetTagString(tag), knownImage->GetTagString(tag)) << tag.toString();
        ASSERT_TRUE(unknown.volume);
        ASSERT_TRUE(known.volume);
        ExpectSameVolume(*unknown.volume, *known.volume);
    }
    // And what the fixture wrote: the CT's geometry and the dose grid's 10000 x 0.0001 on 2.5 mm frames.
    const Filed images = Find(*fromUnknown, names::ForeignUnknownTypes);
    ASSERT_TRUE(images.volume);
    // The spacings differ on all axes, so swapped axes would be noticed. DICOM gives the distance
    // between rows first, whereas index 0 here is the distance between columns.
    EXPECT_EQ(images.volume->GetSpacing()[0], 0.7);
    EXPECT_EQ(images.volume->GetSpacing()[1], 0.6);
    EXPECT_EQ(images.volume->GetSpacing()[2], 2.5);
    EXPECT_NEAR(images.volume->GetOrigin()[2], -50.0, 1e-9);
    // Column 3, row 2, slice 1: the stored value less 1024, which comes out only if the rescale
    // attributes were read as numbers.
    EXPECT_EQ(images.volume->GetPixel({{3, 2, 1}}),
              static_cast<float>(dicom_fixtures::ForeignStoredValue(3, 2, 1) - 1024));
    const Filed dose = Find(*fromUnknown, names::ForeignUnknownDose);
    ASSERT_TRUE(dose.volume);
    EXPECT_EQ(dose.volume->GetSpacing()[2], 2.5);
    // 10000 x 0.0001 is 1, but 0.0001 has no exact binary form, hence the tolerance.
    EXPECT_NEAR(dose.volume->GetPixel({{5, 7, 3}}), 1.0f, 1e-6);
}

// A process that runs the service alone, having parsed nothing before: the stored objects
// already carry the dictionary's VRs.
TEST(StoreSCPValueTypesTest, TheServiceAloneInItsProcessReadsUnValuesByTheDictionary) {
    const std::string scratch = scans_test::NewFolder("alone") + "/Scratch/";
    ChildProcess host;
    uint16_t port = 0;
    // The port may be taken between choosing it and the child's binding it, so up to five are
    // tried. port stays 0 until a child has reported that it listens.
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const uint16_t candidate = FreePort();
        ASSERT_TRUE(host.Start({STORAGE_SERVICE_HOST, std::to_string(candidate), scratch}, true));
        std::string line;
        // Any other line, or none within 60000 ms, counts as a failed start; that child is killed
        // before the same object starts the next.
        if (host.ReadOutputLine(line, 60000) && line == "listening")
            port = candidate;
        else
            host.Kill();
    }
    ASSERT_NE(port, 0);
    const std::vector<std::string> files = scans_test::FilesBelow(UnknownTypes());
    std::string output;
    ASSERT_EQ(RunPeer(PeerCommand("storescu", port, {"-xe"}, files), &output), 0) << output;
    // One line is awaited for each file sent, so all stores have been reported before the process
    // is killed.
    for (size_t stored = 0; stored < files.size(); ++stored) {
        std::string line;
        ASSERT_TRUE(host.ReadOutputLine(line, 60000));
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a test for the prefix.
        EXPECT_EQ(line.rfind("stored " + scratch, 0), 0u) << line;
    }
    // Killed rather than stopped in order: StopStorageService deletes the scratch folder, and the
    // files in it are still to be read.
    host.Kill();
    for (const std::string& file : files) {
        const std::string stored = scans_test::DumpFile(scratch + ExpectedName(file));
        // DS is the dictionary's type for the image position. The check is on the stored file
        // itself, so the conversion must have happened before it was written.
        EXPECT_NE(stored.find("(0020,0032) DS"), std::string::npos) << stored.substr(0, 3000);
        EXPECT_EQ(stored.find(") UN "), std::string::npos) << stored.substr(0, 3000);
    }
}
