// The pipelines' parameter arrays as row-major matrices, the boundary into the volumes'
// column-major texture matrices, and the centred frames a texture matrix works in.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "PhantomVolumes.h"
#include "TestLog.h"
#include "render/RegistrationStages.h"
#include "volume_tools/RegistrationInternals.h"

namespace {

using namespace registration;

// Hand-worked numbers check how parameter arrays of three, six and twelve values become 4 x 4
// matrices stored row by row, how those pass into GLM's column-first matrices and back, and how a
// physical transform is rewritten between the centred frames of two images. The last test turns to
// the iteration observers and sends them callers and events they must ignore. The tests share no
// state, only the two helpers that build parameter arrays and compare matrices.
Parameters MakeParameters(std::initializer_list<double> values) {
    Parameters parameters(static_cast<unsigned>(values.size()));
    unsigned i = 0;
    for (double value : values)
        parameters[i++] = value;
    return parameters;
}

// The reported element i stands in row i / 4 and column i % 4, so element 7 is row 1, column 3,
// the y translation.
void ExpectMatrixNear(const Matrix4d& actual, const Matrix4d& expected, double tolerance) {
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

TEST(RegistrationConversions, ParameterArraysBecomeRowMajorMatrices) {
    // A versor holds the axis times the sine of half the angle, so sin(45 degrees) on z means a
    // turn of 90 degrees.
    const double s = std::sin(std::numbers::pi / 4.0);
    struct Case {
        const char* name;
        Matrix4d actual;
        Matrix4d expected;
    };
    // Affine parameters hold the linear part row by row in the first nine places and the
    // translation in the last three. For the case with a centre, the x offset is 1 + 4 - (8 + 2.5)
    // = -5.5, while y gives 2 + 5 - 5 = 2 and z gives 3 + 6 - 6 = 3.
    const Case cases[] = {
        {"translation (1, 2, 3) in elements 3, 7, 11",
         TranslationParametersToMatrix(MakeParameters({1.0, 2.0, 3.0})),
         {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}},
        // R (x - c) + c + t: o = t + c - R c = (1, 0, 0) + (10, 0, 0) - (0, 10, 0).
        {"versor 90 degrees about z about the centre (10, 0, 0)",
         VersorParametersToMatrix(MakeParameters({0.0, 0.0, s, 1.0, 0.0, 0.0}), MakeParameters({10.0, 0.0, 0.0})),
         {0, -1, 0, 11, 1, 0, 0, -10, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"versor without a centre turns about the origin",
         VersorParametersToMatrix(MakeParameters({0.0, 0.0, s, 1.0, 0.0, 0.0})),
         {0, -1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // A = diag(2, 1, 1) with a shear, t = (1, 2, 3), c = (4, 5, 6): o = t + c - A c.
        {"affine about a centre",
         AffineParametersToMatrix(MakeParameters({2.0, 0.5, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 2.0, 3.0}),
                                  MakeParameters({4.0, 5.0, 6.0})),
         {2, 0.5, 0, 1 + 4 - (8 + 2.5), 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}},
        {"affine identity parameters", AffineParametersToMatrix(MakeParameters({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})),
         RegistrationFrames::IdentityMatrix()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectMatrixNear(c.actual, c.expected, 1e-12);
    }
    // The exact text matters because the matrices are logged in this form. A tab follows each
    // number but the last, which the closing bracket follows, and the rows are parted by line
    // breaks.
    EXPECT_EQ(MatrixToString(cases[0].actual), "[1.00000\t0.00000\t0.00000\t1.00000\t\n"
                                               "0.00000\t1.00000\t0.00000\t2.00000\t\n"
                                               "0.00000\t0.00000\t1.00000\t3.00000\t\n"
                                               "0.00000\t0.00000\t0.00000\t1.00000]");
}

TEST(RegistrationConversions, ARowMajorMatrixStoredInAVolumeKeepsItsTranslationInGlmColumnThree) {
    // The turn is not symmetric, so a forgotten transpose would show: column 0 would then read (0,
    // -1, 0, 7) instead of (0, 1, 0, 0).
    const Matrix4d matrix{0, -1, 0, 7, 1, 0, 0, -8, 0, 0, 1, 9, 0, 0, 0, 1};
    auto volume = volume_set_testing::MakeHeadlessVolume({4, 4, 4});
    volume->SetTextureMatrix(RowMajorToTextureMatrix(matrix));
    const glm::dmat4 stored = volume->GetTextureMatrix();
    // GLM's first index is the column, so stored[3] gathers elements 3, 7, 11 and 15 of the
    // row-major array.
    EXPECT_EQ(stored[3], glm::dvec4(7.0, -8.0, 9.0, 1.0));
    // The projective row stays (0, 0, 0, 1).
    EXPECT_EQ(glm::dvec4(stored[0][3], stored[1][3], stored[2][3], stored[3][3]), glm::dvec4(0.0, 0.0, 0.0, 1.0));
    // Column 0 is the image of the x axis: (0, 1, 0).
    EXPECT_EQ(stored[0], glm::dvec4(0.0, 1.0, 0.0, 0.0));
    // Going there and back only reorders the elements, so exact equality can be asked for.
    EXPECT_EQ(TextureMatrixToRowMajor(stored), matrix);
}

TEST(RegistrationConversions, ATranslationBetweenUnequalImagesIsWrittenBetweenTheirCentredFrames) {
    using phantom_volumes::PhantomVolume;
    // The two volumes differ in both size and spacing, 128 x 128 x 96 against 72 x 60 x 48, so
    // that the offsets of their frames cannot cancel.
    auto fixed = PhantomVolume({{64, 64, 48}, {2.0, 2.0, 2.0}});
    auto moving = PhantomVolume({{48, 40, 32}, {1.5, 1.5, 1.5}});
    const FloatVolumePointer fixedImage = VolumeToImage(fixed);
    const FloatVolumePointer movingImage = VolumeToImage(moving);
    ASSERT_TRUE(fixedImage && movingImage);
    const RegistrationFrames frames = FramesOf(fixedImage, movingImage);
    // k = origin - spacing / 2 + size / 2 = size - spacing / 2 for the drivers' images:
    // fixed (127, 127, 95), moving (71.25, 59.25, 47.25); o = t + k_fixed - k_moving.
    const Matrix4d centred = ToCentredFrames(TranslationParametersToMatrix(MakeParameters({4.0, -3.0, 2.0})), frames);
    // With the offsets above, x is 4 + 127 - 71.25 = 59.75, y is -3 + 127 - 59.25 = 64.75 and z is
    // 2 + 95 - 47.25 = 49.75.
    ExpectMatrixNear(centred, {1, 0, 0, 59.75, 0, 1, 0, 64.75, 0, 0, 1, 49.75, 0, 0, 0, 1}, 1e-12);
    // Between images of one size and spacing a translation is written as found.
    const Matrix4d same = ToCentredFrames(TranslationParametersToMatrix(MakeParameters({4.0, -3.0, 2.0})),
                                          FramesOf(fixedImage, fixedImage));
    // The frame offsets cancel, as in 4 + 127 - 127 = 4, and these values are exact in a double,
    // so no tolerance is needed.
    EXPECT_EQ(same, TranslationParametersToMatrix(MakeParameters({4.0, -3.0, 2.0})));
}

TEST(RegistrationConversions, ADirectedImageFrameTurnsTheLinearPartBothWays) {
    // No pixel buffer is allocated, because the frame depends on the image's geometry alone.
    auto image = FloatVolume::New();
    FloatVolume::RegionType region;
    region.SetSize({{8, 6, 4}});
    image->SetRegions(region);
    FloatVolume::DirectionType direction;
    direction.Fill(0.0);
    // The columns of an ITK direction are the physical directions of the index axes: index x runs
    // along -y here, and index y along +x.
    direction(0, 1) = 1.0;
    direction(1, 0) = -1.0;
    direction(2, 2) = 1.0;
    image->SetDirection(direction);
    const FloatVolume::SpacingType spacing(2.0);
    image->SetSpacing(spacing);
    const RegistrationFrames frames{CentredFrameToPhysical(image), CentredFrameToPhysical(image)};
    // The centre of voxel (0, 0, 0) lies at the centred frame's (-7, -5, -3) and at physical D (0, 0, 0).
    const phantoms::Point3 corner = phantom_volumes::Apply(frames.fixedToPhysical, {-7.0, -5.0, -3.0});
    // The edges measure 16, 12 and 8, so the first voxel's centre lies half an edge less half a
    // voxel from the middle: 8 - 1 = 7, 6 - 1 = 5 and 4 - 1 = 3.
    EXPECT_NEAR(phantom_volumes::Distance(corner, {0.0, 0.0, 0.0}), 0.0, 1e-12);
    const Matrix4d scale{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Matrix4d centred = ToCentredFrames(scale, frames);
    // The frame's y axis lies along physical x: the scale acts on the frame's y.
    EXPECT_NEAR(centred[0], 1.0, 1e-12);
    EXPECT_NEAR(centred[5], 2.0, 1e-12);
    // The way back has to undo the turn. The expected matrix has zeros in elements 3, 7 and 11, so
    // the result may carry no offset either.
    ExpectMatrixNear(ToPhysicalLinear(centred, frames), scale, 1e-12);
}

} // namespace

namespace {

TEST(RegistrationObservers, KeepTheLibraryClassNameAndIgnoreOtherCallersAndEvents) {
    using namespace registration;
    auto volume = volume_set_testing::MakeHeadlessVolume({4, 4, 4});
    auto translation = BasicCommandIterationUpdate::New();
    auto versor = VersorCommandIterationUpdate::New();
    auto affine = AffineCommandIterationUpdate::New();
    for (IterationObserver* observer :
         {static_cast<IterationObserver*>(translation), static_cast<IterationObserver*>(versor),
          static_cast<IterationObserver*>(affine)}) {
        EXPECT_STREQ(observer->GetNameOfClass(), "Command");
        // With a volume attached, an observer that wrongly reacted would have something to write
        // to, which gives the unchanged matrix at the end its meaning.
        observer->volume = volume;
    }
    EXPECT_STREQ(MultiResolutionCommand::New()->GetNameOfClass(), "Command");
    auto stepOptimizer = StepOptimizer::New();
    auto versorOptimizer = VersorOptimizer::New();
    auto transform = TranslationTransform::New();
    testing_support::TestLog log;
    // The wrong optimizer, an object that is none, or an event other than an iteration.
    translation->Execute(versorOptimizer.GetPointer(), itk::IterationEvent());
    // A transform is an ITK object but not an optimizer, so the observer has to check the type of
    // its caller before using it.
    translation->Execute(transform.GetPointer(), itk::IterationEvent());
    // Here the caller is the right one and only the event is wrong, so the event must be checked
    // as well as the caller.
    translation->Execute(stepOptimizer.GetPointer(), itk::StartEvent());
    versor->Execute(stepOptimizer.GetPointer(), itk::IterationEvent());
    versor->Execute(versorOptimizer.GetPointer(), itk::EndEvent());
    affine->Execute(versorOptimizer.GetPointer(), itk::IterationEvent());
    // The level command expects a multi-resolution method, so an optimizer is a foreign caller to
    // it even with an iteration event.
    MultiResolutionCommand::New()->Execute(stepOptimizer.GetPointer(), itk::IterationEvent());
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(volume->GetTextureMatrix(), glm::dmat4(1.0));
}

} // namespace
