// BMPSet without GL: the body-area key, the ".tiny" volume under either spelling of the scans
// folder, the SliceThicknesses.xml spacing, the picture-name table and the picture listing
// (textures cannot load without a context; their entries are still made).
#include <gtest/gtest.h>

#include <thread>

#include "BMPSetTesting.h"
#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/Paths.h"
#include "render/BMPSet.h"

namespace {

using bmp_set_testing::WriteTinyVolume;
using testing_support::WriteFileBytes;

// Loads sets from a temporary working directory and checks what ends up in their fields, with no
// window open. Each test writes its own volume, thickness file or pictures there before calling
// Load, since Load finds them through WorkingDirectory. Two parts are also tested alone: the
// spacing correction on a bare volume and the parser for picture names.
class BMPSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = WorkingDirectory;
        WorkingDirectory = program_.Path();
    }
    void TearDown() override { WorkingDirectory = saved_; }

    // Takes the inner elements only and adds the root element, so each call writes a complete file
    // for one case.
    void WriteThicknesses(const std::string& entries) {
        WriteFileBytes(program_ / "Oculent/Scans/SliceThicknesses.xml",
                       "<SliceThicknesses>\n" + entries + "</SliceThicknesses>\n");
    }

    testing_support::TempFolder program_;
    testing_support::TestLog log_;
    std::string saved_;
};

TEST_F(BMPSetTest, TheAreaKeyNamesTheTinyVolumeUnderEitherSpelling) {
    for (const char* scans : {"Oculent/scans", "Oculent/Scans"}) {
        SCOPED_TRACE(scans);
        // Removes the folder of the pass before, so that only the spelling under test can supply
        // the volume.
        std::filesystem::remove_all(program_ / "Oculent");
        WriteTinyVolume(program_ / scans, 3, 4, 5, 6, {0.5, 0.75, 2.0});
        auto set = std::make_shared<BMPSet>();
        // The area comes from the second argument; the first has no part in finding the volume.
        ASSERT_TRUE(set->Load("ignored", "3")) << log_.Text();
        EXPECT_EQ(set->GetTypeName(), "BMPSet");
        EXPECT_EQ(set->width, 4);
        EXPECT_EQ(set->depth, 6);
        EXPECT_EQ(set->spacing, glm::dvec3(0.5, 0.75, 2.0));
        EXPECT_EQ(set->voxels.size(), 4u * 5u * 6u);
        // Kept for the registration, which wraps the set's voxels as an image.
        EXPECT_TRUE(set->GetKeepVoxels());
        EXPECT_FALSE(set->GetIdentity().empty());
    }
    // "x3" is not a plain number, 99999999999 is beyond 32 bits, and 4 is a fine key whose volume
    // was never written. Volume 3 still exists from the last pass, so a key read loosely as 3
    // would load and be noticed.
    for (const char* key : {"x3", "99999999999", "", "4"}) {
        SCOPED_TRACE(key);
        auto set = std::make_shared<BMPSet>();
        EXPECT_FALSE(set->Load("ignored", key));
        EXPECT_TRUE(set->voxels.empty());
    }
}

TEST_F(BMPSetTest, ALoadOffTheMainThreadOrWithoutSharedOwnerIsRefused) {
    WriteTinyVolume(program_ / "Oculent/Scans", 3, 2, 2, 2, {1, 1, 1});
    auto set = std::make_shared<BMPSet>();
    testing_support::TempFolder logs;
    // Starts as true, so the test fails unless the worker really came back from Load with a
    // refusal.
    bool loaded = true;
    std::string workerLog;
    std::thread worker([&] {
        // Logs are kept per thread: the refusal is written to the worker's log, not to the one the
        // fixture watches. For the same reason the path is asked for and the file read inside the
        // worker.
        OpenThreadLog("worker", logs.Path() + "/");
        loaded = set->Load("", "3");
        workerLog = testing_support::ReadFileBytes(GetThreadLogPath());
    });
    // After the join the worker's writes to loaded and workerLog can be read without a lock.
    worker.join();
    EXPECT_FALSE(loaded);
    EXPECT_NE(workerLog.find("|BMPSet::Load Not on the main thread"), std::string::npos) << workerLog;
    EXPECT_TRUE(set->voxels.empty());

    // On the main thread and with the volume in place, so the missing shared_ptr owner is the only
    // reason left to refuse.
    BMPSet plain;
    EXPECT_FALSE(plain.Load("", "3"));
}

TEST_F(BMPSetTest, SliceThicknessesCorrectTheSpacing) {
    struct Case {
        const char* name;
        std::string entries;
        int32_t width;
        glm::dvec3 spacing;
    };
    // A scale is the extent of the whole volume, divided by its voxel count: 300 / 256 = 1.171875
    // and 128 / 128 = 1. ScaleZ has no effect; z comes from SliceThickness. Each attribute
    // overrides on its own, so 512 / 256 = 2 changes x while y stays 0.75 and the later thickness
    // 4 replaces 2.5. Area 30 does not count as 3. Zero, negative and unreadable values leave the
    // old spacing, and a width of 0 leaves x alone instead of dividing by it.
    const Case cases[] = {
        {"scale and thickness",
         "<BodyArea Area=\"3\" ScaleX=\"300\" ScaleY=\"128\" ScaleZ=\"9\" SliceThickness=\"2.5\" SliceStart=\"1\"/>\n",
         256,
         {1.171875, 1.0, 2.5}},
        {"later entries override",
         "<BodyArea Area=\"3\" SliceThickness=\"2.5\"/><BodyArea Area=\"3\" ScaleX=\"512\"/>"
         "<BodyArea Area=\"4\" SliceThickness=\"9\"/><BodyArea Area=\"3\" SliceThickness=\"4\"/>",
         256,
         {2.0, 0.75, 4.0}},
        {"other areas only",
         "<BodyArea Area=\"30\" SliceThickness=\"9\"/><BodyArea SliceThickness=\"9\"/>",
         256,
         {0.5, 0.75, 2.0}},
        {"bad values keep the spacing",
         "<BodyArea Area=\"3\" ScaleX=\"0\" ScaleY=\"-4\" SliceThickness=\"nan\"/><BodyArea Area=\"3\" ScaleX=\"x\"/>",
         256,
         {0.5, 0.75, 2.0}},
        {"zero width", "<BodyArea Area=\"3\" ScaleX=\"300\" ScaleY=\"128\"/>", 0, {0.5, 1.0, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteThicknesses(c.entries);
        BasicVolumeTexture volume;
        volume.width = c.width;
        volume.height = 128;
        volume.spacing = {0.5, 0.75, 2.0};
        BMPSet::ApplySliceThicknesses(volume, 3);
        // Exact comparison is fine here, as all these values are sums of powers of two.
        EXPECT_EQ(volume.spacing, c.spacing);
    }
    // Through the load, and unchanged without the file.
    WriteTinyVolume(program_ / "Oculent/Scans", 3, 256, 4, 2, {0.5, 0.75, 2.0});
    WriteThicknesses("<BodyArea Area=\"3\" ScaleX=\"300\" SliceThickness=\"2.5\"/>");
    auto set = std::make_shared<BMPSet>();
    ASSERT_TRUE(set->Load("", "3"));
    EXPECT_EQ(set->spacing, glm::dvec3(1.171875, 0.75, 2.5));
    // With the file gone, the same volume has to come back with the spacing it was written with.
    std::filesystem::remove(program_ / "Oculent/Scans/SliceThicknesses.xml");
    auto plain = std::make_shared<BMPSet>();
    ASSERT_TRUE(plain->Load("", "3"));
    EXPECT_EQ(plain->spacing, glm::dvec3(0.5, 0.75, 2.0));
}

TEST(SlicePictureNameTest, OnlySevenDigitsPointThreeDigitsPointSideAreAccepted) {
    struct Case {
        const char* name;
        bool accepted;
        int32_t id, slice;
        char side;
    };
    // The digit counts are fixed, and blanks and signs are refused although common number parsers
    // accept them. The side must be a capital L or R. The extension is not looked at:
    // "0000000.000.R" passes without one.
    const Case cases[] = {
        {"0001234.056.L.png", true, 1234, 56, 'L'}, {"9999999.999.R.png", true, 9999999, 999, 'R'},
        {"0000000.000.R", true, 0, 0, 'R'},         {"0001234.056.X.png", false, 0, 0, 0},
        {"001234.056.L.png", false, 0, 0, 0},       {"0001234-056.L.png", false, 0, 0, 0},
        {"0001234.056-L.png", false, 0, 0, 0},      {" 001234.056.L.png", false, 0, 0, 0},
        {"+001234.056.L.png", false, 0, 0, 0},      {"-001234.056.L.png", false, 0, 0, 0},
        {"0001234. 56.L.png", false, 0, 0, 0},      {"0001234.056.l.png", false, 0, 0, 0},
        {"0001234.056.", false, 0, 0, 0},           {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = ParseSlicePictureName(c.name);
        // An assertion that ends the test, because the fields below can be read only from a parsed
        // name.
        ASSERT_EQ(parsed.has_value(), c.accepted);
        if (parsed) {
            EXPECT_EQ(parsed->structureId, c.id);
            EXPECT_EQ(parsed->slice, c.slice);
            EXPECT_EQ(parsed->side, c.side);
        }
    }
}

TEST_F(BMPSetTest, PicturesAreListedInNameOrderWithOneEntryPerFile) {
    bmp_set_testing::FakeElements elements;
    WriteTinyVolume(program_ / "Oculent/Scans", 3, 4, 4, 4, {1, 1, 1});
    const std::string dynamic = program_ / "Oculent/Scans/3/Dynamic/";
    const std::string png = bmp_set_testing::SolidPng(2, 255, 0, 0);
    // Five of the ten files count: three on slice 56 and two on slice 2. The others fail by side
    // letter, by digit count, by extension (".txt", ".png.bak") or by lying two folders down.
    for (const char* name : {"0001234.056.R.png", "0001234.056.L.png", "0000007.056.L.png", "0000007.002.R.png",
                             "sub/0000008.002.L.png", "0001234.056.X.png", "001234.056.L.png", "0000009.002.L.txt",
                             "0000009.002.L.png.bak", "sub/deeper/0000010.002.L.png"})
        WriteFileBytes(dynamic + name, png);
    auto set = std::make_shared<BMPSet>();
    ASSERT_TRUE(set->Load("", "3"));
    EXPECT_NE(log_.Text().find("Loading Dynamic Textures"), std::string::npos);
    const auto& pictures = set->SlicePictures();
    ASSERT_EQ(pictures.size(), 2u);
    ASSERT_EQ(pictures.count(56), 1u);
    const auto& slice56 = pictures.at(56);
    // Byte order of the paths: 0000007 L, then 0001234 L before 0001234 R.
    ASSERT_EQ(slice56.size(), 3u);
    EXPECT_EQ(slice56[0].structureId, 7);
    EXPECT_TRUE(slice56[0].left && !slice56[0].right);
    EXPECT_EQ(slice56[1].structureId, 1234);
    EXPECT_TRUE(slice56[1].left && !slice56[1].right);
    EXPECT_EQ(slice56[2].structureId, 1234);
    EXPECT_TRUE(slice56[2].right && !slice56[2].left);
    // Compares addresses: an entry refers to the element itself, so a flag changed later is seen
    // without loading again.
    EXPECT_EQ(slice56[1].element, &elements[1234]);
    EXPECT_EQ(slice56[0].element, &elements[7]);
    // Sub-folders one level down are part of the listing; deeper ones are not entered.
    const auto& slice2 = pictures.at(2);
    ASSERT_EQ(slice2.size(), 2u);
    // Digits sort before letters, so "0000007..." in the folder itself comes before
    // "sub/0000008...".
    EXPECT_EQ(slice2[0].structureId, 7);
    EXPECT_EQ(slice2[1].structureId, 8);
    // Without a context the pictures have no GL names.
    EXPECT_EQ(slice2[0].right->name, 0u);
}

TEST_F(BMPSetTest, AMissingDynamicFolderGivesNoPictures) {
    WriteTinyVolume(program_ / "Oculent/Scans", 5, 2, 2, 2, {1, 1, 1});
    auto set = std::make_shared<BMPSet>();
    // Pictures are optional: the volume alone is enough for the load to succeed.
    ASSERT_TRUE(set->Load("", "5"));
    EXPECT_TRUE(set->SlicePictures().empty());
}

} // namespace
