// atlasgen as a program: determinism, the file set, keys, the refusal to touch installed data,
// the stamp, write failures, usage and --describe.
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SampleDecoding.h"
#include "TestSupport.h"
#include "foundation/DataKeys.h"
#include "tools/atlasgen/SampleAtlasFixture.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace fs = std::filesystem;
using dicom_fixtures::RunProgram;
using testing_support::FilesBelow;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

// Kept in byte order, upper case before lower, because the tests compare it as a vector with the
// sorted listing of a folder. A file added to the sample has to be entered at its sorted place,
// and in KeyedFiles too if its bytes depend on a key.
const std::vector<std::string> ExpectedFiles = {
    "DefaultAoI.xml",
    "Oculent/Scans/S1.tiny",
    "Oculent/Scans/S2.tiny",
    "Oculent/Scans/SliceThicknesses.xml",
    "Oculent/Tess/B1.zip.tiny",
    "Oculent/Tess/B2.zip",
    "Oculent/Tess/DiagnosticTabs.xml",
    "Oculent/Tess/Hierarchies.dat",
    "Oculent/Tess/Hierarchy.tss",
    "Oculent/Tess/I.tss",
    "Oculent/Tess/L.tss",
    "Oculent/Tess/SampleAtlas.stamp",
    "Oculent/Tess/Z1.zip.tiny",
    "Oculent/Tess/Z2.zip.tiny",
    "Oculent/Tess/avoidancestructures.tss",
    "Oculent/Tess/bocolors1.tss",
    "Oculent/Tess/diaginfo2.tss",
    "Oculent/Tess/snames2.tss",
    "Oculent/Tess/tumors.tss",
    "Oculent/colors1.cfg",
    "Oculent/colors2.cfg",
};

// The files whose bytes change with the data keys. The key test checks both ways, so a file
// wrongly listed here fails it just as one left out does.
const std::vector<std::string> KeyedFiles = {
    "Oculent/Tess/B1.zip.tiny",
    "Oculent/Tess/B2.zip",
    "Oculent/Tess/Hierarchy.tss",
    "Oculent/Tess/L.tss",
    "Oculent/Tess/Z1.zip.tiny",
    "Oculent/Tess/Z2.zip.tiny",
    "Oculent/Tess/avoidancestructures.tss",
    "Oculent/Tess/bocolors1.tss",
    "Oculent/Tess/diaginfo2.tss",
    "Oculent/Tess/snames2.tss",
    "Oculent/Tess/tumors.tss",
};

// The files below a folder by relative path.
std::vector<std::string> RelativeFiles(const std::string& folder) {
    // Cuts off the folder and the slash after it, so the folder has to be given without a trailing
    // slash.
    std::vector<std::string> files;
    for (const std::string& path : FilesBelow(folder))
        files.push_back(path.substr(folder.size() + 1));
    return files;
}

// Returns the program's exit status, which the tests below tell apart: 0 for success, 1 for a
// failed write, 2 for wrong usage and 3 for a refusal to touch installed data.
int RunAtlasgen(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    std::vector<std::string> command{ATLASGEN};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command, output);
}

// A day back is far enough from the present that a rewritten file shows a different time, however
// coarse the file system's clock. Each call gives a new value, so a test that compares times has
// to keep one.
fs::file_time_type Old() {
    return fs::file_time_type::clock::now() - std::chrono::hours(24);
}

} // namespace

TEST(Atlasgen, TwoRunsIntoEmptyFoldersGiveIdenticalTrees) {
    TempFolder first, second;
    // Both folders start empty, so no stamp can make a run skip its work.
    ASSERT_EQ(RunAtlasgen({first.Path()}), 0);
    ASSERT_EQ(RunAtlasgen({second.Path()}), 0);
    EXPECT_EQ(RelativeFiles(first.Path()), ExpectedFiles);
    EXPECT_EQ(RelativeFiles(second.Path()), ExpectedFiles);
    // Equal bytes rule out the time, the target path or a random value finding its way into a
    // file.
    for (const std::string& file : ExpectedFiles)
        EXPECT_EQ(ReadFileBytes(first / file), ReadFileBytes(second / file)) << file;
    // The library writes what the program writes.
    for (const std::string& file : ExpectedFiles)
        EXPECT_EQ(ReadFileBytes(first / file), ReadFileBytes(sample_atlas::SampleAtlasFixture::Get().Path(file)))
            << file;
}

TEST(Atlasgen, OtherKeysChangeEveryKeyedFileAndNothingElseAndAreNeverShown) {
    // The header value has 10 characters, the length of the header at the start of a scrambled
    // file. The values are also long enough not to turn up in a file by chance, which the search
    // below relies on.
    const std::map<std::string, std::string> keys = {
        {DataKeyNames::ScramblerSeed, "987654321"},
        {DataKeyNames::ScramblerHeader, "QX7RT2MW9K"},
        {DataKeyNames::ElementModelKey, "0123456789ABCDEF0123456789ABCDEF0123456789A"},
        {DataKeyNames::HierarchyPassPhrase, "1F2D51D313C418BE9FE477FAF45698592E51B90C78CC1C74B678205CD9AA7CA8"},
        {DataKeyNames::HierarchySalt, "AA55AA55AA55AA55AA55AA55AA55AA55AA55AA55AA55AA55AA55AA55AA55AA55"},
    };
    std::string xml = "<Keys>\n";
    for (const auto& [name, value] : keys)
        xml += "  <" + name + " Value=\"" + value + "\" />\n";
    xml += "</Keys>\n";
    TempFolder keyed;
    // The program takes its keys from Oculent/Keys.xml below the target folder, so the file has to
    // be there before the run. It does not count as installed atlas data.
    WriteFileBytes(keyed / "Oculent/Keys.xml", xml);
    std::string output;
    ASSERT_EQ(RunAtlasgen({keyed.Path()}, &output), 0) << output;

    const auto& sample = sample_atlas::SampleAtlasFixture::Get();
    for (const std::string& file : ExpectedFiles) {
        const bool isKeyed = std::find(KeyedFiles.begin(), KeyedFiles.end(), file) != KeyedFiles.end();
        // One comparison covers both rules: a keyed file has to differ from the sample's, and
        // another file has to be equal to it.
        EXPECT_EQ(ReadFileBytes(keyed / file) != ReadFileBytes(sample.Path(file)), isKeyed) << file;
    }
    // No key value in what the program printed or wrote; the header is the scrambled files'
    // first 10 bytes by design and nowhere else.
    for (const auto& [name, value] : keys) {
        // The header is searched for here as well: it may stand in the files but not in the
        // output.
        EXPECT_EQ(output.find(value), std::string::npos) << name;
        for (const std::string& file : ExpectedFiles) {
            const std::string bytes = ReadFileBytes(keyed / file);
            const size_t found = bytes.find(value);
            // A header at offset 0 is expected, so the search is repeated from offset 1 to catch a
            // second copy. The other keys may not occur at any offset.
            if (name == DataKeyNames::ScramblerHeader && found == 0)
                EXPECT_EQ(bytes.find(value, 1), std::string::npos) << file;
            else
                EXPECT_EQ(found, std::string::npos) << name << " in " << file;
        }
    }

    // Read back with the same keys.
    SetDataKeys(keys);
    std::vector<sample_atlas::HierarchyEntry> items;
    // The readers use this process's keys, not the Keys.xml of the folder, hence the SetDataKeys
    // call before them. Equal content shows that the program really used the given keys and did
    // not just write different bytes.
    EXPECT_TRUE(sample_decoding::ReadHierarchyFile(keyed / "Oculent/Tess/Hierarchy.tss", items));
    EXPECT_EQ(items, sample_atlas::SampleHierarchy());
    EXPECT_EQ(sample_decoding::ReadLayerTable(keyed / "Oculent/Tess/L.tss"), sample_atlas::SampleLayers());
    std::vector<sample_atlas::ModelEntry> models;
    EXPECT_TRUE(sample_decoding::ReadElementModelFile(keyed / "Oculent/Tess/Z2.zip.tiny", models));
    EXPECT_EQ(models, sample_atlas::SampleModelEntries(2));
    // The checks since the keys were set are EXPECTs, which do not return on failure, so this line
    // is reached and later tests do not inherit the keys.
    SetDataKeys({});
}

TEST(Atlasgen, InstalledAtlasDataIsNeverOverwritten) {
    // Names that the sample does not write itself, yet that count as installed packages: a plain
    // B1, an area the sample lacks, another case and a name without a number.
    for (const std::string name : {"B1.zip", "B7.zip.tiny", "b2.ZIP", "B.zip"}) {
        TempFolder folder;
        const std::string installed = folder / ("Oculent/Tess/" + name);
        WriteFileBytes(installed, "installed atlas data");
        // A second file under a name that the sample does write, to show that the refusal covers
        // the whole folder and not just the package.
        WriteFileBytes(folder / "Oculent/Tess/L.tss", "installed layers");
        fs::last_write_time(installed, Old());
        // The time is read back rather than taken from Old(), since the file system may store it
        // rounded.
        const auto before = fs::last_write_time(installed);
        for (const std::vector<std::string>& arguments :
             std::vector<std::vector<std::string>>{{folder.Path()}, {folder.Path(), "--force"}}) {
            std::string output;
            // --force makes no difference here: it renews a sample but does not override the
            // refusal. The output is one line that names the file found.
            EXPECT_EQ(RunAtlasgen(arguments, &output), 3) << name;
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
            EXPECT_NE(output.find(installed), std::string::npos) << output;
        }
        EXPECT_EQ(ReadFileBytes(installed), "installed atlas data");
        EXPECT_EQ(ReadFileBytes(folder / "Oculent/Tess/L.tss"), "installed layers");
        EXPECT_EQ(fs::last_write_time(installed), before);
        // The two files put there and nothing else, so neither a stamp nor a temporary file was
        // left.
        EXPECT_EQ(FilesBelow(folder.Path()).size(), 2u) << name;
    }
}

TEST(Atlasgen, ACurrentSampleIsLeftAloneUnlessForced) {
    TempFolder folder;
    ASSERT_EQ(RunAtlasgen({folder.Path()}), 0);
    // One value for all files, so that a single changed time shows which file was written.
    const auto old = Old();
    for (const std::string& file : ExpectedFiles)
        fs::last_write_time(folder / file, old);
    std::string output;
    ASSERT_EQ(RunAtlasgen({folder.Path()}, &output), 0) << output;
    for (const std::string& file : ExpectedFiles)
        EXPECT_EQ(fs::last_write_time(folder / file), old) << file;
    // Forcing rewrites the stamp too, as it is one of the expected files.
    ASSERT_EQ(RunAtlasgen({folder.Path(), "--force"}), 0);
    for (const std::string& file : ExpectedFiles)
        EXPECT_NE(fs::last_write_time(folder / file), old) << file;
    EXPECT_EQ(RelativeFiles(folder.Path()), ExpectedFiles);
}

// A folder stamped by an earlier sample (the one just before this version numbered its slices
// from the head) is rewritten whole, once; the next run finds it current.
TEST(Atlasgen, AStampOfAnotherVersionRegeneratesEveryFileOnce) {
    // Version 0 and the one just below the current version; both have to count as out of date.
    for (const int32_t version : {0, sample_atlas::SampleAtlasFormatVersion - 1}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        ASSERT_EQ(RunAtlasgen({folder.Path()}), 0);
        WriteFileBytes(folder / "Oculent/Tess/SampleAtlas.stamp", std::to_string(version) + "\n");
        // The stamp keeps the old version written above. The other files get a content that no
        // version writes, so a file that was passed over shows up below. The packages are
        // overwritten as well: with a stamp beside them the run ends with 0, not with the
        // refusal's 3.
        for (const std::string& file : ExpectedFiles)
            if (file != "Oculent/Tess/SampleAtlas.stamp")
                WriteFileBytes(folder / file, "older sample");
        std::string output;
        ASSERT_EQ(RunAtlasgen({folder.Path()}, &output), 0);
        EXPECT_NE(output.find("written"), std::string::npos) << output;
        for (const std::string& file : ExpectedFiles)
            EXPECT_EQ(ReadFileBytes(folder / file), ReadFileBytes(sample_atlas::SampleAtlasFixture::Get().Path(file)))
                << file;
        EXPECT_EQ(ReadFileBytes(folder / "Oculent/Tess/SampleAtlas.stamp"),
                  std::to_string(sample_atlas::SampleAtlasFormatVersion) + "\n");
        // The first run has renewed the stamp, so the same command now finds the sample current
        // and says so.
        output.clear();
        ASSERT_EQ(RunAtlasgen({folder.Path()}, &output), 0);
        EXPECT_NE(output.find("current"), std::string::npos) << output;
    }
}

TEST(Atlasgen, AWriteFailureNamesThePathAndLeavesNoPartialFile) {
    TempFolder folder;
    // A program folder below a regular file cannot be made.
    WriteFileBytes(folder / "plain-file", "x");
    std::string output;
    EXPECT_EQ(RunAtlasgen({folder / "plain-file/program"}, &output), 1);
    EXPECT_NE(output.find(folder / "plain-file/program"), std::string::npos) << output;

    // A target that is a folder with content cannot be replaced (even by root).
    const std::string blocked = folder / "program/Oculent/Tess/tumors.tss";
    // A file below tumors.tss makes that path a folder with content, which a file cannot be
    // renamed over. The files before it can still be written, so this run fails part of the way
    // through.
    WriteFileBytes(blocked + "/keep", "x");
    output.clear();
    EXPECT_EQ(RunAtlasgen({folder / "program"}, &output), 1);
    EXPECT_NE(output.find(blocked), std::string::npos) << output;
    // Temporary files carry .atlasgen-tmp in their names and have to be gone after a failure too.
    for (const std::string& path : FilesBelow(folder / "program"))
        EXPECT_EQ(path.find(".atlasgen-tmp"), std::string::npos) << path;
    // Without a stamp the next run cannot take the half-written folder for a current sample. This
    // needs the stamp to be written after the files it vouches for.
    EXPECT_FALSE(testing_support::PathExists(folder / "program/Oculent/Tess/SampleAtlas.stamp"));
}

TEST(Atlasgen, UsageErrorsExitWithTwo) {
    // In turn: no folder, an option without a folder, an unknown option, two folders, --force
    // given twice, and --describe with an argument, which it does not take.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {}, {"--force"}, {"--unknown", "x"}, {"a", "b"}, {"a", "--force", "--force"}, {"--describe", "a"}}) {
        std::string output;
        EXPECT_EQ(RunAtlasgen(arguments, &output), 2) << testing::PrintToString(arguments);
        EXPECT_NE(output.find("usage: atlasgen"), std::string::npos);
    }
}

TEST(Atlasgen, DescribedCentresLieInsideTheWrittenOutlines) {
    std::string output;
    ASSERT_EQ(RunProgram({ATLASGEN, "--describe"}, &output), 0);
    const nlohmann::json sample = nlohmann::json::parse(output);
    ASSERT_EQ(sample["areas"].size(), 2u);
    EXPECT_EQ(sample["areas"][0]["name"], "Head and Neck");
    EXPECT_EQ(sample["areas"][1]["scale"], nlohmann::json({340.0, 240.0, 240.0}));

    // The packages are read with the keys the sample was written with, so keys left by another
    // test have to go first.
    SetDataKeys({});
    std::map<int32_t, std::vector<sample_atlas::OutlineRecord>> records;
    const auto& fixture = sample_atlas::SampleAtlasFixture::Get();
    // The second argument says whether the package is in the tiny form, which is the case for area
    // 1 and not for area 2.
    ASSERT_TRUE(sample_decoding::ReadBodyAreaPackage(fixture.Path("Oculent/Tess/B1.zip.tiny"), true, records[1]));
    ASSERT_TRUE(sample_decoding::ReadBodyAreaPackage(fixture.Path("Oculent/Tess/B2.zip"), false, records[2]));
    size_t checked = 0;
    for (const auto& structure : sample["structures"]) {
        const int32_t id = structure["id"];
        ASSERT_NE(sample_atlas::FindSampleStructure(id), nullptr);
        EXPECT_EQ(structure["name"], sample_atlas::FindSampleStructure(id)->name);
        for (const auto& slice : structure["slices"]) {
            const int32_t areaNumber = slice["area"];
            const sample_atlas::SampleArea& area = *sample_atlas::FindSampleArea(areaNumber);
            for (const auto& part : slice["parts"]) {
                const double x = part["centre"][0], y = part["centre"][1];
                EXPECT_LE(part["bounds"][0].get<double>(), x);
                EXPECT_GE(part["bounds"][2].get<double>(), x);
                EXPECT_LE(part["bounds"][1].get<double>(), y);
                EXPECT_GE(part["bounds"][3].get<double>(), y);
                // Structures given as models have no outlines in these packages, so just their
                // bounds are checked and they are not counted.
                if (structure["form"] == "model")
                    continue;
                // In grid units, inside (or, for a line, on) one written outline of the slice.
                const double gx = x * 512 / area.scaleX, gy = y * 512 / area.scaleY;
                bool found = false;
                for (const auto& record : records[areaNumber]) {
                    if (record.structureId != id || record.slice != slice["slice"])
                        continue;
                    bool inside = false;
                    const auto& p = record.points;
                    // Even-odd test: each edge that crosses the height gy to the right of gx flips
                    // the result, so an odd number of crossings means inside. j starts at the last
                    // point, which adds the closing edge. The first condition is false for a
                    // horizontal edge, so the division is not reached with equal heights. In a
                    // square from 0 to 4 the point (2, 2) has one crossing, at x = 4.
                    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                        if ((p[i].y > gy) != (p[j].y > gy) &&
                            gx < (p[j].x - p[i].x) * (gy - p[i].y) / (p[j].y - p[i].y) + p[i].x)
                            inside = !inside;
                    }
                    // Kind 3 is an open line that encloses nothing, so the result above is
                    // replaced. The test expects a vertical line with its points in order of
                    // rising y, and allows 0.001 grid units sideways.
                    if (record.kind == 3)
                        inside = std::abs(p.front().x - gx) < 1e-3 && gy >= p.front().y && gy <= p.back().y;
                    // A structure can have several outlines on a slice, and lying in one of them
                    // is enough.
                    found = found || inside;
                }
                EXPECT_TRUE(found) << id << " slice " << slice["slice"];
                ++checked;
            }
        }
    }
    // Without this the test would pass on an empty description, as the loops would check nothing.
    EXPECT_GT(checked, 500u);
}
