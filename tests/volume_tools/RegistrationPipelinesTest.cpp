// The pipelines on smaller phantoms: the affine stage's repeatability, the grid and values of
// the volumes the stages add, a fixed image with a direction, and the multi-resolution level
// command.
#include <gtest/gtest.h>

#include <itkLinearInterpolateImageFunction.h>

#include <algorithm>

#include "RegistrationRuns.h"
#include "TestLog.h"
#include "render/RegistrationStages.h"
#include "volume_tools/RegistrationInternals.h"

namespace {

using namespace registration;
using namespace registration_runs;
using namespace phantom_volumes;
using testing_support::TestLog;

// Generated phantoms with known maps between them are registered, and the outcome is held against
// those maps. In three of the tests a pair of volumes is turned into images and given to the
// pipelines, which write the moving volume's texture matrix and, for translation and rigid, append
// a resampled image and a difference image to the set behind the pair. The last test wires a
// multi-resolution method by hand and records the optimizer's step limits at the start of its
// levels. Standard output is captured around the affine runs because that stage prints its stop
// condition.
TEST(RegistrationPipelines, AffineRepeatsBitForBitFromOneStartAndPrintsItsStopCondition) {
    const PhantomGrid grid{{32, 32, 24}, {4.0, 4.0, 4.0}};
    auto pair = MakePair(grid, RigidMap());
    std::vector<RegistrationResult> results;
    for (int k = 0; k < 2; ++k) {
        // A run leaves its matrix in the moving volume, so the identity is put back to give both
        // runs the same start.
        pair.moving->SetTextureMatrix(glm::dmat4(1.0));
        testing::internal::CaptureStdout();
        results.push_back(
            RegisterAffineMultiResolution(VolumeToImage(pair.fixed), VolumeToImage(pair.moving), pair.moving));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("Optimizer stop condition: ", 0), 0u) << out;
    }
    ASSERT_TRUE(results[0].success) << results[0].failure;
    EXPECT_EQ(results[0].parameters.size(), 12u);
    // The parameters are compared exactly, so even a difference in the last bit between the runs
    // would fail.
    EXPECT_EQ(results[0].parameters, results[1].parameters);
    EXPECT_EQ(results[0].fixedParameters, results[1].fixedParameters);
}

TEST(RegistrationPipelines, ResultsLieOnTheFixedGridWithTheStagesDefaultsOutsideTheMovingImage) {
    // The fixed cube is 128 mm wide and the moving one 96 mm, so part of the fixed grid has no
    // moving voxel under it and must take the stage's default value.
    const PhantomGrid fixedGrid{{64, 64, 64}, {2.0, 2.0, 2.0}};
    const PhantomGrid movingGrid{{48, 48, 48}, {2.0, 2.0, 2.0}};
    struct Case {
        const char* name;
        RegistrationResult (*pipeline)(const FloatVolumePointer&, const FloatVolumePointer&,
                                       const std::shared_ptr<BasicVolumeTexture>&);
        const char* resampledName;
        float outside;
    };
    // The stages differ in the name they give the resampled volume and in the value they put
    // outside the moving image, 0.1 for translation and 0 for rigid.
    const Case cases[] = {{"translation", RegisterTranslation, "Resampled Moving Image Affine", 0.1f},
                          {"rigid", RegisterVersorRigid, "Resampled Moving Image", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pair = MakePair(fixedGrid, AffineMap(), movingGrid);
        // A bright block in the fixed body where the moving phantom has only the body (0.3).
        std::vector<size_t> block;
        // The block has 3 x 3 x 3 = 27 voxels. With x running fastest, its first index is (26 * 64
        // + 21) * 64 + 21 = 107861.
        for (int z = 26; z < 29; ++z)
            for (int y = 21; y < 24; ++y)
                for (int x = 21; x < 24; ++x)
                    block.push_back(static_cast<size_t>((z * 64 + y) * 64 + x));
        // The block is painted before the volume becomes an image, so that the pipeline sees it.
        for (size_t index : block)
            pair.fixed->voxels[index] = 1.0f;
        const RegistrationResult result =
            c.pipeline(VolumeToImage(pair.fixed), VolumeToImage(pair.moving), pair.moving);
        ASSERT_TRUE(result.success) << result.failure;
        const auto volumes = pair.set->GetVolumes();
        // The pair holds places 0 and 1, so the stage's two volumes follow as 2 and 3.
        ASSERT_EQ(volumes.size(), 4u);
        const auto& resampled = volumes[2];
        const auto& differences = volumes[3];
        EXPECT_EQ(resampled->name, c.resampledName);
        EXPECT_EQ(differences->name, "Image Differences");
        for (const auto& volume : {resampled, differences}) {
            // The results take the fixed grid of 64 voxels, not the moving one of 48, and their
            // origin of 64 is half the 128 mm edge.
            EXPECT_EQ(glm::ivec3(volume->width, volume->height, volume->depth), glm::ivec3(64));
            EXPECT_EQ(volume->spacing, glm::dvec3(2.0));
            EXPECT_EQ(glm::dvec3(volume->origin), glm::dvec3(64.0));
        }
        // The last voxel lies beyond the smaller moving image for any shift found above -47 mm.
        ASSERT_GT(result.parameters.size(), 2u);
        // The translation takes the last three parameters in both stages, so size - 3 is x: index
        // 0 of three or 3 of six. On x the last fixed voxel lies at 64 + 63 * 2 = 190 and the
        // moving image ends at 48 + 47 * 2 + 1 = 143, so a shift above 143 - 190 = -47 leaves that
        // voxel outside.
        EXPECT_GT(result.parameters[result.parameters.size() - 3], -47.0);
        EXPECT_EQ(resampled->voxels.back(), c.outside);
        // Fixed minus resampled: bright fixed over the dark moving body lies above the middle.
        const auto [low, high] = std::minmax_element(differences->voxels.begin(), differences->voxels.end());
        // Halfway between the extremes is a threshold that does not depend on how the differences
        // are scaled. With the subtraction the other way round, the block would fall below it.
        const float middle = (*low + *high) / 2.0f;
        for (size_t index : block)
            EXPECT_GT(differences->voxels[index], middle) << index;
    }
}

TEST(RegistrationPipelines, AFixedImageWithADirectionGivesResultsOnItsOwnGrid) {
    const PhantomGrid grid{{24, 24, 16}, {4.0, 4.0, 4.0}};
    auto pair = MakePair(grid, TranslationMap());
    // Voxels turned against the direction below, so the fixed image shows the phantom upright in
    // physical space and every stage has a registration to find.
    AffineMap turned;
    // Read row by row, this is the transpose of the direction below, which for a rotation is its
    // inverse. The x axis goes to (0, 1, 0) here, and the direction takes that back to (1, 0, 0).
    turned.linear = {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    auto fixed = FloatVolume::New();
    CopyImage(VolumeToImage(PhantomVolume(grid, turned)), fixed);
    FloatVolume::DirectionType direction;
    direction.Fill(0.0);
    direction(0, 1) = 1.0;
    direction(1, 0) = -1.0;
    direction(2, 2) = 1.0;
    fixed->SetDirection(direction);
    // The turned grid keeps its centre on the moving image's centre, so the two overlap.
    const Matrix4d movingFrame = CentredFrameToPhysical(VolumeToImage(pair.moving));
    // The frame is taken after the direction is set, because the direction turns the grid about
    // its first voxel and so moves its centre. The centre lies (46, 46, 30) from that voxel before
    // the turn and (46, -46, 30) after it, 92 mm away on y.
    const Matrix4d fixedFrame = CentredFrameToPhysical(fixed);
    FloatVolume::PointType origin = fixed->GetOrigin();
    for (unsigned axis = 0; axis < 3; ++axis)
        origin[axis] += movingFrame[4 * axis + 3] - fixedFrame[4 * axis + 3];
    fixed->SetOrigin(origin);
    // GLM takes the column first, so filling [j][i] from direction(j, i) stores the transpose, the
    // inverse turn, with no offset.
    glm::dmat4 expected(1.0);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            expected[j][i] = direction(static_cast<unsigned>(j), static_cast<unsigned>(i));
    std::vector<RegistrationResult> results;
    testing::internal::CaptureStdout();
    // The three stages run inside one check, so an exception is reported and the capture below is
    // still closed. The count of results is then asserted before they are indexed.
    EXPECT_NO_THROW({
        results.push_back(RegisterTranslation(fixed, VolumeToImage(pair.moving), pair.moving));
        results.push_back(RegisterVersorRigid(fixed, VolumeToImage(pair.moving), pair.moving));
        results.push_back(RegisterAffineMultiResolution(fixed, VolumeToImage(pair.moving), pair.moving));
    });
    testing::internal::GetCapturedStdout();
    for (const RegistrationResult& result : results)
        EXPECT_TRUE(result.failure.empty()) << result.failure;
    // Between the centred frames the found shift comes with the fixed frame's turn: y -> D y + t.
    ASSERT_EQ(results.size(), 3u);
    const Matrix4d& found = results[0].matrix;
    // A translation adds nothing to the linear part, so the direction must come through exactly.
    // Only the offset found by the optimizer gets a tolerance of 1.
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_EQ(found[4 * r + c], direction(r, c)) << r << ", " << c;
        EXPECT_NEAR(found[4 * r + 3], TranslationMap().offset[r], 1.0) << r;
    }
    const auto volumes = pair.set->GetVolumes();
    // Three stages add two volumes each to the pair, 2 + 3 * 2 = 8. The loop starts at 2 to leave
    // out the pair itself.
    ASSERT_EQ(volumes.size(), 8u);
    for (size_t i = 2; i < volumes.size(); ++i) {
        SCOPED_TRACE(volumes[i]->name);
        EXPECT_EQ(volumes[i]->GetTextureMatrix(), expected);
    }
}

TEST(RegistrationPipelines, TheLevelCommandLogsEachLevelAndSetsItsStepLimits) {
    const PhantomGrid grid{{24, 24, 16}, {4.0, 4.0, 4.0}};
    auto pair = MakePair(grid, TranslationMap());
    auto optimizer = StepOptimizer::New();
    optimizer->SetNumberOfIterations(50);
    struct Limits {
        double maximum, minimum, stepAtEnd;
    };
    std::vector<Limits> levels;
    const auto onStart = itk::CStyleCommand::New();
    // The callback is a plain function pointer and cannot capture, so the list travels as client
    // data. It is passed as a raw pointer and has to live until the update is over.
    onStart->SetCallback([](itk::Object* caller, const itk::EventObject&, void* data) {
        const auto* o = static_cast<StepOptimizer*>(caller);
        static_cast<std::vector<Limits>*>(data)->push_back({o->GetMaximumStepLength(), o->GetMinimumStepLength(), 0});
    });
    onStart->SetClientData(&levels);
    const auto onEnd = itk::CStyleCommand::New();
    onEnd->SetCallback([](itk::Object* caller, const itk::EventObject&, void* data) {
        // A level's start event comes before its end event, so the last entry is the one for the
        // level now ending.
        static_cast<std::vector<Limits>*>(data)->back().stepAtEnd =
            static_cast<StepOptimizer*>(caller)->GetCurrentStepLength();
    });
    onEnd->SetClientData(&levels);
    optimizer->AddObserver(itk::StartEvent(), onStart);
    optimizer->AddObserver(itk::EndEvent(), onEnd);
    auto method = MultiResolutionMethod::New();
    method->SetMetric(CreateRegistrationMetric());
    method->SetOptimizer(optimizer);
    method->SetTransform(TranslationTransform::New());
    method->SetInterpolator(itk::LinearInterpolateImageFunction<FloatVolume, double>::New());
    const FloatVolumePointer fixed = VolumeToImage(pair.fixed);
    method->SetFixedImage(fixed);
    method->SetMovingImage(VolumeToImage(pair.moving));
    method->SetFixedImageRegion(fixed->GetLargestPossibleRegion());
    Parameters zero(3);
    zero.Fill(0.0);
    method->SetInitialTransformParameters(zero);
    // The method raises its iteration event before the optimizer starts a level, so the limits
    // recorded at the start are those the command has just set.
    method->AddObserver(itk::IterationEvent(), MultiResolutionCommand::New());
    method->SetNumberOfLevels(3);
    TestLog log;
    method->Update();
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].maximum, 16.0);
    EXPECT_EQ(levels[0].minimum, 2.5);
    // From the second level on, the largest step is where the level before stopped, and the
    // smallest is a tenth of the one before: 2.5, 0.25, 0.025.
    EXPECT_EQ(levels[1].maximum, levels[0].stepAtEnd);
    EXPECT_DOUBLE_EQ(levels[1].minimum, 0.25);
    EXPECT_EQ(levels[2].maximum, levels[1].stepAtEnd);
    EXPECT_DOUBLE_EQ(levels[2].minimum, 0.025);
    const std::string text = log.Text();
    const size_t first = text.find("MultiResolution Level : 0");
    const size_t second = text.find("MultiResolution Level : 1");
    const size_t third = text.find("MultiResolution Level : 2");
    // Only the third position needs asserting. If the first or second text were missing, its npos
    // would fail one of the order checks below.
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

} // namespace
