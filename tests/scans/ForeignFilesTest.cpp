// Files of other writers through every entry path: filed data sets, archive records that read
// their own files, and the archive round trip. Geometry and voxels are compared with the
// values the fixtures wrote.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <itkImage.h>

#include "ScansTestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/StudyArchive.h"
#include "tools/dicom_fixtures/FixtureSets.h"

using namespace scans_test;
namespace names = dicom_fixtures::series;

namespace {

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

enum class EntryPath { FiledDatasets, RecordsFromFiles, ArchiveRoundTrip };

const char* NameOf(EntryPath path) {
    switch (path) {
    case EntryPath::FiledDatasets:
        return "DicomDirectory::AddFile";
    case EntryPath::RecordsFromFiles:
        return "InitFromFile + AddImage";
    default:
        return "archive round trip";
    }
}

// The volume stays null when the series was not found or could not be assembled, and each row's
// check decides whether that is right.
struct Loaded {
    FloatVolumePointer volume;
    std::string log;
    std::shared_ptr<ImportDicomSeries> series;
    std::shared_ptr<DicomDirectory> directory; // keeps the records alive
};

// Assembles the series of that description below the folder through one entry path.
Loaded LoadThrough(EntryPath path, const std::string& folder, const std::string& description) {
    // The description is used only on the two paths that go through a directory. Records built
    // from files all join one series, so the folder must hold a single series for the three paths
    // to agree.
    Loaded loaded;
    // Started before the first file is read, so that messages from filing and archiving are caught
    // as well as those from assembling the volume.
    LogWatch watch;
    if (path == EntryPath::RecordsFromFiles) {
        loaded.series = std::make_shared<ImportDicomSeries>();
        for (const std::string& file : FilesBelow(folder)) {
            auto image = std::make_shared<ImportDicomImage>();
            // The image is told its series first and added to it afterwards; no directory takes
            // part on this path.
            image->InitFromFile(loaded.series, file);
            loaded.series->AddImage(image);
        }
    } else {
        loaded.directory = LoadFolder(folder);
        if (path == EntryPath::ArchiveRoundTrip) {
            const std::string archive = NewFolder("foreign-archive");
            // Only the first study of the first patient is archived. With no patient the function
            // returns early with a null volume, which the row's check reports.
            auto patients = loaded.directory->GetPatients();
            EXPECT_EQ(patients.size(), 1u);
            if (patients.empty())
                return loaded;
            const std::string index = ArchiveStudy(patients[0]->GetStudies().at(0), archive, "ANON", "FOREIGN");
            EXPECT_FALSE(index.empty());
            // A fresh directory replaces the one that was filled from the folder, so the series
            // found below comes from the archive. The index name is relative to the archive
            // folder.
            loaded.directory = std::make_shared<DicomDirectory>();
            EXPECT_TRUE(loaded.directory->LoadArchive(archive, archive + "/" + index));
        }
        loaded.series = FindSeriesByDescription(*loaded.directory, description);
    }
    // A missing series is passed on as a null volume, so the log can still be read by the check.
    if (loaded.series)
        loaded.volume = loaded.series->LoadImageVolume();
    loaded.log = watch.NewText();
    return loaded;
}

// The fixture's stored value less 1024 is what a loaded voxel must hold.
float Expected(uint32_t x, uint32_t y, uint32_t slice) {
    return static_cast<float>(dicom_fixtures::ForeignStoredValue(x, y, slice) - 1024);
}

// Every voxel of the slice is the written value, or 0 for the slices listed as failed.
void ExpectForeignVoxels(const FloatVolume& volume, std::vector<uint32_t> failed = {}) {
    // The loops follow the size of the volume itself, so missing slices would go unnoticed here.
    // ExpectSize has to be called as well.
    const auto size = volume.GetLargestPossibleRegion().GetSize();
    size_t wrong = 0;
    for (uint32_t k = 0; k < size[2]; ++k) {
        const bool zero = std::find(failed.begin(), failed.end(), k) != failed.end();
        for (uint32_t y = 0; y < size[1]; ++y) {
            for (uint32_t x = 0; x < size[0]; ++x) {
                const float value = volume.GetPixel({{x, y, k}});
                // The counter rises only for a wrong voxel, because && skips its right side
                // otherwise. The first three are printed, with the counter at 0, 1 and 2, and the
                // rest are only counted, so a bad slice does not flood the output with 4096
                // messages.
                if (value != (zero ? 0.0f : Expected(x, y, k)) && wrong++ < 3)
                    ADD_FAILURE() << "voxel " << x << "," << y << "," << k << " is " << value;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

void ExpectSize(const FloatVolume& volume, unsigned columns, unsigned rows, unsigned slices) {
    const auto size = volume.GetLargestPossibleRegion().GetSize();
    EXPECT_EQ(size[0], columns);
    EXPECT_EQ(size[1], rows);
    EXPECT_EQ(size[2], slices);
}

void ExpectNear3(const FloatVolume::PointType& actual, const std::array<double, 3>& expected, double tolerance) {
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "axis " << i;
}

// The folder is relative to the fixture set, and the description must match the series in it. The
// check is a function because rows differ in kind: some expect a volume, one expects none, and
// several look into the log.
struct Row {
    const char* folder;
    const char* description;
    std::function<void(const Loaded&)> check;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"long-values", names::ForeignLongValues,
         [](const Loaded& loaded) {
             // A fatal assertion leaves only this lambda, so the remaining rows and paths still
             // run.
             ASSERT_TRUE(loaded.volume);
             const FloatVolume& volume = *loaded.volume;
             ExpectSize(volume, 64, 64, 7);
             const dicom_fixtures::ForeignOblique& written = dicom_fixtures::ForeignObliqueGeometry();
             // Values pass through floats and four decimals.
             ExpectNear3(volume.GetOrigin(), written.origin, 1e-3);
             EXPECT_NEAR(volume.GetSpacing()[2], written.spacing, 1e-3);
             EXPECT_NEAR(volume.GetSpacing()[0], 0.7, 1e-9);
             for (unsigned i = 0; i < 3; ++i) {
                 // The columns of the direction matrix are the image's row direction, its column
                 // direction and the slice normal, in that order.
                 EXPECT_NEAR(volume.GetDirection()(i, 0), written.row[i], 1e-4);
                 EXPECT_NEAR(volume.GetDirection()(i, 1), written.column[i], 1e-4);
                 EXPECT_NEAR(volume.GetDirection()(i, 2), written.normal[i], 1e-4);
             }
             ExpectForeignVoxels(volume);
             EXPECT_EQ(loaded.log.find("exception"), std::string::npos) << loaded.log;
         }},
        {"unknown-types/images", names::ForeignUnknownTypes,
         [](const Loaded& loaded) {
             ASSERT_TRUE(loaded.volume);
             ExpectSize(*loaded.volume, 64, 64, 4);
             ExpectNear3(loaded.volume->GetOrigin(), {-16.0, -16.0, -50.0}, 1e-9);
             // The two pixel spacings differ, so swapping x and y would show up.
             EXPECT_EQ(loaded.volume->GetSpacing()[0], 0.7);
             EXPECT_EQ(loaded.volume->GetSpacing()[1], 0.6);
             EXPECT_EQ(loaded.volume->GetSpacing()[2], 2.5);
             EXPECT_EQ(loaded.volume->GetDirection()(0, 0), 1.0);
             EXPECT_EQ(loaded.volume->GetDirection()(1, 1), 1.0);
             ExpectForeignVoxels(*loaded.volume);
         }},
        {"unknown-types/dose", names::ForeignUnknownDose,
         [](const Loaded& loaded) {
             ASSERT_TRUE(loaded.volume);
             ExpectSize(*loaded.volume, 64, 64, 4);
             ExpectNear3(loaded.volume->GetOrigin(), {-16.0, -16.0, -50.0}, 1e-9);
             EXPECT_EQ(loaded.volume->GetSpacing()[0], 0.7);
             EXPECT_EQ(loaded.volume->GetSpacing()[2], 2.5);
             EXPECT_NEAR(loaded.volume->GetPixel({{5, 7, 3}}), 1.0f, 1e-6);
         }},
        {"frame-count", names::ForeignFrameCount,
         [](const Loaded& loaded) {
             ASSERT_TRUE(loaded.volume);
             ExpectSize(*loaded.volume, 64, 64, 6);
             // Each frame was given its own number, 1 to 6, so a frame that is repeated or out of
             // place is noticed.
             for (unsigned k = 0; k < 6; ++k)
                 EXPECT_EQ(loaded.volume->GetPixel({{3, 4, k}}), static_cast<float>(k + 1)) << "frame " << k;
             // One 64 x 64 frame of 16 bits takes 8192 bytes, and 49152 / 8192 = 6, so the pixel
             // data wins over the stated 10. The message must come once, not once per frame.
             EXPECT_EQ(Occurrences(loaded.log, "NumberOfFrames is 10 but the 49152 bytes of pixel data hold 6"), 1u)
                 << loaded.log;
         }},
        {"sizes/series", names::ForeignSizes,
         [](const Loaded& loaded) {
             ASSERT_TRUE(loaded.volume);
             // The image with the impossible size is left out and the four good slices still form
             // a volume. At 2 bytes a pixel, 65535 x 65535 would need 8589672450 bytes.
             ExpectSize(*loaded.volume, 64, 64, 4);
             ExpectForeignVoxels(*loaded.volume);
             EXPECT_EQ(Occurrences(loaded.log, "Rows 65535 x Columns 65535 x 1 frames x 1 samples x 16 bits need more "
                                               "than the 8192 bytes of pixel data; the image is refused"),
                       1u)
                 << loaded.log;
         }},
        {"sizes/single", names::ForeignSizesSingle,
         [](const Loaded& loaded) {
             // Here the refused image is the only one, so there is nothing to build a volume from.
             EXPECT_FALSE(loaded.volume);
             EXPECT_EQ(Occurrences(loaded.log, "Rows 65535 x Columns 65535"), 1u) << loaded.log;
         }},
        {"unreadable", names::ForeignUnreadable,
         [](const Loaded& loaded) {
             ASSERT_TRUE(loaded.volume);
             ExpectSize(*loaded.volume, 64, 64, 3);
             // The empty y value reads as 0; "0,5" parses as 0, so both pixel spacings fall back to 1.
             ExpectNear3(loaded.volume->GetOrigin(), {-16.0, 0.0, -50.0}, 1e-9);
             EXPECT_EQ(loaded.volume->GetSpacing()[0], 1.0);
             EXPECT_EQ(loaded.volume->GetSpacing()[1], 1.0);
             EXPECT_EQ(loaded.volume->GetSpacing()[2], 2.5);
             EXPECT_NE(loaded.log.find("spacing x is 0"), std::string::npos) << loaded.log;
             ExpectForeignVoxels(*loaded.volume);
             // The NUL-padded thickness reads as its number.
             for (const auto& image : loaded.series->GetImages())
                 EXPECT_EQ(image->GetSpacing()[2], 2.5);
         }},
        {"cut-middle", names::ForeignCutMiddle,
         [](const Loaded& loaded) {
             ASSERT_TRUE(loaded.volume);
             ExpectSize(*loaded.volume, 64, 64, 7);
             // Slice 3 cannot be read and stays 0, but it keeps its place, so the slices above it
             // do not move down.
             ExpectForeignVoxels(*loaded.volume, {3});
             EXPECT_NE(loaded.log.find("Error: cannot load DICOM image"), std::string::npos) << loaded.log;
         }},
        {"cut-top", names::ForeignCutTop,
         [](const Loaded& loaded) {
             ASSERT_TRUE(loaded.volume);
             // Losing the last slice must not shorten the volume: it still has seven slices, with
             // index 6 all zero.
             ExpectSize(*loaded.volume, 64, 64, 7);
             ExpectForeignVoxels(*loaded.volume, {6});
         }},
    };
    return rows;
}

} // namespace

// Nine rows through three paths make 27 separate loads, each with its own log, so a message
// counted once belongs to that load alone.
TEST(ForeignFiles, EveryRowGivesTheSoundResultThroughEveryEntryPath) {
    const std::string set = FixtureSet("foreign");
    for (const Row& row : Rows()) {
        for (EntryPath path : {EntryPath::FiledDatasets, EntryPath::RecordsFromFiles, EntryPath::ArchiveRoundTrip}) {
            SCOPED_TRACE(std::string(row.folder) + " through " + NameOf(path));
            const Loaded loaded = LoadThrough(path, set + "/" + row.folder, row.description);
            row.check(loaded);
            EXPECT_EQ(loaded.log.find("Unknown exception"), std::string::npos) << loaded.log;
        }
    }
}

// The two folders must give exactly equal geometry, with no tolerance, on every path.
TEST(ForeignFiles, OverlongValuesGiveTheVolumeOfTheirCutTexts) {
    const std::string set = FixtureSet("foreign");
    for (EntryPath path : {EntryPath::FiledDatasets, EntryPath::RecordsFromFiles, EntryPath::ArchiveRoundTrip}) {
        SCOPED_TRACE(NameOf(path));
        const Loaded longValues = LoadThrough(path, set + "/long-values", names::ForeignLongValues);
        const Loaded cutValues = LoadThrough(path, set + "/cut-values", names::ForeignCutValues);
        ASSERT_TRUE(longValues.volume);
        ASSERT_TRUE(cutValues.volume);
        EXPECT_EQ(longValues.volume->GetOrigin(), cutValues.volume->GetOrigin());
        EXPECT_EQ(longValues.volume->GetSpacing(), cutValues.volume->GetSpacing());
        EXPECT_EQ(longValues.volume->GetDirection(), cutValues.volume->GetDirection());
        // Reads 64 x 64 x 7 floats from each buffer, so both folders must hold seven slices of
        // that size.
        EXPECT_EQ(std::memcmp(longValues.volume->GetBufferPointer(), cutValues.volume->GetBufferPointer(),
                              64 * 64 * 7 * sizeof(float)),
                  0);
        // Every tag reader takes the long texts; none ends the process.
        for (const auto& image : longValues.series->GetImages()) {
            EXPECT_FALSE(image->GetTagString(DCM_SOPInstanceUID).empty());
            // More than 16 characters, the limit for a decimal string, shows that the tag reader
            // returns the long text uncut.
            EXPECT_GT(image->GetTagString(DCM_SliceLocation).size(), 16u) << image->GetTagString(DCM_SliceLocation);
        }
    }
}
