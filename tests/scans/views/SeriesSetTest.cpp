// SeriesSet against real DICOM folders written by the fixture generator: the import, the cache
// files beside the series and in the program folder, body-area keys and their windows, and the
// failures the user is told about. The load runs under the loading screen, so in a GL window.
#include <GL/glew.h>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <itkImage.h>
#include <itkMinimumMaximumImageCalculator.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

#include "../ScansTestSupport.h"
#include "GLTestWindow.h"
#include "foundation/Paths.h"
#include "gui/DisplayState.h"
#include "render/LoadingScreen.h"
#include "render/VolumeFile.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/SeriesSet.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace fs = std::filesystem;
using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

// The text ends in a colon and a space because the tests append the folder straight to it, or a
// line break when the folder is empty.
constexpr const char* NotFoundText = "There was no Series matching the requested Series Instance UID found in: ";
constexpr const char* UnableText =
    "Unable to load selected volume. Make sure the images are a properly formatted and aligned dicom image series.";

// The fields of a volume file in their order, each as its raw bytes, so two files compare field
// by field with the field's name in the message.
std::vector<std::pair<std::string, std::string>> VolumeFileFields(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> fields;
    size_t at = 0;
    // The position moves on even when a field does not fit. Every field after a cut is then also
    // marked as cut, and the list keeps the same length and order for any input.
    auto take = [&](const char* name, size_t size) {
        fields.emplace_back(name, at + size <= bytes.size() ? bytes.substr(at, size) : std::string("(cut)"));
        at += size;
    };
    // Reads a length without moving the position. It copies the bytes because the offset need not
    // be aligned, and gives 0 when fewer than 4 bytes are left.
    auto int32At = [&](size_t offset) {
        int32_t value = 0;
        if (offset + 4 <= bytes.size())
            std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    // A text field is 8 bytes followed by as many bytes as its leading int32 says. A negative
    // length from a damaged file counts as 0, so the position never moves backwards.
    auto text = [&](const char* name) { take(name, 8 + static_cast<size_t>(std::max(int32At(at), 0))); };
    // The order of these calls is the layout of the file, since each field starts where the last
    // one ended. Leaving one out or giving it a wrong size shifts all the fields after it.
    take("version", 4);
    text("name");
    text("identity");
    take("width, height, depth", 12);
    take("spacing", 24);
    take("user translation", 24);
    take("user rotation", 24);
    take("user scale", 24);
    // The length is read before take moves the position, so it comes from the start of the voxel
    // block itself.
    take("voxel block", 8 + static_cast<size_t>(std::max(int32At(at), 0)));
    take("pixel type", 4);
    take("pixel format", 4);
    take("internal format", 4);
    take("histogram bins", 4);
    take("value minimum", 8);
    take("value maximum", 8);
    // Bytes beyond the known fields are kept, so that a file with something added at its end does
    // not compare as equal. The position can lie past the end of a cut file, where substr would
    // throw.
    fields.emplace_back("trailing bytes", at <= bytes.size() ? bytes.substr(at) : std::string());
    return fields;
}

// The text of a volume file's name field.
std::string VolumeFileName(const std::string& bytes) {
    const std::string field = VolumeFileFields(bytes).at(1).second;
    // Drops the 8 leading bytes and the last byte of the field. "Series" with its closing byte
    // makes a field of 15 bytes, of which substr(8, 6) is the name. A field marked "(cut)" has
    // only 5 characters and gives an empty name.
    return field.size() > 9 ? field.substr(8, field.size() - 9) : std::string();
}

// Gives each test a temporary program folder, so that caches and area files never carry over
// between tests. Most tests copy a fixture series, take its UID through the import, load it with
// LoadSet, and then judge the outcome by the set, the files and the log lines.
class SeriesSetTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(64, 64);
        ConfiguredWidth = 64;
        ConfiguredHeight = 64;
        // WorkingDirectory is global, so the old value is kept for TearDown. Without that, later
        // tests in the same process would point at a folder that is gone.
        savedWorkingDirectory_ = WorkingDirectory;
        WorkingDirectory = program_.Path();
    }
    void TearDown() override {
        // A test may end while a cache is still being written. The wait comes first, so that the
        // write finishes while the program folder is still in place.
        BasicVolumeTexture::WaitForVolumeFileWrites();
        LoadingScreen::Get().Hide();
        WorkingDirectory = savedWorkingDirectory_;
        GLWindowTest::TearDown();
    }

    // A private copy of a fixture series folder (cache files may be placed beside it).
    std::string CopySeries(const std::string& set, const std::string& series) {
        const std::string folder = scans_test::NewFolder(series);
        fs::copy(scans_test::FixtureSet(set) + "/" + series, folder, fs::copy_options::recursive);
        return folder;
    }
    // Returns an empty string when the folder holds no series of that description. Most tests
    // assert on that first, because an empty key would make a later failure hard to read.
    static std::string SeriesUid(const std::string& folder, const std::string& description) {
        auto directory = scans_test::LoadFolder(folder);
        auto series = scans_test::FindSeriesByDescription(*directory, description);
        return series ? series->GetTag(DCM_SeriesInstanceUID) : std::string();
    }
    // The import's own volume of the series, the oracle of the set's values.
    static FloatVolumePointer ImportedVolume(const std::string& folder, const std::string& description) {
        auto directory = scans_test::LoadFolder(folder);
        auto series = scans_test::FindSeriesByDescription(*directory, description);
        return series ? series->LoadImageVolume() : FloatVolumePointer();
    }
    // Waits for the cache written behind unless told not to.
    std::shared_ptr<SeriesSet> LoadSet(const std::string& folder, const std::string& key, bool expected = true,
                                       bool waitForCache = true) {
        // The set must be owned by a shared pointer before Load is called, which refuses one that
        // is not.
        auto set = std::make_shared<SeriesSet>();
        EXPECT_EQ(set->Load(folder, key), expected) << log_.Text();
        if (waitForCache)
            BasicVolumeTexture::WaitForVolumeFileWrites();
        return set;
    }
    // Writes the file that links an area number to a series: area 7 in "Oculent/Scans" becomes
    // Oculent/Scans/7/SeriesInstanceUID.xml below the program folder.
    void WriteAreaUid(const std::string& scansFolder, int area, const std::string& uid) {
        WriteFileBytes(program_ / (scansFolder + "/" + std::to_string(area) + "/SeriesInstanceUID.xml"),
                       "<DicomSeries SeriesInstanceUID=\"" + uid + "\"/>\n");
    }

    // Destroyed with the fixture object, which is after TearDown, so the folder outlives the wait
    // for pending writes.
    testing_support::TempFolder program_;
    std::string savedWorkingDirectory_;
};

// Loads the same series three times: from the DICOM files, from the cache in Images, and from a
// cache beside the files. The log lines tell which source was used, and the voxels must be the
// same each time.
TEST_F(SeriesSetTest, ACtSeriesLoadsNormalisedAndIsCachedInANewImagesFolder) {
    const std::string folder = CopySeries("ct", "axial");
    const std::string uid = SeriesUid(folder, dicom_fixtures::series::CtAxial);
    ASSERT_FALSE(uid.empty());
    FloatVolumePointer imported = ImportedVolume(folder, dicom_fixtures::series::CtAxial);
    ASSERT_TRUE(imported);
    // A stray file that is not DICOM must not stop the import. It is added after the reference
    // volume was read, so only the set's own load meets it.
    WriteFileBytes(folder + "/notes.txt", "not a DICOM file\n");
    auto calculator = itk::MinimumMaximumImageCalculator<FloatVolume>::New();
    calculator->SetImage(imported);
    calculator->Compute();
    const double minimum = calculator->GetMinimum(), maximum = calculator->GetMaximum();
    // With a minimum of 0, a load that only divided by the maximum would pass the voxel check
    // below. A negative minimum makes the subtraction matter: in a range of -1000 to 1000, the
    // value 0 must become 0.5.
    ASSERT_LT(minimum, 0.0) << "the CT fixture holds modality values below 0";

    // Shows that the load itself creates the folder.
    ASSERT_FALSE(PathExists(program_ / "Images"));
    auto set = LoadSet(folder, uid);
    EXPECT_NE(log_.Text().find("Loading Scans..."), std::string::npos);
    EXPECT_EQ(set->name, "Series");
    EXPECT_EQ(set->GetTypeName(), "SeriesSet");
    EXPECT_EQ(set->valueMinimum, minimum);
    EXPECT_EQ(set->valueMaximum, maximum);
    EXPECT_EQ(set->internalFormat, GL_LUMINANCE16);
    EXPECT_EQ(set->pixelFormat, static_cast<uint32_t>(GL_LUMINANCE));
    EXPECT_FLOAT_EQ(set->threshold, 0.01f);
    EXPECT_FLOAT_EQ(set->GetWindowMinimum(), 0.0f);
    EXPECT_FLOAT_EQ(set->GetWindowMaximum(), 1.0f);
    EXPECT_TRUE(set->GetKeepVoxels());
    // The voxels rise in slice location (patient +z, toward the head), as the body's depth does
    // from slice 1 up: the patient's LPS axes are the body's.
    EXPECT_EQ(set->GetTextureMatrix(), glm::dmat4(1.0));
    EXPECT_EQ(set->GetVolumeMatrix(), glm::dmat4(1.0));
    const auto size = imported->GetBufferedRegion().GetSize();
    ASSERT_EQ(set->width, static_cast<int32_t>(size[0]));
    ASSERT_EQ(set->height, static_cast<int32_t>(size[1]));
    ASSERT_EQ(set->depth, static_cast<int32_t>(size[2]));
    EXPECT_EQ(set->spacing.x, imported->GetSpacing()[0]);
    EXPECT_EQ(set->spacing.z, imported->GetSpacing()[2]);
    // The loop below indexes the imported buffer by the set's voxel count, so the two counts must
    // match first.
    ASSERT_EQ(set->voxels.size(), static_cast<size_t>(size[0] * size[1] * size[2]));
    const float* values = imported->GetBufferPointer();
    for (size_t i = 0; i < set->voxels.size(); ++i) {
        ASSERT_GE(set->voxels[i], 0.0f);
        ASSERT_LE(set->voxels[i], 1.0f);
        ASSERT_NEAR(set->voxels[i], (values[i] - minimum) / (maximum - minimum), 1e-5) << i;
    }
    // The voxels stay after the upload.
    const std::vector<float> loaded = set->voxels;
    ASSERT_TRUE(set->Prepare()) << log_.Text();
    EXPECT_FALSE(set->VoxelsReleased());
    EXPECT_EQ(set->voxels, loaded);
    const std::string cache = program_ / ("Images/" + SeriesCacheName(uid));
    ASSERT_TRUE(PathExists(cache));
    // Later tests place and remove caches through these two functions, so their results are
    // checked here against paths put together by hand.
    EXPECT_EQ(SeriesSet::ProgramCachePath(uid), cache);
    EXPECT_EQ(SeriesSet::FolderCachePath(folder, uid), folder + "/" + SeriesCacheName(uid));

    // The second load reads the cache and never scans.
    testing_support::TestLog second;
    auto cached = LoadSet(folder, uid);
    EXPECT_NE(second.Text().find("Loaded the series from a set file"), std::string::npos);
    // The first load's lines are in log_, so showing that no scan took place needs a log opened
    // after it.
    EXPECT_EQ(second.Text().find("Loading Scans..."), std::string::npos);
    EXPECT_EQ(cached->voxels, set->voxels);
    EXPECT_EQ(cached->valueMinimum, minimum);
    EXPECT_EQ(cached->valueMaximum, maximum);
    EXPECT_EQ(cached->GetIdentity(), set->GetIdentity());
    EXPECT_EQ(cached->name, "Series");

    // A cache beside the DICOM files is read first, without the line.
    fs::rename(cache, SeriesSet::FolderCachePath(folder, uid));
    testing_support::TestLog third;
    auto beside = LoadSet(folder, uid);
    EXPECT_EQ(third.Text().find("Loaded the series from a set file"), std::string::npos);
    EXPECT_EQ(third.Text().find("Loading Scans..."), std::string::npos);
    EXPECT_EQ(beside->voxels, set->voxels);
    // The cache was moved, not copied, so the file beside the series was the only one to read. Its
    // absence here also shows that a load from there writes no second cache into Images.
    EXPECT_FALSE(PathExists(cache));
}

TEST_F(SeriesSetTest, ASetLoadedFromItsCacheKeepsItsNameAndSavesTheSameFile) {
    const std::string folder = CopySeries("ct", "axial");
    const std::string uid = SeriesUid(folder, dicom_fixtures::series::CtAxial);
    ASSERT_FALSE(uid.empty());
    // This load is only needed for the cache it leaves behind. LoadSet waits for the write, so the
    // file can be read on the next line.
    LoadSet(folder, uid);
    const std::string cache = ReadFileBytes(SeriesSet::ProgramCachePath(uid));
    EXPECT_EQ(VolumeFileName(cache), "Series");

    auto cached = LoadSet(folder, uid);
    EXPECT_EQ(cached->name, "Series");
    const std::string again = program_ / "again.set";
    ASSERT_TRUE(BasicVolumeTexture::SaveVolumeFile(again, cached));
    const auto expected = VolumeFileFields(cache);
    const auto actual = VolumeFileFields(ReadFileBytes(again));
    ASSERT_EQ(actual.size(), expected.size());
    // Comparing field by field puts the name of the differing field in the message, where
    // comparing whole files would only say that they differ.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i].second, expected[i].second) << expected[i].first;

    // A cache that names the series UID (as earlier versions wrote them) loads under the set's name.
    cached->name = uid;
    // Saved beside the series because that place is read before Images, where the cache with the
    // right name still lies.
    ASSERT_TRUE(BasicVolumeTexture::SaveVolumeFile(SeriesSet::FolderCachePath(folder, uid), cached));
    EXPECT_EQ(LoadSet(folder, uid)->name, "Series");
}

// The cache is written behind the load: byte for byte the file SaveVolumeFile writes of the
// loaded set, and a load of the same series meanwhile waits for it and reads it.
TEST_F(SeriesSetTest, TheCacheWrittenBehindTheLoadIsTheSavedFileAndIsWaitedFor) {
    const std::string folder = CopySeries("ct", "axial");
    const std::string uid = SeriesUid(folder, dicom_fixtures::series::CtAxial);
    ASSERT_FALSE(uid.empty());
    auto set = LoadSet(folder, uid, true, false);
    testing_support::TestLog second;
    // Starts without waiting, so the first load's cache may still be in the making. Finding the
    // set-file line and no scan shows that this load did not take the unfinished file for a
    // missing one.
    auto cached = LoadSet(folder, uid, true, false);
    EXPECT_NE(second.Text().find("Loaded the series from a set file"), std::string::npos) << second.Text();
    EXPECT_EQ(second.Text().find("Loading Scans..."), std::string::npos);
    EXPECT_EQ(cached->voxels, set->voxels);
    EXPECT_EQ(cached->GetIdentity(), set->GetIdentity());

    const std::string now = program_ / "now.set";
    ASSERT_TRUE(BasicVolumeTexture::SaveVolumeFile(now, set));
    // No wait is needed here, as the second load has already read this file to its end.
    const std::string behind = ReadFileBytes(SeriesSet::ProgramCachePath(uid));
    ASSERT_FALSE(behind.empty());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files in full on a
    // failure.
    EXPECT_TRUE(behind == ReadFileBytes(now)) << "the cache differs from the set saved at once";
}

TEST_F(SeriesSetTest, ACacheThatCannotBeWrittenIsLoggedAndTheSetStillLoads) {
    const std::string folder = CopySeries("ct", "single");
    const std::string uid = SeriesUid(folder, dicom_fixtures::series::CtSingle);
    // A file where the Images folder belongs.
    WriteFileBytes(program_ / "Images", "not a folder");
    // LoadSet expects success by default, so this also checks that a failed cache write does not
    // fail the load. It waits for the write to end, so the error lines are in the log by then.
    auto set = LoadSet(folder, uid);
    EXPECT_FALSE(set->voxels.empty());
    EXPECT_NE(log_.Text().find("Unable to save the series to a set file"), std::string::npos) << log_.Text();
    EXPECT_NE(log_.Text().find("BasicVolumeTexture::SaveVolumeFile Write failed"), std::string::npos);
    EXPECT_FALSE(PathExists(SeriesSet::ProgramCachePath(uid) + ".tmp"));
}

TEST_F(SeriesSetTest, ACutOrGarbledCacheCountsAsMissing) {
    const std::string folder = CopySeries("ct", "single");
    const std::string uid = SeriesUid(folder, dicom_fixtures::series::CtSingle);
    auto reference = LoadSet(folder, uid);
    const std::string good = ReadFileBytes(SeriesSet::ProgramCachePath(uid));
    // Makes sure there is enough content for the cuts and the garbling below to damage something.
    ASSERT_GT(good.size(), 100u);
    struct Case {
        const char* name;
        bool beside;
        std::string bytes;
    };
    std::string garbled = good;
    // Leaves the first 8 bytes alone, so the version and the name's length stay readable and the
    // damage has to be noticed further in. XOR with a non-zero value changes each byte it touches,
    // and a step of 7 reaches every byte position of the 4-byte and 8-byte values in turn. The
    // file keeps its size.
    for (size_t i = 8; i < garbled.size(); i += 7)
        garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
    // The damage ranges from coarse to slight. Cutting 9 bytes takes off the value maximum and the
    // last byte of the value minimum but leaves the voxel block whole, so a reader that stopped
    // after the voxels would accept the file.
    const Case cases[] = {
        {"cut beside", true, good.substr(0, good.size() / 2)},
        {"garbled beside", true, garbled},
        {"cut in Images", false, good.substr(0, good.size() - 9)},
        {"garbled in Images", false, garbled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are cleared because the load in the previous case wrote a good cache into
        // Images, which would otherwise hide the effect of the bad one.
        fs::remove(SeriesSet::FolderCachePath(folder, uid));
        fs::remove(SeriesSet::ProgramCachePath(uid));
        WriteFileBytes(c.beside ? SeriesSet::FolderCachePath(folder, uid) : SeriesSet::ProgramCachePath(uid), c.bytes);
        testing_support::TestLog log;
        auto set = LoadSet(folder, uid);
        // The scan line shows that the bad cache was passed over and the DICOM files were read
        // instead.
        EXPECT_NE(log.Text().find("Loading Scans..."), std::string::npos);
        EXPECT_EQ(set->voxels, reference->voxels);
        // The import wrote a sound cache over a bad one in Images.
        EXPECT_EQ(ReadFileBytes(SeriesSet::ProgramCachePath(uid)), good);
    }
}

TEST_F(SeriesSetTest, AnAreaKeyLoadsItsSeriesAndAppliesTheAreaWindow) {
    const std::string folder = CopySeries("ct", "single");
    const std::string uid = SeriesUid(folder, dicom_fixtures::series::CtSingle);
    struct Case {
        const char* scansFolder;
        const char* centre;
        const char* width;
        float lower, upper;
    };
    // The window is the centre plus and minus half the width, limited to 0 to 1. So 0.3 and 0.2
    // give 0.2 to 0.4, 0.9 and 0.6 give 0.6 to 1.2, cut to 1.0, and 0.1 and 0.5 give -0.15, raised
    // to 0, to 0.35. The second case also covers the lower-case folder name.
    const Case cases[] = {
        {"Oculent/Scans", "0.3", "0.2", 0.2f, 0.4f},
        {"Oculent/scans", "0.9", "0.6", 0.6f, 1.0f},
        {"Oculent/Scans", "0.1", "0.5", 0.0f, 0.35f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scansFolder + std::string(" ") + c.centre + "/" + c.width);
        // Removes the previous case's files, so that only one spelling of the folder exists at a
        // time.
        fs::remove_all(program_ / "Oculent");
        WriteAreaUid(c.scansFolder, 7, uid);
        // Three entries must not be used: one for another area, one for area 7 without a Texture,
        // and a second full one for area 7 after the wanted one. That last one would give a window
        // of 0.45 to 0.55, so the bounds below show that the first entry with a Texture counts.
        WriteFileBytes(
            program_ / (std::string(c.scansFolder) + "/SliceThicknesses.xml"),
            std::string("<SliceThicknesses>\n"
                        "  <BodyArea Area=\"3\"><Texture WindowCenter=\"0.5\" WindowWidth=\"1\"/></BodyArea>\n"
                        "  <BodyArea Area=\"7\"/>\n"
                        "  <BodyArea Area=\"7\"><Texture WindowCenter=\"") +
                c.centre + "\" WindowWidth=\"" + c.width +
                "\" ScanThreshold=\"0.25\"/></BodyArea>\n"
                "  <BodyArea Area=\"7\"><Texture WindowCenter=\"0.5\" WindowWidth=\"0.1\"/></BodyArea>\n"
                "</SliceThicknesses>\n");
        // Only the Oculent folder is removed between cases, so the cache from the first case
        // remains in Images. The window must therefore be applied to a set read from its cache as
        // well.
        auto set = LoadSet(folder, "7");
        EXPECT_NE(log_.Text().find("Series Instance UID: " + uid), std::string::npos);
        EXPECT_NEAR(set->GetWindowMinimum(), c.lower, 1e-6);
        EXPECT_NEAR(set->GetWindowMaximum(), c.upper, 1e-6);
        EXPECT_FLOAT_EQ(set->threshold, 0.25f);
        EXPECT_FALSE(set->voxels.empty());
    }
}

TEST_F(SeriesSetTest, KeysThatNameNoLoadableSeriesFail) {
    const std::string folder = CopySeries("ct", "single");
    const std::string uid = SeriesUid(folder, dicom_fixtures::series::CtSingle);
    // "123" is a UID even with an area file of that number; a UID file naming "7" is read as a
    // UID, not followed again.
    WriteAreaUid("Oculent/Scans", 123, uid);
    WriteAreaUid("Oculent/Scans", 7, "7");
    // Area 8 has the attribute on the wrong root element, area 9 below has the right element
    // without the attribute, and area 42 has no file at all.
    WriteFileBytes(program_ / "Oculent/Scans/8/SeriesInstanceUID.xml", "<Other SeriesInstanceUID=\"1.2\"/>");
    WriteFileBytes(program_ / "Oculent/Scans/9/SeriesInstanceUID.xml", "<DicomSeries/>");
    struct Case {
        const char* key;
        bool message;
    };
    // The message is expected only where the key yields a UID to search for. The other keys fail
    // before that, and the user is shown no not-found text.
    const Case cases[] = {{"123", true}, {"7", true}, {"8", false}, {"9", false}, {"42", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        testing_support::TestLog log;
        auto set = LoadSet(folder, c.key, false);
        EXPECT_TRUE(set->voxels.empty());
        // Compares two truth values, so a message that appears when none is expected fails the
        // test as well.
        EXPECT_EQ(log.Text().find("MESSAGE = " + std::string(NotFoundText) + folder) != std::string::npos, c.message)
            << log.Text();
        if (c.message) {
            EXPECT_NE(log.Text().find("CAPTION = File Not Found"), std::string::npos);
        }
    }
    EXPECT_FALSE(PathExists(program_ / "Images"));
}

TEST_F(SeriesSetTest, AFolderWithoutDicomReportsFileNotFound) {
    const std::string folder = scans_test::NewFolder("no-dicom");
    WriteFileBytes(folder + "/readme.txt", "text\n");
    // An empty file in a subfolder, so the search meets a .dcm name with no content behind it.
    WriteFileBytes(folder + "/sub/empty.dcm", "");
    auto set = LoadSet(folder, "1.2.3.4", false);
    EXPECT_NE(log_.Text().find("CAPTION = File Not Found"), std::string::npos);
    EXPECT_NE(log_.Text().find("MESSAGE = " + std::string(NotFoundText) + folder), std::string::npos);
    // An empty folder names no folder at all (not the root).
    testing_support::TestLog empty;
    LoadSet("", "1.2.3.4", false);
    // The line break right after the text is what proves that no folder is named. Without it, a
    // message that went on with "/" would match too.
    EXPECT_NE(empty.Text().find("MESSAGE = " + std::string(NotFoundText) + "\n"), std::string::npos) << empty.Text();
}

TEST_F(SeriesSetTest, AColourSeriesFailsWithoutACache) {
    const std::string folder = CopySeries("ct", "colour");
    const std::string uid = SeriesUid(folder, dicom_fixtures::series::Colour);
    // The series has a UID, so the import did file it. The load below must then fail at building
    // the volume, which has its own caption and text, and not because the series was not found.
    ASSERT_FALSE(uid.empty());
    auto set = LoadSet(folder, uid, false);
    EXPECT_NE(log_.Text().find("CAPTION = Error"), std::string::npos);
    EXPECT_NE(log_.Text().find("MESSAGE = " + std::string(UnableText)), std::string::npos);
    EXPECT_FALSE(PathExists(SeriesSet::ProgramCachePath(uid)));
    EXPECT_TRUE(set->voxels.empty());
}

TEST_F(SeriesSetTest, OnlyDicomFilesWithASopInstanceUidAreFiled) {
    const std::string folder = CopySeries("ct", "single");
    const std::string uid = SeriesUid(folder, dicom_fixtures::series::CtSingle);
    const std::vector<std::string> files = scans_test::FilesBelow(folder);
    ASSERT_EQ(files.size(), 1u);
    DcmFileFormat withoutUid;
    ASSERT_TRUE(withoutUid.loadFile(files[0].c_str()).good());
    // Starting from a good file and removing one element makes the missing UID the only difference
    // that can keep the file out.
    withoutUid.getDataset()->findAndDeleteElement(DCM_SOPInstanceUID);
    const std::string sopLess = folder + "/sopless.dcm";
    ASSERT_TRUE(withoutUid.saveFile(sopLess.c_str(), EXS_LittleEndianExplicit).good());
    WriteFileBytes(folder + "/text.dcm", "DICM is not at offset 128\n");

    auto directory = std::make_shared<DicomDirectory>();
    AddDicomFileToDirectory(*directory, sopLess);
    AddDicomFileToDirectory(*directory, folder + "/text.dcm");
    AddDicomFileToDirectory(*directory, folder + "/missing.dcm");
    // Checked before the good file is added, since a single count at the end could not show which
    // file was filed. The good file then goes into the same directory, so the refused ones must
    // not have spoiled it.
    EXPECT_TRUE(directory->GetPatients().empty());
    AddDicomFileToDirectory(*directory, files[0]);
    EXPECT_EQ(directory->GetPatients().size(), 1u);
    EXPECT_TRUE(directory->FindSeries(uid));
}

TEST_F(SeriesSetTest, ALoadOffTheMainThreadIsRefused) {
    const std::string folder = CopySeries("ct", "single");
    const std::string uid = SeriesUid(folder, dicom_fixtures::series::CtSingle);
    auto set = std::make_shared<SeriesSet>();
    testing_support::TempFolder logs;
    // Starts as true, so that only a real refusal by Load turns it to false.
    bool loaded = true;
    std::string workerLog;
    std::thread worker([&] {
        // The worker opens a log of its own and reads it back itself, because the log path is
        // asked for on the thread that wrote it.
        OpenThreadLog("worker", logs.Path() + "/");
        loaded = set->Load(folder, uid);
        workerLog = ReadFileBytes(GetThreadLogPath());
    });
    // The results may be read only after the join, which also keeps the captured locals alive for
    // as long as the worker uses them.
    worker.join();
    EXPECT_FALSE(loaded);
    EXPECT_NE(workerLog.find("|SeriesSet::Load Not on the main thread"), std::string::npos) << workerLog;
    EXPECT_TRUE(set->voxels.empty());
    EXPECT_FALSE(PathExists(program_ / "Images"));
}

TEST_F(SeriesSetTest, ASetNotHeldBySharedPointerRefusesToLoad) {
    SeriesSet set;
    EXPECT_FALSE(set.Load(scans_test::NewFolder("plain"), "1.2.3"));
    // The folder is empty, so the load would fail in any case. Only this line shows that it was
    // refused because of how the set is held.
    EXPECT_NE(log_.Text().find("|SeriesSet::Load Not held by a shared pointer"), std::string::npos);
}

} // namespace
