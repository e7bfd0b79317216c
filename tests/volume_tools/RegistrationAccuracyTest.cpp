// The three pipelines against the phantom moved by known maps: how close the written matrices
// come to the maps, and whether the texture matrix places the moving volume's voxels on the
// fixed volume's features (layout, transpose and frames together).
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "RegistrationRuns.h"
#include "volume_tools/RegistrationInternals.h"

namespace {

using namespace registration_runs;
using namespace phantom_volumes;

// The angle (degrees) of the turn between the found 3x3 part and the known one.
double RotationErrorDegrees(const Matrix4d& found, const AffineMap& known) {
    double trace = 0.0;
    // trace(K^T F)
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            trace += known.linear[static_cast<size_t>(3 * r + c)] * found[static_cast<size_t>(4 * r + c)];
    return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

TEST(RegistrationAccuracy, TranslationFindsTheShiftWithinHalfAMillimetre) {
    const StageRun& run = TranslationRun();
    ASSERT_TRUE(run.result.success) << run.result.failure;
    ASSERT_EQ(run.result.parameters.size(), 3u);
    const phantoms::Point3 shift{4.0, -3.0, 2.0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(run.result.parameters[i], shift[i], 0.5) << "axis " << i;
        // Equal images: the written translation is the found one.
        EXPECT_EQ(run.result.matrix[4 * i + 3], run.result.parameters[i]);
    }
    EXPECT_EQ(TextureMatrixOf(run.pair.moving), run.result.matrix);
    std::printf("translation: found (%.3f, %.3f, %.3f) mm for (4, -3, 2)\n", run.result.parameters[0],
                run.result.parameters[1], run.result.parameters[2]);
}

TEST(RegistrationAccuracy, RigidFindsTheTurnAboutTheCentreAndTheShift) {
    const StageRun& run = RigidRun();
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
}

double MeanAbsoluteDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(static_cast<double>(a[i]) - b[i]);
    return a.empty() ? 0.0 : sum / static_cast<double>(a.size());
}

TEST(RegistrationAccuracy, TheRigidStagesResampledVolumeLiesOnTheFixedPhantom) {
    const StageRun& run = RigidRun();
    const auto volumes = run.pair.set->GetVolumes();
    ASSERT_EQ(volumes.size(), 4u);
    ASSERT_EQ(volumes[2]->name, "Resampled Moving Image");
    // Turned about the centre the initialiser chose: without it the volume lies (I - R) c away.
    const double before = MeanAbsoluteDifference(run.pair.fixed->voxels, run.pair.moving->voxels);
    const double after = MeanAbsoluteDifference(run.pair.fixed->voxels, volumes[2]->voxels);
    std::printf("rigid: mean voxel difference %.4f before, %.4f after resampling\n", before, after);
    EXPECT_LT(after, 0.5 * before);
}

TEST(RegistrationAccuracy, InstalledStagesThroughTheAffineDriverAlignTheRigidPair) {
    const StageRun& run = DriverRun();
    EXPECT_TRUE(run.driverDone);
    EXPECT_EQ(run.log.find("Registration Failed"), std::string::npos);
    EXPECT_EQ(run.log.find("Volume has no voxels"), std::string::npos);
    ASSERT_EQ(run.stageMatrices.size(), 3u);
    const double corners = CornerError(run.result.matrix, run.known);
    std::printf("affine driver on the rigid pair: %.3f mm at the body's box corners\n", corners);
    EXPECT_LE(corners, 1.0);
}

TEST(RegistrationAccuracy, TheAffineStageIsNoWorseThanTheRigidOneOnAScaledPair) {
    const StageRun& run = ScaledDriverRun();
    EXPECT_TRUE(run.driverDone);
    ASSERT_EQ(run.stageMatrices.size(), 3u);
    const double rigid = CornerError(TextureMatrixToRowMajor(run.stageMatrices[1]), run.known);
    const double affine = CornerError(TextureMatrixToRowMajor(run.stageMatrices[2]), run.known);
    std::printf("4 %% scale along x: %.3f mm after the rigid stage, %.3f mm after the affine stage\n", rigid, affine);
    EXPECT_LE(affine, rigid);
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

TEST(RegistrationAccuracy, TheTextureMatrixPicksTheMovingVoxelOfEachFixedFeature) {
    const struct {
        const char* name;
        const StageRun& run;
    } cases[] = {{"translation", TranslationRun()}, {"rigid", RigidRun()}, {"affine driver", DriverRun()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double worst = WorstFeatureOffsetInVoxels(c.run);
        std::printf("%s: worst feature %.3f voxels away\n", c.name, worst);
        EXPECT_LE(worst, 0.5);
    }
}

TEST(RegistrationAccuracy, ObserversWriteTheTextureMatrixThatTheRunMovesTowardsTheMap) {
    const StageRun& translation = TranslationRun();
    ASSERT_FALSE(translation.iterationMatrices.empty());
    // The last observer matrix and the end step's agree within the last step (0.0001 mm).
    const Matrix4d last = TextureMatrixToRowMajor(translation.iterationMatrices.back());
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(last[i], translation.result.matrix[i], 1e-4) << "element " << i;

    const StageRun& rigid = RigidRun();
    ASSERT_GE(rigid.iterationMatrices.size(), 2u);
    const double first = CornerError(TextureMatrixToRowMajor(rigid.iterationMatrices.front()), rigid.known);
    const double final = CornerError(TextureMatrixToRowMajor(rigid.iterationMatrices.back()), rigid.known);
    std::printf("rigid observer: %.3f mm after the first iteration, %.3f mm after the last\n", first, final);
    EXPECT_LT(final, first);
    EXPECT_EQ(rigid.iterationMatrices.back(), rigid.textureMatrix);
}

} // namespace
