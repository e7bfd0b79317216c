// ImportDTISeries on the "dti" phantom series: grouping, tensors against the phantom's, the NRRD
// cache (hits, keys, damaged files, hostile UIDs) and the series it refuses.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>
#include <itkImageRegionConstIterator.h>
#include <sys/stat.h>

#include <filesystem>

#include "../scans/ScansTestSupport.h"
#include "DiffusionTestSupport.h"
#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/Sha.h"
#include "gui/DisplayState.h"
#include "scans/ImportDicomSeries.h"
#include "volume_tools/DiffusionFilters.h"
#include "volume_tools/ImportDTISeries.h"

namespace {

namespace fs = std::filesystem;
using namespace diffusion_test;
using testing_support::TempFolder;
namespace dti = dicom_fixtures::dti_set;

// Imports phantom diffusion series directly, without a form or window, and compares the tensors
// with the phantom's known ones or with those of another run. Each import gets a program folder
// whose Images/DTI subfolder receives a tensor file and a B0 file, both named after the series UID
// and carrying a key made from the series. A later import into the same folder reuses the files
// only if they load and their key matches, so tests that need a fresh computation use a new
// folder, change the series or damage a file.
double LargestDifference(const DiffusionTensorImage& a, const DiffusionTensorImage& b) {
    EXPECT_EQ(a.GetLargestPossibleRegion(), b.GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<DiffusionTensorImage> i(&a, a.GetLargestPossibleRegion());
    // Both iterators walk the region of a, so they stay on the same voxel. Six components are
    // compared because a symmetric 3 by 3 tensor has six distinct values.
    itk::ImageRegionConstIterator<DiffusionTensorImage> j(&b, a.GetLargestPossibleRegion());
    double largest = 0.0;
    for (; !i.IsAtEnd(); ++i, ++j)
        for (unsigned k = 0; k < 6; ++k)
            largest = std::max(largest, std::abs(i.Get()[k] - j.Get()[k]));
    return largest;
}

fs::file_time_type ModifiedAt(const std::string& path) {
    return fs::last_write_time(path);
}

// With the error code overload, a folder that cannot be opened yields an empty list instead of an
// exception. The names are sorted because directory order is unspecified.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a complete import in its constructor, so a test starts with a filled cache. The members are
// used in declaration order: the folder and the series must exist before the paths and the result
// are formed. The cache files live only as long as this object, because its temporary folder holds
// them.
struct PhantomImport {
    TempFolder program;
    std::shared_ptr<ImportDicomSeries> series = DtiSeries("dti/phantom", dti::Phantom);
    DiffusionCachePaths paths;
    DiffusionImportResult result;

    PhantomImport() {
        paths = DiffusionCacheFiles(program.Path(), series->GetTag(DCM_SeriesInstanceUID));
        result = ImportDTISeries(series, program.Path());
    }
};

TEST(DTIImport, PhantomGroupsIntoSixDirectionsOfTwelveImages) {
    auto series = DtiSeries("dti/phantom", dti::Phantom);
    ImageList b0;
    GradientGroups groups;
    ASSERT_TRUE(GroupDiffusionImages(series, b0, groups, nullptr));
    EXPECT_EQ(b0.size(), 12u);
    ASSERT_EQ(groups.size(), 6u);
    // The phantom has 12 slices, so every direction needs 12 images, one per slice. With the B0
    // that makes 12 + 6 * 12 = 84 images.
    for (const auto& [parameters, images] : groups) {
        EXPECT_EQ(images.size(), 12u);
        EXPECT_EQ(parameters.bValue, 1000.0);
    }
    // Lexicographic (x, y, z, b): (0, 0, 1) first, (1, 0, 0) last.
    EXPECT_EQ(groups.begin()->first.gradientZ, 1.0);
    EXPECT_EQ(groups.rbegin()->first.gradientX, 1.0);
    EXPECT_TRUE(ValidateGradientGroups(groups));
}

TEST(DTIImport, PhantomTensorsMatchTheKnownOnesAndFillTheCache) {
    PhantomImport run;
    ASSERT_TRUE(run.result.first);
    ASSERT_TRUE(run.result.second);
    EXPECT_LT(LargestInteriorError(*run.result.first), 2e-5);
    EXPECT_TRUE(testing_support::PathExists(run.paths.tensors));
    EXPECT_TRUE(testing_support::PathExists(run.paths.b0));
    const std::string uid = run.series->GetTag(DCM_SeriesInstanceUID);
    EXPECT_EQ(run.paths.tensors, run.program.Path() + "/Images/DTI/Tensors." + uid + ".nrrd");
    EXPECT_EQ(run.paths.b0, run.program.Path() + "/Images/DTI/B0." + uid + ".nrrd");
    // Only the two files: no temporary one stays.
    EXPECT_EQ(FilesIn(run.program / "Images/DTI").size(), 2u);
    std::string key;
    // The key is read back from the file itself, since a later import compares this stored value
    // with the key of the series it is given.
    ASSERT_TRUE(LoadNrrdImage(run.paths.b0, &key));
    EXPECT_EQ(key, DiffusionSeriesKey(*run.series));
}

TEST(DTIImport, ThirtyDirectionsMatchTheKnownTensorsWithOneOrManyWorkUnits) {
    // Two folders, because with a shared one the second import would find the first one's cache
    // files and compare nothing.
    TempFolder one;
    TempFolder many;
    auto series = DtiSeries("dti/phantom-30", dti::Phantom30);
    const int32_t saved = ProcessorCount;
    ProcessorCount = 1;
    // The number of work units follows ProcessorCount: 1 gives 1 unit and 4 gives 7. Both are
    // asserted so that the test really sets an undivided run against a divided one.
    ASSERT_EQ(diffusion::WorkUnits(), 1u);
    const DiffusionImportResult single = ImportDTISeries(series, one.Path());
    ProcessorCount = 4;
    ASSERT_EQ(diffusion::WorkUnits(), 7u);
    const DiffusionImportResult split = ImportDTISeries(series, many.Path());
    // Restored before the assertions that follow, because a failing ASSERT leaves the test and the
    // global would keep its changed value for later tests.
    ProcessorCount = saved;
    ASSERT_TRUE(single.first);
    ASSERT_TRUE(split.first);
    EXPECT_LT(LargestInteriorError(*single.first), 2e-5);
    // Exactly zero, not a tolerance: how the voxels are divided among the work units must not
    // change a single bit of a tensor.
    EXPECT_EQ(LargestDifference(*single.first, *split.first), 0.0);
}

TEST(DTIImport, SecondImportReadsTheCacheAndMoreImagesChangeTheKey) {
    PhantomImport run;
    ASSERT_TRUE(run.result.first);
    // Times and bytes are taken before the second import. If they are unchanged afterwards, the
    // files were read and not written again, which equal tensors alone would not show.
    const auto tensorTime = ModifiedAt(run.paths.tensors);
    const auto b0Time = ModifiedAt(run.paths.b0);
    const std::string tensorBytes = testing_support::ReadFileBytes(run.paths.tensors);

    testing_support::TestLog log;
    const DiffusionImportResult again = ImportDTISeries(run.series, run.program.Path());
    ASSERT_TRUE(again.first);
    EXPECT_EQ(LargestDifference(*run.result.first, *again.first), 0.0);
    EXPECT_EQ(ModifiedAt(run.paths.tensors), tensorTime);
    EXPECT_EQ(ModifiedAt(run.paths.b0), b0Time);
    EXPECT_EQ(testing_support::ReadFileBytes(run.paths.tensors), tensorBytes);

    // The same series (same UIDs) filed again with a seventh direction.
    auto seven = DtiSeries(dti::PhantomSeven, dti::Phantom);
    // Equal UIDs mean equal file names, so the seven-direction import finds the old six-direction
    // files in its place. Only the differing key tells it that they are out of date.
    ASSERT_EQ(seven->GetTag(DCM_SeriesInstanceUID), run.series->GetTag(DCM_SeriesInstanceUID));
    ASSERT_NE(DiffusionSeriesKey(*seven), DiffusionSeriesKey(*run.series));
    ImageList b0;
    GradientGroups groups;
    ASSERT_TRUE(GroupDiffusionImages(seven, b0, groups, nullptr));
    EXPECT_EQ(groups.size(), 7u);
    const DiffusionImportResult recomputed = ImportDTISeries(seven, run.program.Path());
    ASSERT_TRUE(recomputed.first);
    EXPECT_LT(LargestInteriorError(*recomputed.first), 2e-5);
    std::string key;
    ASSERT_TRUE(LoadNrrdTensors(run.paths.tensors, &key));
    EXPECT_EQ(key, DiffusionSeriesKey(*seven));
    // The recomputed tensors must differ at least slightly from the six-direction ones; a
    // difference of zero would mean that the old cache had been returned.
    EXPECT_GT(LargestDifference(*run.result.first, *recomputed.first), 0.0);
}

// One refused series: the fixture folder, the description that selects the series and also labels
// failures, a text expected in both the returned reason and the log, and whether a B0 file may
// remain.
struct RefusalCase {
    const char* folder;
    const char* description;
    const char* logged;
    bool b0FileWritten;
};

TEST(DTIImport, RefusesSeriesTheTensorsCannotComeFrom) {
    const RefusalCase cases[] = {
        {"dti/five-directions", dti::FiveDirections, "5 gradient directions", false},
        {"dti/short-group", dti::ShortGroup, "has 12 images, others 11", false},
        {"dti/two-shells", dti::TwoShells, "mixes b-values", false},
        {"dti/repeated-b0", dti::RepeatedB0, "B0 images cannot be assembled", false},
        {"dti/no-b0", dti::NoB0, "no B0 image", false},
    };
    for (const RefusalCase& c : cases) {
        // A new folder for each case, so that a file left by one series cannot affect the checks
        // on the next.
        TempFolder program;
        auto series = DtiSeries(c.folder, c.description);
        ASSERT_TRUE(series) << c.description;
        const DiffusionCachePaths paths = DiffusionCacheFiles(program.Path(), series->GetTag(DCM_SeriesInstanceUID));
        testing_support::TestLog log;
        std::string reason;
        const DiffusionImportResult result = ImportDTISeries(series, program.Path(), &reason);
        EXPECT_FALSE(result.first) << c.description;
        EXPECT_FALSE(result.second) << c.description;
        EXPECT_NE(reason.find(c.logged), std::string::npos) << c.description << ": " << reason;
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.description << ": " << log.Text();
        EXPECT_FALSE(testing_support::PathExists(paths.tensors)) << c.description;
        // In all the cases listed the import stops before the B0 is written, so neither cache file
        // may exist.
        EXPECT_EQ(testing_support::PathExists(paths.b0), c.b0FileWritten) << c.description;
    }
}

TEST(DTIImport, ReadOnlyCacheFolderEndsTheImportWithoutATemporaryFile) {
    TempFolder program;
    fs::create_directories(program / "Images/DTI");
    // Mode 0555 lets the folder be entered and listed but not written to, so the import can look
    // for cache files there but cannot create any.
    ASSERT_EQ(chmod((program / "Images/DTI").c_str(), 0555), 0);
    auto series = DtiSeries("dti/phantom", dti::Phantom);
    DiffusionImportResult result;
    {
        // A process that may override permissions, such as root, could write despite the mode, so
        // the import runs under this guard. The block ends it before the mode is restored.
        scans_test::ScopedWithoutPermissionOverride asUser;
        result = ImportDTISeries(series, program.Path());
    }
    // Write permission comes back before the checks, so that the temporary folder can be removed
    // whatever their outcome.
    chmod((program / "Images/DTI").c_str(), 0755);
    // Both results are empty although the series itself is good: a cache that cannot be written
    // fails the whole import.
    EXPECT_FALSE(result.first);
    EXPECT_FALSE(result.second);
    EXPECT_TRUE(FilesIn(program / "Images/DTI").empty());
}

TEST(DTIImport, TraceImagesAreLeftOutAndLogged) {
    TempFolder program;
    auto series = DtiSeries("dti/trace-volume", dti::TraceVolume);
    testing_support::TestLog log;
    const DiffusionImportResult result = ImportDTISeries(series, program.Path());
    ASSERT_TRUE(result.first);
    // The same tolerance as for the plain phantom, which shows that the 12 trace images did not
    // enter the tensor fit as a direction of their own.
    EXPECT_LT(LargestInteriorError(*result.first), 2e-5);
    EXPECT_NE(log.Text().find("12 images weighted without a gradient direction"), std::string::npos) << log.Text();
}

// Each value damages one of the two files. The first three spoil the contents, while B0WithoutKey
// leaves a readable image that lacks only its key.
enum class Damage { CutTensorsInHalf, EmptyB0, GarbageTensors, B0WithoutKey };

TEST(DTIImport, DamagedCacheFilesAreComputedAgainAndRewritten) {
    PhantomImport run;
    ASSERT_TRUE(run.result.first);
    const std::string goodTensors = testing_support::ReadFileBytes(run.paths.tensors);
    const std::string goodB0 = testing_support::ReadFileBytes(run.paths.b0);
    const std::string key = DiffusionSeriesKey(*run.series);
    for (Damage damage : {Damage::CutTensorsInHalf, Damage::EmptyB0, Damage::GarbageTensors, Damage::B0WithoutKey}) {
        // Both good files are put back at the start of every round, so that each round tests one
        // kind of damage alone.
        testing_support::WriteFileBytes(run.paths.tensors, goodTensors);
        testing_support::WriteFileBytes(run.paths.b0, goodB0);
        switch (damage) {
        case Damage::CutTensorsInHalf:
            testing_support::WriteFileBytes(run.paths.tensors, goodTensors.substr(0, goodTensors.size() / 2));
            break;
        case Damage::EmptyB0:
            testing_support::WriteFileBytes(run.paths.b0, "");
            break;
        case Damage::GarbageTensors:
            testing_support::WriteFileBytes(run.paths.tensors, testing_support::RandomBytes(4096, 57));
            break;
        case Damage::B0WithoutKey:
            // Saving without a key argument writes a valid image, so the import has nothing but
            // the missing key to reject it for.
            ASSERT_TRUE(SaveNrrdImage(run.result.second, run.paths.b0));
            break;
        }
        const DiffusionImportResult again = ImportDTISeries(run.series, run.program.Path());
        ASSERT_TRUE(again.first) << static_cast<int>(damage);
        // The new result has to equal the first one exactly, so no damaged value may reach the
        // tensors. Both files must then load with the right key, including the one that was not
        // damaged.
        EXPECT_EQ(LargestDifference(*run.result.first, *again.first), 0.0) << static_cast<int>(damage);
        std::string tensorKey;
        std::string b0Key;
        EXPECT_TRUE(LoadNrrdTensors(run.paths.tensors, &tensorKey));
        EXPECT_TRUE(LoadNrrdImage(run.paths.b0, &b0Key));
        EXPECT_EQ(tensorKey, key) << static_cast<int>(damage);
        EXPECT_EQ(b0Key, key) << static_cast<int>(damage);
    }
}

TEST(DTIImport, HostileUidWritesInsideTheCacheFolderUnderItsHash) {
    TempFolder program;
    auto series = DtiSeries("dti/phantom", dti::Phantom);
    // The tag is changed after loading, so grouping and tensors are those of the ordinary phantom
    // and only the file names are affected.
    series->SetTag(DCM_SeriesInstanceUID, "../../x");
    const DiffusionCachePaths paths = DiffusionCacheFiles(program.Path(), "../../x");
    // A UID with path separators would lead out of Images/DTI if it were put into the name as it
    // is. Its SHA-1 in hexadecimal takes its place and contains only digits and letters.
    EXPECT_EQ(paths.tensors, program.Path() + "/Images/DTI/Tensors." + GetSha1Hex("../../x") + ".nrrd");
    ASSERT_TRUE(ImportDTISeries(series, program.Path()).first);
    EXPECT_TRUE(testing_support::PathExists(paths.tensors));
    EXPECT_TRUE(testing_support::PathExists(paths.b0));
    // Counts the files in the whole program folder, so a third file written anywhere below it
    // would also be noticed.
    EXPECT_EQ(testing_support::FilesBelow(program.Path()).size(), 2u);
}

} // namespace
