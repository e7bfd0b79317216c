// Atlas alignment files: the current layout written and read back, the older layout converted
// and deleted, and the files that must never be consumed.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <clocale>
#include <filesystem>

#include "DrawToolsTestSupport.h"
#include "foundation/Sha.h"
#include "render/BasicVolumeTexture.h"
#include "render/SaveDirectory.h"
#include "render/VolumeFile.h"
#include "render/VolumeTexture.h"

namespace {

using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Shaped like a SHA-1 in hex, 40 digits. The atlas file's name does not use it directly but hashes
// it once more, see CurrentPath.
constexpr const char* Identity = "0123456789ABCDEF0123456789ABCDEF01234567";

// Wraps children in an element. The extra text is pasted directly behind the name, so attributes
// must bring their own leading space: Values("Texture", " Version=\"2\"", "") gives <Texture
// Version="2"></Texture>.
std::string Values(const std::string& element, const std::string& extra, const std::string& children) {
    return "<" + element + extra + ">" + children + "</" + element + ">";
}

// Makes one setting, so Value("TX", "1.5") gives <TX Value="1.5" />. Nothing is escaped, which
// lets the tests write malformed numbers exactly as they want them.
std::string Value(const std::string& name, const std::string& value) {
    return "<" + name + " Value=\"" + value + "\" />";
}

class AlignmentFile : public draw_tools::DrawToolsTest {
  protected:
    // The save directory is set before the view gets the set, because taking a volume makes the
    // view look for alignment files. The identity and the second text are also filled in
    // beforehand, since the file names are derived from them.
    void SetUp() override {
        DrawToolsTest::SetUp();
        LoadArea();
        SetSaveDirectory(saved_.Path());
        set_ = std::make_shared<VolumeTexture>(nullptr, nullptr);
        volume_ = std::make_shared<BasicVolumeTexture>();
        volume_->identity = Identity;
        set_->AddVolume(volume_);
        set_->secondText = "older key";
        view_->SetVolume(set_);
        Update();
    }
    void TearDown() override {
        SetSaveDirectory("");
        DrawToolsTest::TearDown();
    }
    // The current name comes from the volume's identity and the older name from the set's second
    // text. A volume thus keeps its atlas file when it is moved to another set.
    std::string CurrentPath() const { return saved_ / ("Alignment." + GetSha1Hex(Identity) + ".xml"); }
    std::string OlderPath() const { return saved_ / ("Alignment." + GetSha1Hex("older key") + ".xml"); }
    static std::string Document(const std::string& body) { return "<?xml version=\"1.0\" ?>" + body; }
    // A current file with the template values and the texture's version and children.
    void WriteCurrent(const std::string& version, const std::string& textureChildren) const {
        // The template part is the same in every file written here. TX 1.5 serves as a marker:
        // finding it in the area proves that the file was read, whatever became of the texture
        // part.
        WriteFileBytes(CurrentPath(),
                       Document(Values("Template", " Version=\"2\"", Value("TX", "1.5") + Value("SX", "2")) +
                                Values("Texture", " Version=\"" + version + "\"", textureChildren)));
    }

    testing_support::TempFolder saved_;
    std::shared_ptr<VolumeTexture> set_;
    std::shared_ptr<BasicVolumeTexture> volume_;
};

TEST_F(AlignmentFile, SaveThenLoadRestoresTheTemplateAndTheSet) {
    Area().TX = 3.0;
    Area().RY = 15.0;
    Area().SZ = 0.5;
    set_->userTranslation = glm::dvec3(1, 2, 3);
    const glm::dmat4 moved = glm::translate(glm::dmat4(1.0), glm::dvec3(4, 5, 6));
    set_->SetTransform(moved);
    // One save has to cover both halves: the area's own values go under Template, the set's
    // translation and matrix under Texture.
    Area().SaveAlignment();
    const std::string text = ReadFileBytes(CurrentPath());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" ?>", 0), 0u);
    EXPECT_LT(text.find("<Template Version=\"2\">"), text.find("<Texture Version=\"2\">"));
    EXPECT_NE(text.find("<TX Value=\"3.00000\" />"), std::string::npos);
    // The matrix is written column by column, so the translation 4, 5, 6 and the closing 1 are its
    // last four numbers.
    EXPECT_NE(text.find("4.00000 5.00000 6.00000 1.00000\" />"), std::string::npos);

    // Everything saved is put back to neutral values first, so the checks after the load can pass
    // only with values from the file.
    Area().TX = Area().RY = 0.0;
    Area().SZ = 1.0;
    set_->userTranslation = glm::dvec3(0.0);
    set_->SetTransform(glm::dmat4(1.0));
    Area().LoadAlignment();
    // Exact comparison is possible because 3, 15 and 0.5 survive the five decimals of the file
    // without loss.
    EXPECT_EQ(Area().TX, 3.0);
    EXPECT_EQ(Area().RY, 15.0);
    EXPECT_EQ(Area().SZ, 0.5);
    EXPECT_EQ(set_->userTranslation, glm::dvec3(1, 2, 3));
    EXPECT_EQ(set_->GetTransform(), moved);
}

TEST_F(AlignmentFile, AnOlderFileIsConvertedDeletedAndReplaced) {
    // The scales are chosen to reach different branches: 2 and 4 are divided out of the
    // translation, and 0 cannot be divided by. RY and RZ are left out.
    const std::string older = Value("TX", "10") + Value("TY", "20") + Value("TZ", "30") + Value("RX", "90") +
                              Value("SX", "2") + Value("SY", "4") + Value("SZ", "0");
    // The second round uses a root element with another name. That file is deleted and replaced as
    // well, but none of its values are taken.
    for (const bool withRoot : {true, false}) {
        Area().TX = Area().TY = Area().TZ = 0.0;
        Area().SX = Area().SY = Area().SZ = 1.0;
        set_->userRotation = glm::dvec3(0.0);
        set_->SetTransform(glm::dmat4(1.0));
        // The first round leaves a current file behind. It has to go, so that the second round
        // also starts with only the older file.
        std::filesystem::remove(CurrentPath());
        WriteFileBytes(OlderPath(), Document(Values(withRoot ? "Alignment" : "Other", "", older)));
        Area().LoadAlignment();
        EXPECT_FALSE(PathExists(OlderPath())) << withRoot;
        ASSERT_TRUE(PathExists(CurrentPath())) << withRoot;
        EXPECT_NE(ReadFileBytes(CurrentPath()).find("<Template Version=\"2\">"), std::string::npos);
        if (!withRoot) {
            EXPECT_EQ(Area().TX, 0.0);
            EXPECT_EQ(set_->GetTransform(), glm::dmat4(1.0));
            continue;
        }
        // The older translation is divided by the older scale, multiplied by the area's scale and
        // divided by its normalized size. For x that is 10 / 2 = 5 and for y 20 / 4 = 5, each
        // times Scale / unit of its own axis.
        const glm::dvec3 unit = Area().normalizedSize;
        // Read back from the rewritten file: five decimals.
        EXPECT_NEAR(Area().TX, Area().ScaleX / 2 * 10 / unit.x, 1e-5);
        EXPECT_NEAR(Area().TY, Area().ScaleY / 4 * 20 / unit.y, 1e-5);
        // A zero scale keeps the axis as read, then the depth turns round.
        EXPECT_EQ(Area().TZ, -30.0);
        // The older rotation goes to the scan's set, as user rotation and in its matrix, and not
        // to the area.
        EXPECT_EQ(set_->userRotation.x, 90.0);
        const glm::dmat4 rx = glm::rotate(glm::dmat4(1.0), glm::radians(90.0), glm::dvec3(1, 0, 0));
        const glm::dmat4 transform = set_->GetTransform();
        // The tolerance is needed because the cosine of 90 degrees is about 6e-17 in floating
        // point and not exactly 0.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(glm::value_ptr(transform)[i], glm::value_ptr(rx)[i], 1e-12) << i;
    }
}

TEST_F(AlignmentFile, FilesThatAreNotTheAtlasOlderLayoutAreNeverConsumed) {
    // An empty second text would name the SHA-1 of "" for every scan.
    const std::string empty = saved_ / "Alignment.DA39A3EE5E6B4B0D3255BFEF95601890AFD80709.xml";
    // This text is a valid older file. Where it is left alone, the reason must be its name or the
    // volume it belongs to, not its content.
    const std::string olderText = Document(Values("Alignment", "", Value("TX", "10")));
    set_->secondText = "";
    WriteFileBytes(empty, olderText);
    Area().LoadAlignment();
    EXPECT_EQ(ReadFileBytes(empty), olderText);
    EXPECT_EQ(Area().TX, 0.0);

    // A volume's own alignment file under the older name.
    set_->secondText = "older key";
    // The Version attribute on the Alignment root is what tells a volume's own file from the older
    // atlas layout, which has none.
    const std::string volumeText = Document(Values("Alignment", " Version=\"1\"", Value("TX", "10")));
    WriteFileBytes(OlderPath(), volumeText);
    Area().LoadAlignment();
    EXPECT_EQ(ReadFileBytes(OlderPath()), volumeText);

    // The older name is the file name of a volume of the set: that volume reads it as its own
    // file, rewriting it in its own layout, and the atlas takes nothing from it.
    volume_->name = "Series";
    // A volume's own file carries its identity in the name without a further hash. With this
    // identity the volume's file name and the set's older atlas name are the same.
    volume_->identity = GetSha1Hex("older key");
    WriteFileBytes(OlderPath(), olderText);
    Area().LoadAlignment();
    ASSERT_TRUE(PathExists(OlderPath()));
    EXPECT_TRUE(IsVolumeAlignmentFile(OlderPath()));
    EXPECT_EQ(volume_->userTranslation.x, 10.0);
    EXPECT_EQ(Area().TX, 0.0);
    std::vector<std::string> files{empty, OlderPath()};
    // The expected list is sorted because the order of the two names depends on their hashes.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(testing_support::FilesBelow(saved_.Path()), files) << "no atlas file is made";
}

TEST_F(AlignmentFile, AVolumeWithoutVoxelsHasNoFile) {
    // An identity hashed from no data is the same for each volume without voxels, so an alignment
    // stored under it would be applied to unrelated volumes. Both saving and loading have to
    // refuse it.
    volume_->identity = GetSha1Hex("");
    Area().SaveAlignment();
    EXPECT_TRUE(testing_support::FilesBelow(saved_.Path()).empty());
    // Puts a file exactly where the atlas would look for this identity, so TX can stay 0 only if
    // the load refuses the identity, not because the file is absent.
    WriteFileBytes(saved_ / ("Alignment." + GetSha1Hex(GetSha1Hex("")) + ".xml"),
                   Document(Values("Template", "", Value("TX", "9"))));
    Area().LoadAlignment();
    EXPECT_EQ(Area().TX, 0.0);
}

TEST_F(AlignmentFile, TextureVersionsAndMatrices) {
    const glm::dmat4 start = glm::translate(glm::dmat4(1.0), glm::dvec3(1, 2, 3));
    const glm::dmat4 rz = glm::rotate(glm::dmat4(1.0), glm::radians(30.0), glm::dvec3(0, 0, 1));
    // Sixteen numbers, column by column: the diagonal is 2, 3, 4, 1 and the last column holds the
    // translation 5, 6, 7. The matrix named scaled is the same one built by hand.
    const std::string sixteen = "2 0 0 0 0 3 0 0 0 0 4 0 5 6 7 1";
    glm::dmat4 scaled(1.0);
    scaled[0][0] = 2, scaled[1][1] = 3, scaled[2][2] = 4, scaled[3] = glm::dvec4(5, 6, 7, 1);
    // Only the entry that is not a number falls back to the identity matrix, here 3 becomes 1. The
    // other fifteen are still taken from the file.
    glm::dmat4 withNan = scaled;
    withNan[1][1] = 1.0;
    struct Case {
        const char* name;
        std::string version;
        std::string children;
        glm::dmat4 expected;
    };
    // Version 1 holds separate values that are applied on top of the present matrix: start * rz
    // turns first and then moves, so the translation stays 1, 2, 3. Version 2 holds a whole matrix
    // that replaces the present one. A wrong count of numbers or an unknown version leaves start
    // as it was.
    const Case cases[] = {
        {"version 1 combines", "1", Value("RZ", "30"), start * rz},
        {"version 2 replaces", "2", Value("MX", sixteen), scaled},
        {"15 numbers", "2", Value("MX", "2 0 0 0 0 3 0 0 0 0 4 0 5 6 7"), start},
        {"17 numbers", "2", Value("MX", sixteen + " 1"), start},
        {"nan keeps the identity", "2", Value("MX", "2 0 0 0 0 nan 0 0 0 0 4 0 5 6 7 1"), withNan},
        {"other versions", "3", Value("MX", sixteen), start},
    };
    for (const Case& c : cases) {
        set_->SetTransform(start);
        set_->userRotation = glm::dvec3(0.0);
        WriteCurrent(c.version, c.children);
        Area().LoadAlignment();
        // The matrix must not be a copy reread from the rewritten file: the cosine of 30 degrees,
        // 0.8660254, would come back as 0.86603, which is far outside 1e-12.
        const glm::dmat4 transform = set_->GetTransform();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(glm::value_ptr(transform)[i], glm::value_ptr(c.expected)[i], 1e-12) << c.name << " " << i;
        // The template part is taken even when the texture part is refused.
        EXPECT_EQ(Area().TX, 1.5) << c.name;
        // One load rewrites the file in the current layout.
        EXPECT_NE(ReadFileBytes(CurrentPath()).find("<Texture Version=\"2\">"), std::string::npos) << c.name;
    }
}

TEST_F(AlignmentFile, NonFiniteValuesAreIgnored) {
    Area().SX = 1.0;
    set_->userScale = glm::dvec3(1.0);
    // Each value fails in its own way: not a number, infinite, negative infinite and no number at
    // all. The setting must then keep the value it had before the load, for the area and the set
    // alike.
    WriteFileBytes(CurrentPath(),
                   Document(Values("Template", "", Value("SX", "nan") + Value("SY", "inf") + Value("TX", "x")) +
                            Values("Texture", " Version=\"2\"", Value("SZ", "-inf"))));
    Area().LoadAlignment();
    EXPECT_EQ(Area().SX, 1.0);
    EXPECT_EQ(Area().SY, 1.0);
    EXPECT_EQ(Area().TX, 0.0);
    EXPECT_EQ(set_->userScale.z, 1.0);
}

TEST_F(AlignmentFile, MatrixUsesAPointUnderACommaLocale) {
    testing_support::TempFolder locales;
    // LOCPATH makes the C library look for locales in the temporary folder, so the test does not
    // depend on German being installed. Declared after the folder, the variable is restored before
    // the folder is deleted.
    testing_support::ScopedEnvironment locpath("LOCPATH", locales.Path().c_str());
    if (testing_support::MakeGermanLocale(locales.Path(), "UTF-8") == 0)
        GTEST_SKIP() << "localedef is not installed";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "the comma locale could not be made";
    set_->SetTransform(glm::scale(glm::dmat4(1.0), glm::dvec3(1.5)));
    Area().SaveAlignment();
    // The locale belongs to the whole process, so it is put back as soon as the file is written.
    // Under a decimal comma the first number would have been 1,50000.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_NE(ReadFileBytes(CurrentPath()).find("<MX Value=\"1.50000 0.00000 0.00000 0.00000 0.00000 1.50000"),
              std::string::npos);
}

TEST_F(AlignmentFile, TheViewReloadsOnceAfterAHandOver) {
    WriteCurrent("2", Value("TX", "4"));
    const int32_t seen = view_->VolumeChangesSeen();
    // The new set has no second text and shares only the volume. The file is found all the same,
    // because its name comes from the volume's identity.
    const auto other = std::make_shared<VolumeTexture>(nullptr, nullptr);
    other->AddVolume(volume_);
    view_->SetVolume(other);
    view_->OnUpdate();
    EXPECT_EQ(view_->VolumeChangesSeen(), seen + 1);
    // The template's TX goes to the area and the texture's TX to the new set, which shows that
    // both halves were loaded by the one reload.
    EXPECT_EQ(Area().TX, 1.5);
    EXPECT_EQ(other->userTranslation.x, 4.0);
    // Without a context the set initializes its volumes at its first update, which counts as a
    // change; after that, frames without a change reload nothing.
    Update();
    const int32_t settled = view_->VolumeChangesSeen();
    // Changed by hand as a marker: a further reload would put 1.5 back from the file.
    Area().TX = 0.0;
    Update();
    EXPECT_EQ(view_->VolumeChangesSeen(), settled);
    EXPECT_EQ(Area().TX, 0.0);
}

// The scan's own file, as its writer lays it out: a window and threshold the user saved.
const char* const ScanFile = "<?xml version=\"1.0\" ?>\n"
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
                             "    <WindowMinimum Value=\"0.10000\" />\n"
                             "    <WindowMaximum Value=\"0.70000\" />\n"
                             "    <ScanThreshold Value=\"0.50000\" />\n"
                             "</Alignment>\n";

// The atlas was never aligned to the scan (no file of its own, or one it cannot use): taking the
// scan still restores its saved window and threshold, leaves its file alone, and a later save
// keeps them.
TEST_F(AlignmentFile, TakingAScanReadsItsOwnFileWithoutAnAtlasFile) {
    const struct {
        const char* name;
        const char* atlasFile; // nullptr: none
    } cases[] = {
        {"no atlas file", nullptr},
        {"atlas file that is no XML", "not xml <"},
        {"atlas file without a template", "<?xml version=\"1.0\" ?><Texture Version=\"2\" />"},
    };
    for (const auto& c : cases) {
        // Each case has its own folder, so the list of files checked further down holds nothing
        // from the case before.
        testing_support::TempFolder saved;
        SetSaveDirectory(saved.Path());
        const auto scan = std::make_shared<BasicVolumeTexture>();
        scan->name = "Series";
        // The scan needs voxels, since a volume without any has no alignment file.
        scan->voxels = {0.0f, 0.25f, 1.0f};
        const std::string scanPath = scan->AlignmentPath();
        ASSERT_FALSE(scanPath.empty()) << c.name;
        WriteFileBytes(scanPath, ScanFile);
        // The two files lie side by side under different names: the scan's uses its own path, the
        // atlas file's the hash of the scan's identity.
        const std::string atlasPath = saved / ("Alignment." + GetSha1Hex(scan->GetIdentity()) + ".xml");
        std::vector<std::string> files{scanPath};
        if (c.atlasFile != nullptr) {
            WriteFileBytes(atlasPath, c.atlasFile);
            files.push_back(atlasPath);
            std::sort(files.begin(), files.end());
        }

        const auto set = std::make_shared<VolumeTexture>(nullptr, nullptr);
        set->AddVolume(scan);
        view_->SetVolume(set);
        Update();
        ASSERT_EQ(view_->GetVolume(), set) << c.name;
        EXPECT_EQ(scan->threshold, 0.5f) << c.name;
        EXPECT_EQ(scan->GetWindowMinimum(), 0.1f) << c.name;
        EXPECT_EQ(scan->GetWindowMaximum(), 0.7f) << c.name;
        EXPECT_EQ(ReadFileBytes(scanPath), ScanFile) << c.name;
        // Taking the scan must only read. No atlas file may appear, and one that cannot be used is
        // neither deleted nor rewritten.
        EXPECT_EQ(testing_support::FilesBelow(saved.Path()), files) << c.name;
        if (c.atlasFile != nullptr) {
            EXPECT_EQ(ReadFileBytes(atlasPath), c.atlasFile) << c.name;
        }

        // An alignment step saves the scan's file too: its window and threshold stay.
        Area().TX = 2.0;
        // The shift of 2 belongs to the atlas, so the scan's file has to stay the same byte for
        // byte, with TX still 0.00000.
        Area().SaveAlignment();
        EXPECT_EQ(ReadFileBytes(scanPath), ScanFile) << c.name;
        // A threshold edit changes only the threshold.
        scan->threshold = 0.25f;
        set->SaveAlignment();
        std::string edited = ScanFile;
        // The text 0.50000 occurs only in the threshold line, and its replacement is just as long,
        // so the expected file differs in that number alone.
        edited.replace(edited.find("0.50000"), 7, "0.25000");
        EXPECT_EQ(ReadFileBytes(scanPath), edited) << c.name;
        // Undone for the next case. The save directory goes back to the fixture's folder before
        // this case's own folder is deleted at the end of the loop body.
        Area().TX = 0.0;
        SetSaveDirectory(saved_.Path());
    }
}

} // namespace
