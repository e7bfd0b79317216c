/*
 * Checks how a volume's translation, rotation, scale, window and threshold are written to an XML
 * file and read back. The fixture points the process-wide save directory at a temporary folder and
 * builds a volume whose saved form is exactly PartFile. PartFile therefore serves both as the
 * expected output and as the template in which WriteEdited damages one element at a time. A load
 * that succeeds also writes the file again in the full layout, so the load tests look at the
 * volume's fields and at the bytes on disk.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <utility>

#include "TestSupport.h"
#include "foundation/Sha.h"
#include "render/BasicVolumeTexture.h"
#include "render/SaveDirectory.h"
#include "render/VolumeFile.h"

extern char** environ;

namespace {

using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// Numbers carry five decimals, so the volume's 0.2f comes out as 0.20000. The values must stay in
// step with SetUp, with the strings searched for in the tests and with the defaults of Expected.
const char* const PartFile = "<?xml version=\"1.0\" ?>\n"
                             "<Alignment Version=\"1\">\n"
                             "    <TX Value=\"0.00000\" />\n"
                             "    <TY Value=\"0.00000\" />\n"
                             "    <TZ Value=\"0.00000\" />\n"
                             "    <RX Value=\"0.00000\" />\n"
                             "    <RY Value=\"0.00000\" />\n"
                             "    <RZ Value=\"0.00000\" />\n"
                             "    <SX Value=\"1.00000\" />\n"
                             "    <SY Value=\"1.00000\" />\n"
                             "    <SZ Value=\"1.00000\" />\n"
                             "    <WindowMinimum Value=\"0.20000\" />\n"
                             "    <WindowMaximum Value=\"0.80000\" />\n"
                             "    <ScanThreshold Value=\"0.01000\" />\n"
                             "</Alignment>\n";

class VolumeAlignment : public testing::Test {
  protected:
    void SetUp() override {
        SetSaveDirectory(folder_.Path());
        volume_ = std::make_shared<BasicVolumeTexture>();
        volume_->name = "Series";
        volume_->voxels = {0.0f, 1.0f};
        volume_->SetWindowMinimum(0.2f);
        volume_->SetWindowMaximum(0.8f);
        volume_->threshold = 0.01f;
        // The file name carries the identity, which depends on the voxels, so the path is built
        // after they are set.
        path_ = folder_ / ("Alignment." + volume_->GetIdentity() + ".xml");
    }
    // The directory setting outlives the fixture, so it is cleared before folder_ goes away.
    void TearDown() override { SetSaveDirectory(""); }

    // The saved file with one line replaced.
    void WriteEdited(const std::string& from, const std::string& to) {
        std::string text = PartFile;
        const size_t at = text.find(from);
        // ASSERT returns from this helper only: on a miss the test goes on with whatever file is
        // already there.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        WriteFileBytes(path_, text);
    }

    TempFolder folder_;
    std::shared_ptr<BasicVolumeTexture> volume_;
    std::string path_;
};

TEST_F(VolumeAlignment, SavesTheLayoutByteForByte) {
    volume_->SaveAlignment();
    EXPECT_EQ(ReadFileBytes(path_), PartFile);
    EXPECT_EQ(testing_support::FilesBelow(folder_.Path()), std::vector<std::string>{path_});
    EXPECT_TRUE(IsVolumeAlignmentFile(path_));
}

TEST_F(VolumeAlignment, LoadReadsAndRewrites) {
    WriteEdited("<TX Value=\"0.00000\" />", "<TX Value=\"5\" />");
    volume_->LoadAlignment();
    EXPECT_EQ(volume_->userTranslation.x, 5.0);
    std::string expected = PartFile;
    expected.replace(expected.find("<TX Value=\"0.00000\""), 19, "<TX Value=\"5.00000\"");
    EXPECT_EQ(ReadFileBytes(path_), expected);
}

// The edited element keeps the value the volume had; every other one comes from the file.
TEST_F(VolumeAlignment, MissingOrUnreadableValuesAreKept) {
    // The defaults are PartFile's values, so each case spells out only what differs. For the
    // missing TX, {1, 0, 0} means that x keeps the volume's 1 while y and z take the file's 0.
    struct Expected {
        glm::dvec3 translation{0, 0, 0};
        glm::dvec3 scale{1, 1, 1};
        float minimum = 0.2f, maximum = 0.8f, threshold = 0.01f;
    };
    const struct {
        const char* from;
        const char* to;
        Expected expected;
    } cases[] = {
        {"<TX Value=\"0.00000\" />", "<TX />", {{1, 0, 0}}},
        {"<TX Value=\"0.00000\" />", "", {{1, 0, 0}}},
        {"<SY Value=\"1.00000\" />", "<SY Value=\"nan\" />", {{0, 0, 0}, {1, 7, 1}}},
        {"<TY Value=\"0.00000\" />", "<TY Value=\"inf\" />", {{0, 2, 0}}},
        {"<WindowMinimum Value=\"0.20000\" />", "<WindowMinimum Value=\"nan\" />", {{0, 0, 0}, {1, 1, 1}, 0.3f}},
        {"<WindowMaximum Value=\"0.80000\" />", "<WindowMaximum Value=\"-inf\" />", {{0, 0, 0}, {1, 1, 1}, 0.2f, 0.6f}},
        {"<ScanThreshold Value=\"0.01000\" />",
         "<ScanThreshold Value=\"NaN\" />",
         {{0, 0, 0}, {1, 1, 1}, 0.2f, 0.8f, 0.5f}},
        {"<WindowMaximum Value=\"0.80000\" />", "", {{0, 0, 0}, {1, 1, 1}, 0.2f, 0.6f}},
    };
    for (const auto& c : cases) {
        volume_->userTranslation = {1, 2, 3};
        volume_->userScale = {7, 7, 7};
        // Lowering the minimum to 0 first lets 0.6 be set above it whatever window the case before
        // left. The start window is then 0.3 to 0.6, which differs from the file's at both ends,
        // so a kept value can be told from a read one.
        volume_->SetWindowMinimum(0.0f);
        volume_->SetWindowMaximum(0.6f);
        volume_->SetWindowMinimum(0.3f);
        volume_->threshold = 0.5f;
        WriteEdited(c.from, c.to);
        volume_->LoadAlignment();
        const Expected& e = c.expected;
        EXPECT_EQ(volume_->userTranslation, e.translation) << c.to;
        EXPECT_EQ(volume_->userScale, e.scale) << c.to;
        EXPECT_EQ(volume_->GetWindowMinimum(), e.minimum) << c.to;
        EXPECT_EQ(volume_->GetWindowMaximum(), e.maximum) << c.to;
        EXPECT_EQ(volume_->threshold, e.threshold) << c.to;
        // Rewritten in the full layout, with finite numbers only.
        const std::string text = ReadFileBytes(path_);
        EXPECT_NE(text.find("<ScanThreshold Value="), std::string::npos) << c.to;
        EXPECT_EQ(text.find("nan"), std::string::npos) << c.to;
        EXPECT_EQ(text.find("inf"), std::string::npos) << c.to;
    }
}

// A series' window reaching past the values the volume holds is saved and read back whole, so
// the scan keeps its grey; the getters give it clamped.
TEST_F(VolumeAlignment, AWindowPastTheValuesIsSavedAndReadWhole) {
    // -0.125 and 1.25 have exact binary forms, so five decimals bring back the same floats and the
    // ramp can be compared with equality. The voxels run from 0 to 1, which is the range the
    // getters clamp to.
    volume_->SetWindow(-0.125f, 1.25f);
    volume_->SaveAlignment();
    const std::string text = ReadFileBytes(path_);
    EXPECT_NE(text.find("<WindowMinimum Value=\"-0.12500\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("<WindowMaximum Value=\"1.25000\" />"), std::string::npos) << text;
    // Setting one end alone brings the other one back into range, 1.25 becoming 1.0. The ramp no
    // longer matches the file, so the load below has something to restore.
    volume_->SetWindowMinimum(0.3f);
    EXPECT_EQ(volume_->GetWindowRamp(), std::make_pair(0.3f, 1.0f));
    volume_->LoadAlignment();
    EXPECT_EQ(volume_->GetWindowRamp(), std::make_pair(-0.125f, 1.25f));
    EXPECT_EQ(volume_->GetWindowMinimum(), 0.0f);
    EXPECT_EQ(volume_->GetWindowMaximum(), 1.0f);
}

TEST_F(VolumeAlignment, TextThatIsNoNumberTakesTheLastWindowValue) {
    // Unlike NaN, which keeps the volume's value, text that does not parse takes the number read
    // before it. WindowMaximum comes just ahead of ScanThreshold, so the threshold ends at 0.8 and
    // not at the volume's 0.01.
    WriteEdited("<ScanThreshold Value=\"0.01000\" />", "<ScanThreshold Value=\"high\" />");
    volume_->LoadAlignment();
    EXPECT_EQ(volume_->threshold, 0.8f);
}

TEST_F(VolumeAlignment, AFileThatIsNotXmlIsLeftAlone) {
    WriteFileBytes(path_, "not xml at all <");
    volume_->userTranslation = {1, 2, 3};
    volume_->LoadAlignment();
    EXPECT_EQ(volume_->userTranslation, glm::dvec3(1, 2, 3));
    EXPECT_EQ(ReadFileBytes(path_), "not xml at all <");
}

TEST_F(VolumeAlignment, NoFileWithoutAFolderANameOrAVoxelIdentity) {
    SetSaveDirectory("");
    volume_->SaveAlignment();
    SetSaveDirectory(folder_.Path());
    const auto empty = std::make_shared<BasicVolumeTexture>();
    empty->name = "Series";
    empty->SaveAlignment();
    // A volume without voxels still has an identity, the hash of empty text, and would share it
    // with every other such volume. AlignmentPath therefore has to be empty here although a name
    // is set.
    EXPECT_EQ(empty->GetIdentity(), GetSha1Hex(""));
    EXPECT_EQ(empty->AlignmentPath(), "");
    const auto unnamed = std::make_shared<BasicVolumeTexture>();
    unnamed->voxels = {0.0f, 1.0f};
    unnamed->SaveAlignment();
    EXPECT_EQ(unnamed->AlignmentPath(), "");
    EXPECT_TRUE(testing_support::FilesBelow(folder_.Path()).empty());
}

// A window element is what tells the two kinds apart: TX with WindowMinimum is enough, while the
// nine placement values without one are not.
TEST_F(VolumeAlignment, TellsVolumeFilesFromTheAtlasFiles) {
    const struct {
        const char* text;
        bool volume;
    } cases[] = {
        {PartFile, true},
        {"<Alignment><TX Value=\"1\" /><WindowMinimum Value=\"0.1\" /></Alignment>", true},
        {"<Alignment><TX Value=\"1\" /><TY Value=\"1\" /><TZ Value=\"1\" /><RX Value=\"1\" /><RY Value=\"1\" />"
         "<RZ Value=\"1\" /><SX Value=\"1\" /><SY Value=\"1\" /><SZ Value=\"1\" /></Alignment>",
         false},
        {"<?xml version=\"1.0\" ?><Template Version=\"2\" /><Texture Version=\"2\" />", false},
        {"not xml", false},
    };
    for (const auto& c : cases) {
        WriteFileBytes(folder_ / "probe.xml", c.text);
        EXPECT_EQ(IsVolumeAlignmentFile(folder_ / "probe.xml"), c.volume) << c.text;
    }
    EXPECT_FALSE(IsVolumeAlignmentFile(folder_ / "missing.xml"));
}

// A locale with a decimal comma, made with localedef into a private folder.
TEST_F(VolumeAlignment, CommaLocaleWritesTheSameText) {
    TempFolder locales;
    // glibc looks for locales under LOCPATH, so it has to be set before setlocale is called.
    testing_support::ScopedEnvironment locpath("LOCPATH", locales.Path().c_str());
    if (testing_support::MakeGermanLocale(locales.Path(), "UTF-8") == 0)
        GTEST_SKIP() << "localedef is not installed";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "the comma locale could not be made";
    volume_->SaveAlignment();
    // Back to C before the check, so that no comma locale is left for later tests.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(ReadFileBytes(path_), PartFile);
}

} // namespace
