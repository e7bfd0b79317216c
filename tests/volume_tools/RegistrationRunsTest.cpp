// The three pipelines against the phantom (64 x 64 x 48 voxels of 2 mm) moved by known maps: how
// close the written matrices come to the maps, whether the texture matrix places the moving
// volume's voxels on the fixed volume's features (layout, transpose and frames together), what
// the observers write and log, and the volumes each run adds. Each test makes one registration
// run and checks everything about it, so no run is repeated when the tests run one per process.
#include <gtest/gtest.h>

#include <itkImageRegistrationMethod.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkMersenneTwisterRandomVariateGenerator.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <regex>
#include <sstream>
#include <thread>

#include "RegistrationRuns.h"
#include "gui/DisplayState.h"
#include "render/RegistrationStages.h"
#include "volume_tools/RegistrationInternals.h"

namespace {

using namespace registration;
using namespace registration_runs;
using namespace phantom_volumes;

// The angle (degrees) of the turn between the found 3x3 part and the known one: trace(K^T F).
double RotationErrorDegrees(const Matrix4d& found, const AffineMap& known) {
    double trace = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            trace += known.linear[static_cast<size_t>(3 * r + c)] * found[static_cast<size_t>(4 * r + c)];
    return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

// For each feature of the fixed phantom, the moving voxel the texture-coordinate matrix picks
// against the voxel that holds that feature in the moving volume.
double WorstFeatureOffsetInVoxels(const StageRun& run) {
    const auto& moving = run.pair.moving;
    const glm::dmat4 toTexture = moving->GetTextureCoordinateMatrix();
    const glm::dvec3 dimensions(moving->width, moving->height, moving->depth);
    double worst = 0.0;
    for (const phantoms::Point3& feature : phantoms::FeaturePoints()) {
        const glm::dvec4 texture = toTexture * glm::dvec4(feature[0], feature[1], feature[2], 1.0);
        const glm::dvec3 picked = glm::dvec3(texture) * dimensions - 0.5;
        const phantoms::Point3 there = run.known.Apply(feature);
        const glm::dvec3 holding =
            (glm::dvec3(there[0], there[1], there[2]) + moving->size / 2.0) / moving->spacing - 0.5;
        worst = std::max(worst, glm::length(picked - holding));
    }
    return worst;
}

double MeanAbsoluteDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(static_cast<double>(a[i]) - b[i]);
    return a.empty() ? 0.0 : sum / static_cast<double>(a.size());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

size_t CountMatching(const std::string& text, const std::regex& pattern) {
    size_t count = 0;
    for (const std::string& line : Lines(text))
        count += std::regex_search(line, pattern) ? 1 : 0;
    return count;
}

// What the log makes of a message: its line breaks become blanks.
std::string Logged(const std::string& message) {
    std::string text = message;
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

const std::regex MatrixIterationLine(R"(\s\d+\t-?\d+\.\d{5}\t \[-?\d+\.\d{5}\t)");
const std::regex RigidIterationLine(R"(\s\d+\t-?\d+\.\d{5}$)");

// A plain ITK translation registration with the stage's settings (seed, work units, steps).
Parameters PlainTranslation(const FloatVolumePointer& fixed, const FloatVolumePointer& moving) {
    using Method = itk::ImageRegistrationMethod<FloatVolume, FloatVolume>;
    auto metric = Metric::New();
    metric->SetNumberOfHistogramBins(128);
    metric->SetNumberOfSpatialSamples(100000);
    metric->SetFixedImageSamplesIntensityThreshold(0.04f);
    metric->SetComputeGradient(true);
    itk::Statistics::MersenneTwisterRandomVariateGenerator::GetInstance()->SetSeed(76926294);
    metric->ReinitializeSeed(76926294);
    const int processors = ProcessorCount > 0 ? ProcessorCount : static_cast<int>(std::thread::hardware_concurrency());
    metric->SetNumberOfWorkUnits(static_cast<itk::ThreadIdType>(std::max(1, 2 * processors - 1)));
    auto optimizer = StepOptimizer::New();
    optimizer->SetMaximumStepLength(5.0);
    optimizer->SetMinimumStepLength(0.0001);
    optimizer->SetNumberOfIterations(2048);
    auto method = Method::New();
    method->SetMetric(metric);
    method->SetOptimizer(optimizer);
    method->SetTransform(TranslationTransform::New());
    method->SetInterpolator(itk::LinearInterpolateImageFunction<FloatVolume, double>::New());
    method->SetFixedImage(fixed);
    method->SetMovingImage(moving);
    method->SetFixedImageRegion(fixed->GetLargestPossibleRegion());
    Parameters start(3);
    start.Fill(0.0);
    method->SetInitialTransformParameters(start);
    method->Update();
    return method->GetLastTransformParameters();
}

TEST(RegistrationRuns, TranslationFindsTheShiftWritesItAsTheTextureMatrixAndRepeats) {
    const StageRun run = TranslationRun();
    ASSERT_TRUE(run.result.success) << run.result.failure;
    ASSERT_EQ(run.result.parameters.size(), 3u);
    std::printf("translation: found (%.3f, %.3f, %.3f) mm for (4, -3, 2)\n", run.result.parameters[0],
                run.result.parameters[1], run.result.parameters[2]);
    const phantoms::Point3 shift{4.0, -3.0, 2.0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(run.result.parameters[i], shift[i], 0.5) << "axis " << i;
        // Equal images: the written translation is the found one.
        EXPECT_EQ(run.result.matrix[4 * i + 3], run.result.parameters[i]);
    }
    EXPECT_EQ(TextureMatrixOf(run.pair.moving), run.result.matrix);
    EXPECT_LE(WorstFeatureOffsetInVoxels(run), 0.5);

    // The last observer matrix and the end step's agree within the last step (0.0001 mm).
    ASSERT_FALSE(run.iterationMatrices.empty());
    const Matrix4d last = TextureMatrixToRowMajor(run.iterationMatrices.back());
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(last[i], run.result.matrix[i], 1e-4) << "element " << i;

    // Iteration lines with the matrix, then the final printout and the matrix as written.
    EXPECT_GT(CountMatching(run.log, MatrixIterationLine), 0u);
    EXPECT_EQ(CountMatching(run.log, RigidIterationLine), 0u);
    const size_t printout = run.log.find("TranslationTransform (");
    ASSERT_NE(printout, std::string::npos);
    EXPECT_NE(run.log.find(Logged("\n" + MatrixToString(run.result.matrix)), printout), std::string::npos);

    // A plain ITK run with the same settings, and the stage again from the same start.
    const Parameters plain = PlainTranslation(VolumeToImage(run.pair.fixed), VolumeToImage(run.pair.moving));
    ASSERT_EQ(plain.size(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(plain[i], run.result.parameters[i], 1e-9);
    auto again = MakePair(AccuracyGrid(), TranslationMap());
    const RegistrationResult second =
        RegisterTranslation(VolumeToImage(again.fixed), VolumeToImage(again.moving), again.moving);
    EXPECT_EQ(second.parameters, run.result.parameters);
}

TEST(RegistrationRuns, RigidFindsTheTurnAboutTheCentreAndItsObserversMoveTheVolumeThere) {
    const StageRun run = RigidRun();
    ASSERT_TRUE(run.result.success);
    EXPECT_TRUE(run.result.failure.empty()) << run.result.failure;
    // What the observers left in the volume is the found map (with its centre).
    const Matrix4d written = TextureMatrixOf(run.pair.moving);
    const double rotation = RotationErrorDegrees(written, run.known);
    const double corners = CornerError(written, run.known);
    std::printf("rigid: rotation error %.3f degrees, %.3f mm at the body's box corners after %zu iterations\n",
                rotation, corners, run.iterationMatrices.size());
    EXPECT_LE(rotation, 0.5);
    EXPECT_LE(corners, 0.75);
    EXPECT_LE(CornerError(run.result.matrix, run.known), 0.75);
    EXPECT_LE(WorstFeatureOffsetInVoxels(run), 0.5);

    // During the run the texture matrix moves towards the map.
    ASSERT_GE(run.iterationMatrices.size(), 2u);
    const double first = CornerError(TextureMatrixToRowMajor(run.iterationMatrices.front()), run.known);
    const double final = CornerError(TextureMatrixToRowMajor(run.iterationMatrices.back()), run.known);
    std::printf("rigid observer: %.3f mm after the first iteration, %.3f mm after the last\n", first, final);
    EXPECT_LT(final, first);
    EXPECT_EQ(run.iterationMatrices.back(), run.textureMatrix);

    // Turned about the centre the initialiser chose: without it the volume lies (I - R) c away.
    const auto volumes = run.pair.set->GetVolumes();
    ASSERT_EQ(volumes.size(), 4u);
    ASSERT_EQ(volumes[2]->name, "Resampled Moving Image");
    EXPECT_EQ(volumes[3]->name, "Image Differences");
    const double before = MeanAbsoluteDifference(run.pair.fixed->voxels, run.pair.moving->voxels);
    const double after = MeanAbsoluteDifference(run.pair.fixed->voxels, volumes[2]->voxels);
    std::printf("rigid: mean voxel difference %.4f before, %.4f after resampling\n", before, after);
    EXPECT_LT(after, 0.5 * before);

    // Iteration lines without a matrix, and no final printout.
    EXPECT_GT(CountMatching(run.log, RigidIterationLine), 0u);
    EXPECT_EQ(CountMatching(run.log, MatrixIterationLine), 0u);
    EXPECT_EQ(run.log.find("VersorRigid3DTransform ("), std::string::npos);
    EXPECT_EQ(run.log.find('['), std::string::npos);
}

TEST(RegistrationRuns, TheInstalledStagesThroughTheAffineDriverAlignTheRigidPair) {
    const StageRun run = DriverRun();
    EXPECT_TRUE(run.driverDone);
    EXPECT_EQ(run.log.find("Registration Failed"), std::string::npos);
    EXPECT_EQ(run.log.find("Volume has no voxels"), std::string::npos);
    ASSERT_EQ(run.stageMatrices.size(), 3u);
    const double corners = CornerError(run.result.matrix, run.known);
    std::printf("affine driver on the rigid pair: %.3f mm at the body's box corners\n", corners);
    EXPECT_LE(corners, 1.0);
    EXPECT_LE(WorstFeatureOffsetInVoxels(run), 0.5);

    const std::vector<std::string> expected{"",
                                            "",
                                            "Resampled Moving Image Affine",
                                            "Image Differences",
                                            "Resampled Moving Image",
                                            "Image Differences",
                                            "Resampled Moving Image Affine",
                                            "Image Differences"};
    EXPECT_EQ(VolumeNames(*run.pair.set), expected);

    // The three levels in order, each before iterations of its own, then the final printout.
    const size_t affineStart = run.log.find("MultiResolution Level : 0");
    ASSERT_NE(affineStart, std::string::npos);
    EXPECT_NE(run.log.find(std::string(37, '-') + " MultiResolution Level : 0 "), std::string::npos);
    size_t previous = affineStart;
    for (const char* level : {"MultiResolution Level : 1", "MultiResolution Level : 2"}) {
        const size_t at = run.log.find(level, previous);
        ASSERT_NE(at, std::string::npos) << level;
        EXPECT_GT(CountMatching(run.log.substr(previous, at - previous), MatrixIterationLine), 0u) << level;
        previous = at;
    }
    EXPECT_GT(CountMatching(run.log.substr(previous), MatrixIterationLine), 0u);
    EXPECT_NE(run.log.find("AffineTransform (", previous), std::string::npos);
    EXPECT_NE(run.log.find(Logged("\n" + MatrixToString(run.result.matrix)), previous), std::string::npos);
}

TEST(RegistrationRuns, TheAffineStageIsNoWorseThanTheRigidOneOnAScaledPair) {
    const StageRun run = ScaledDriverRun();
    EXPECT_TRUE(run.driverDone);
    ASSERT_EQ(run.stageMatrices.size(), 3u);
    const double rigid = CornerError(TextureMatrixToRowMajor(run.stageMatrices[1]), run.known);
    const double affine = CornerError(TextureMatrixToRowMajor(run.stageMatrices[2]), run.known);
    std::printf("4 %% scale along x: %.3f mm after the rigid stage, %.3f mm after the affine stage\n", rigid, affine);
    EXPECT_LE(affine, rigid);
}

} // namespace
