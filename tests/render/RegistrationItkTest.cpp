// A real ITK translation registration run through the set's affine driver: the images the driver
// wraps over the volumes' voxels must carry the geometry ITK expects, so the shift between a
// blob and its shifted copy comes back.
#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkImageRegistrationMethodv4.h>
#include <itkMattesMutualInformationImageToImageMetricv4.h>
#include <itkRegularStepGradientDescentOptimizerv4.h>
#include <itkTranslationTransform.h>

#include <cmath>

#include "render/BasicVolumeTexture.h"
#include "render/Camera.h"
#include "render/RegistrationStages.h"
#include "render/VolumeTexture.h"

namespace {

// Voxels per edge. With a spacing of 1, a voxel index and a physical distance share the same
// scale.
constexpr int Side = 48;

// A soft, slightly elongated blob centred at centre + offset (voxels).
std::shared_ptr<BasicVolumeTexture> Blob(const glm::dvec3& offset) {
    // Fills a cube with exp(-d² / 2), where d is the distance from the centre in units of 7, 5 and
    // 6 voxels. The value is 1 at the centre and about 0.61 at 7 voxels along x, fading smoothly
    // so the optimizer has a slope to follow.
    auto volume = std::make_shared<BasicVolumeTexture>();
    volume->width = volume->height = volume->depth = Side;
    volume->spacing = {1.0, 1.0, 1.0};
    volume->size = glm::dvec3(Side);
    volume->SetKeepVoxels(true);
    volume->AllocateVoxels();
    const glm::dvec3 centre = glm::dvec3(Side / 2.0) + offset;
    for (int z = 0; z < Side; ++z)
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const glm::dvec3 d = (glm::dvec3(x, y, z) - centre) / glm::dvec3(7.0, 5.0, 6.0);
                // x runs fastest, the order in which the wrapped image reads the buffer.
                volume->voxels[static_cast<size_t>((z * Side + y) * Side + x)] =
                    static_cast<float>(std::exp(-0.5 * glm::dot(d, d)));
            }
    return volume;
}

// Registers moving to fixed by translation alone and returns the shift in physical units. Update
// does all the work and blocks until the optimizer stops.
itk::Vector<double, 3> RegisterTranslation(const FloatVolumePointer& fixed, const FloatVolumePointer& moving) {
    using Transform = itk::TranslationTransform<double, 3>;
    using Optimizer = itk::RegularStepGradientDescentOptimizerv4<double>;
    using Metric = itk::MattesMutualInformationImageToImageMetricv4<FloatVolume, FloatVolume>;
    using Registration = itk::ImageRegistrationMethodv4<FloatVolume, FloatVolume, Transform>;
    auto optimizer = Optimizer::New();
    // Steps start at 2 and halve when the gradient turns back. Eleven halvings give about 0.00098,
    // below the minimum of 0.001, which ends the search; 300 iterations is the upper limit.
    optimizer->SetLearningRate(2.0);
    optimizer->SetMinimumStepLength(0.001);
    optimizer->SetRelaxationFactor(0.5);
    optimizer->SetNumberOfIterations(300);
    auto metric = Metric::New();
    metric->SetNumberOfHistogramBins(32);
    auto registration = Registration::New();
    registration->SetFixedImage(fixed);
    registration->SetMovingImage(moving);
    registration->SetOptimizer(optimizer);
    registration->SetMetric(metric);
    // One level at full resolution without smoothing; the two per-level arrays need one entry for
    // each level.
    registration->SetNumberOfLevels(1);
    Registration::ShrinkFactorsArrayType shrink(1);
    shrink.Fill(1);
    Registration::SmoothingSigmasArrayType sigmas(1);
    sigmas.Fill(0.0);
    registration->SetShrinkFactorsPerLevel(shrink);
    registration->SetSmoothingSigmasPerLevel(sigmas);
    registration->SetNumberOfWorkUnits(2);
    registration->Update();
    const auto parameters = registration->GetTransform()->GetParameters();
    // Copies the three numbers out, as the registration and its transform are released on return.
    return itk::Vector<double, 3>(parameters.data_block());
}

TEST(RegistrationItk, AffineDriverRunsARealTranslationStageOverTheWrappedVolumes) {
    auto set = std::make_shared<VolumeTexture>(std::make_shared<Camera>(), nullptr);
    set->AddVolume(Blob(glm::dvec3(0.0)));
    // The centre moves from (24, 24, 24) to (27, 22, 25). The shift differs in size on each axis
    // and has one negative part, so swapped axes or a flipped sign would show.
    set->AddVolume(Blob(glm::dvec3(3.0, -2.0, 1.0)));
    itk::Vector<double, 3> found;
    // Far outside the tolerance, so the test fails if the stage never runs.
    found.Fill(100.0);
    // The affine driver refuses to start when a stage is missing, so the two unused slots need
    // callables that do nothing.
    const auto nothing = [](FloatVolumePointer, FloatVolumePointer, std::shared_ptr<BasicVolumeTexture>) {};
    SetRegistrationStages({[&](FloatVolumePointer fixed, FloatVolumePointer moving,
                               std::shared_ptr<BasicVolumeTexture>) { found = RegisterTranslation(fixed, moving); },
                           nothing, nothing});
    EXPECT_TRUE(set->RegisterAffine(0, 1));
    // The stage refers to a local of this test, so it must not stay registered after the test
    // ends.
    SetRegistrationStages({});
    // The fixed point x is found in the moving image at x + shift.
    EXPECT_NEAR(found[0], 3.0, 0.5);
    // Half a voxel of tolerance, well below the smallest shift of 1, so an unmoved result fails on
    // every axis.
    EXPECT_NEAR(found[1], -2.0, 0.5);
    EXPECT_NEAR(found[2], 1.0, 0.5);
}

} // namespace
