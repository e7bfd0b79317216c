// Our tensors and FA beside teem's (tend estim and tend anvol) on the same smoothed group volumes,
// and teem reading our cache files.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "DiffusionTestSupport.h"
#include "TestSupport.h"
#include "rt/TensorToRGBFloatImageFilter.h"
#include "scans/ImportDicomSeries.h"
#include "tools/dicom_fixtures/RunProgram.h"
#include "volume_tools/ImportDTISeries.h"

namespace {

using namespace diffusion_test;
using dicom_fixtures::RunProgram;
using testing_support::TempFolder;
namespace dti = dicom_fixtures::dti_set;

// The values of a NRRD file as text, in file order.
std::vector<double> NrrdValues(const std::string& path, const std::string& textPath) {
    std::string output;
    EXPECT_EQ(RunProgram({"teem-unu", "save", "-f", "nrrd", "-e", "ascii", "-i", path, "-o", textPath}, &output), 0)
        << output;
    const std::string text = testing_support::ReadFileBytes(textPath);
    // A NRRD header ends at the first blank line, so the values start two characters after this
    // position. Without a blank line the text is empty and so is the result, which the callers'
    // size checks then catch.
    const size_t dataStart = text.find("\n\n");
    std::istringstream in(dataStart == std::string::npos ? std::string() : text.substr(dataStart + 2));
    std::vector<double> values;
    double value = 0.0;
    // Reading stops at the first token that is not a number, so a damaged file gives a short list
    // and no exception.
    while (in >> value)
        values.push_back(value);
    return values;
}

// Both lists hold x fastest, then y, then z. The seven tensor values of a voxel stand together, so
// voxel i starts at 7 * i in one list and at i in the other.
struct PeerRun {
    std::vector<double> tensors; // 7 per voxel: confidence, xx, xy, xz, yy, yz, zz
    std::vector<double> fa;
};

// teem on the smoothed volumes of the series' B0 and groups (map order).
PeerRun RunTeem(const std::shared_ptr<ImportDicomSeries>& series, const TempFolder& work) {
    ImageList b0;
    GradientGroups groups;
    EXPECT_TRUE(GroupDiffusionImages(series, b0, groups, nullptr));
    // Joining on axis 0 with "-incr" adds a new fastest axis. For six directions the B0 and six
    // volumes of 32 x 32 x 12 become 7 x 32 x 32 x 12.
    std::vector<std::string> join = {"teem-unu", "join", "-a", "0", "-incr", "-o", work / "dwi.nrrd", "-i"};
    EXPECT_TRUE(SaveNrrdImage(LoadSmoothedVolume(b0), work / "b0.nrrd"));
    // The B0 goes in first, so that it matches DWMRI_gradient_0000, the zero gradient. The groups
    // follow in the order of their header entries.
    join.push_back(work / "b0.nrrd");
    // The gradients go into the DWI header as key/value pairs ("-B kvp"): tend estim lower-cases
    // the text of its -B option in place, so a B-matrix file's path would change.
    std::ostringstream pairs;
    // 17 significant digits let a double survive the way through text unchanged, so that rounded
    // gradients do not add to the difference being measured.
    pairs.precision(17);
    pairs << "modality:=DWMRI\nDWMRI_b-value:=1000\nDWMRI_gradient_0000:=0 0 0\n";
    int32_t n = 0;
    for (const auto& [parameters, images] : groups) {
        // The increment happens here, so file g0 belongs to DWMRI_gradient_0001. Number 0000 is
        // already taken by the B0.
        const std::string path = work / ("g" + std::to_string(n++) + ".nrrd");
        EXPECT_TRUE(SaveNrrdImage(LoadSmoothedVolume(images), path));
        join.push_back(path);
        // Gradients are written as unit vectors because the b-value is given separately; an
        // unnormalised one would change the effective weighting.
        const double length =
            std::sqrt(parameters.gradientX * parameters.gradientX + parameters.gradientY * parameters.gradientY +
                      parameters.gradientZ * parameters.gradientZ);
        char name[32];
        std::snprintf(name, sizeof(name), "DWMRI_gradient_%04d:=", n);
        pairs << name << parameters.gradientX / length << " " << parameters.gradientY / length << " "
              << parameters.gradientZ / length << "\n";
    }
    std::string output;
    EXPECT_EQ(RunProgram(join, &output), 0) << output;
    // Marks axis 0 as a list of measurements, not a spatial axis, so that tend finds the weighted
    // values of each voxel along it.
    EXPECT_EQ(
        RunProgram({"teem-unu", "axinfo", "-i", work / "dwi.nrrd", "-a", "0", "-k", "list", "-o", work / "dwi.nrrd"},
                   &output),
        0)
        << output;
    std::string dwi = testing_support::ReadFileBytes(work / "dwi.nrrd");
    const size_t headerEnd = dwi.find("\n\n");
    EXPECT_NE(headerEnd, std::string::npos);
    // Inserted after the newline that ends the last header line and before the blank line. Every
    // pair ends in its own newline, so the blank line still closes the header and the binary data
    // stays intact behind it.
    dwi.insert(headerEnd + 1, pairs.str());
    testing_support::WriteFileBytes(work / "dwi.nrrd", dwi);
    // The first volume is taken as the known B0 and not estimated along with the tensor, so both
    // programs solve for the same six unknowns.
    EXPECT_EQ(RunProgram({"teem-tend", "estim", "-i", work / "dwi.nrrd", "-B", "kvp", "-b", "1000", "-knownB0", "true",
                          "-t", "1", "-o", work / "ten.nrrd"},
                         &output),
              0)
        << output;
    EXPECT_EQ(
        RunProgram({"teem-tend", "anvol", "-a", "fa", "-t", "0.5", "-i", work / "ten.nrrd", "-o", work / "fa.nrrd"},
                   &output),
        0)
        << output;
    return {NrrdValues(work / "ten.nrrd", work / "ten-ascii.nrrd"),
            NrrdValues(work / "fa.nrrd", work / "fa-ascii.nrrd")};
}

void CompareWithTeem(const char* folder, const char* description) {
    TempFolder program;
    TempFolder work;
    auto series = DtiSeries(folder, description);
    const DiffusionImportResult ours = ImportDTISeries(series, program.Path());
    ASSERT_TRUE(ours.first);
    const PeerRun teem = RunTeem(series, work);
    const size_t voxels = static_cast<size_t>(dti::Dimensions[0]) * dti::Dimensions[1] * dti::Dimensions[2];
    // For 32 x 32 x 12 voxels this is 7 * 12288 = 86016 values. The check also stops the test
    // before the indexing below if teem produced too little.
    ASSERT_EQ(teem.tensors.size(), 7 * voxels);
    ASSERT_EQ(teem.fa.size(), voxels);
    double largestTensor = 0.0;
    double largestFA = 0.0;
    int32_t compared = 0;
    ForEachVoxel([&](const Index& v) {
        if (!InHead(v) || !InRegionInterior(v))
            return;
        // Position in file order, x fastest. Voxel (3, 2, 1) gives (1 * 32 + 2) * 32 + 3 = 1091.
        const size_t i = (static_cast<size_t>(v[2]) * dti::Dimensions[1] + v[1]) * dti::Dimensions[0] + v[0];
        const auto tensor = TensorAt(*ours.first, v);
        for (unsigned k = 0; k < 6; ++k)
            largestTensor = std::max(largestTensor, std::abs(tensor[k] - teem.tensors[7 * i + 1 + k]));
        largestFA =
            std::max(largestFA, std::abs(TensorToRGBFloatImageFilter::FractionalAnisotropy(tensor) - teem.fa[i]));
        ++compared;
    });
    // The largest differences start at zero, so without this check a run that compared no voxels
    // would pass.
    EXPECT_GT(compared, 100);
    EXPECT_LT(largestTensor, 1e-6) << description;
    EXPECT_LT(largestFA, 1e-5) << description;
}

TEST(DTITeemPeer, TensorsAndFAAgreeWithTendOnTheSixDirectionPhantom) {
    CompareWithTeem("dti/phantom", dti::Phantom);
}

TEST(DTITeemPeer, TensorsAndFAAgreeWithTendOnThirtyDirections) {
    CompareWithTeem("dti/phantom-30", dti::Phantom30);
}

TEST(DTITeemPeer, UnuReadsBothCacheFiles) {
    TempFolder program;
    auto series = DtiSeries("dti/phantom", dti::Phantom);
    ASSERT_TRUE(ImportDTISeries(series, program.Path()).first);
    const DiffusionCachePaths paths = DiffusionCacheFiles(program.Path(), series->GetTag(DCM_SeriesInstanceUID));
    const std::string key = DiffusionSeriesKey(*series);
    for (const std::string& path : {paths.tensors, paths.b0}) {
        std::string header;
        ASSERT_EQ(RunProgram({"teem-unu", "head", path}, &header), 0) << header;
        EXPECT_NE(header.find("encoding: gzip"), std::string::npos) << header;
        // NRRD writes a key/value pair as "key:=value". Finding it in this form shows that the
        // cache key is an ordinary header entry which other readers can see.
        EXPECT_NE(header.find(std::string(DiffusionSeriesKeyName) + ":=" + key), std::string::npos) << header;
        // The six tensor components form the fastest axis ahead of x, y and z; the B0 has one
        // value per voxel and so only three axes.
        if (path == paths.tensors)
            EXPECT_NE(header.find("sizes: 6 32 32 12"), std::string::npos) << header;
        else
            EXPECT_NE(header.find("sizes: 32 32 12"), std::string::npos) << header;
    }
}

} // namespace
