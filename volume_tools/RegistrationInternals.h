// The ITK side of the registration pipelines, for their .cpp files and the tests: the typed
// images, transforms, metric and optimizers, the parameter conversions and the iteration
// observers. Includes ITK: never include it from a widely included header.
#pragma once

#include <itkAffineTransform.h>
#include <itkCommand.h>
#include <itkImage.h>
#include <itkMattesMutualInformationImageToImageMetric.h>
#include <itkMultiResolutionImageRegistrationMethod.h>
#include <itkRegularStepGradientDescentOptimizer.h>
#include <itkTranslationTransform.h>
#include <itkVersorRigid3DTransform.h>
#include <itkVersorRigid3DTransformOptimizer.h>

#include <glm/mat4x4.hpp>

#include <memory>

#include "navigation/VectorText.h"
#include "render/ItkImages.h"
#include "volume_tools/RegistrationPipelines.h"

class BasicVolumeTexture;

namespace registration {

using TranslationTransform = itk::TranslationTransform<double, 3>;
using VersorTransform = itk::VersorRigid3DTransform<double>;
using AffineTransform = itk::AffineTransform<double, 3>;
using Metric = itk::MattesMutualInformationImageToImageMetric<FloatVolume, FloatVolume>;
using StepOptimizer = itk::RegularStepGradientDescentOptimizer;
using VersorOptimizer = itk::VersorRigid3DTransformOptimizer;
using MultiResolutionMethod = itk::MultiResolutionImageRegistrationMethod<FloatVolume, FloatVolume>;
using Parameters = itk::OptimizerParameters<double>;

// The seed of every metric's samples, so runs repeat.
constexpr int SampleSeed = 76926294;

// Mattes mutual information: 128 bins, 100000 samples above 0.04, gradient on, seeded with
// SampleSeed, max(1, 2N - 1) work units (N the processors).
Metric::Pointer CreateRegistrationMetric();
// The target becomes a deep copy of the source: regions, voxels, spacing, direction, origin.
void CopyImage(const FloatVolume* source, FloatVolume* target);

// Row-major 4x4 matrices (3x3 part in 0-2, 4-6, 8-10, translation in 3, 7, 11).
Matrix4d TranslationParametersToMatrix(Parameters parameters);
// The versor transform about the centre (fixed parameters; none: the origin): R and
// o = t + c - R c.
Matrix4d VersorParametersToMatrix(Parameters parameters, const Parameters& centre = Parameters());
// A = the nine parameters row by row, o = t + c - A c: fixed points to moving points.
Matrix4d AffineParametersToMatrix(Parameters parameters, const Parameters& centre = Parameters());

// The two images' centred voxel frames (the frames texture matrices work in: a volume's centre
// at 0, its voxel axes) placed in physical space: x -> D x + k, k = origin + D ((index + dims / 2
// - 1/2) spacing).
struct RegistrationFrames {
    Matrix4d fixedToPhysical = IdentityMatrix();
    Matrix4d movingToPhysical = IdentityMatrix();

    static Matrix4d IdentityMatrix();
};
Matrix4d CentredFrameToPhysical(const FloatVolume* image);
RegistrationFrames FramesOf(const FloatVolume* fixed, const FloatVolume* moving);
// A physical map (fixed points to moving points) as the map between the centred frames.
Matrix4d ToCentredFrames(const Matrix4d& physical, const RegistrationFrames& frames);
// The inverse for the 3x3 part: the physical linear part of a centred-frame matrix.
Matrix4d ToPhysicalLinear(const Matrix4d& centred, const RegistrationFrames& frames);

// What every iteration observer shares: the moving volume (may be empty), the frames and the
// transform's centre, handed over after initialisation.
class IterationObserver : public itk::Command {
  public:
    using Self = IterationObserver;
    using Pointer = itk::SmartPointer<Self>;

    ~IterationObserver() override { volume.reset(); }

    void Execute(itk::Object* caller, const itk::EventObject& event) override {
        Execute(static_cast<const itk::Object*>(caller), event);
    }
    void Execute(const itk::Object* caller, const itk::EventObject& event) override = 0;

    std::shared_ptr<BasicVolumeTexture> volume;
    RegistrationFrames frames;
    Parameters centre;
    // The fixed volume's placement, which the written matrix follows.
    glm::dmat4 placement{1.0};

  protected:
    IterationObserver() = default;
    // Writes the matrix (centred frames) after the placement as the volume's texture matrix, when
    // there is a volume.
    void WriteTextureMatrix(const Matrix4d& matrix) const;
};

// Translation optimizer: logs "<iteration>\t<value>\t\n" + the matrix, then writes it.
class BasicCommandIterationUpdate : public IterationObserver {
  public:
    using Self = BasicCommandIterationUpdate;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    using IterationObserver::Execute;
    void Execute(const itk::Object* caller, const itk::EventObject& event) override;

  protected:
    BasicCommandIterationUpdate() = default;
};

// Rigid optimizer: writes the matrix, then logs "<iteration>\t<value>".
class VersorCommandIterationUpdate : public IterationObserver {
  public:
    using Self = VersorCommandIterationUpdate;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    using IterationObserver::Execute;
    void Execute(const itk::Object* caller, const itk::EventObject& event) override;

  protected:
    VersorCommandIterationUpdate() = default;
};

// Affine optimizer: logs "<iteration>\t<value>\t\n" + the matrix, then writes it.
class AffineCommandIterationUpdate : public IterationObserver {
  public:
    using Self = AffineCommandIterationUpdate;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    using IterationObserver::Execute;
    void Execute(const itk::Object* caller, const itk::EventObject& event) override;

  protected:
    AffineCommandIterationUpdate() = default;
};

// The multi-resolution method, at the start of each level: logs the level and sets the step
// limits (16 and 2.5 at level 0, then the current step and a tenth of the minimum).
class MultiResolutionCommand : public itk::Command {
  public:
    using Self = MultiResolutionCommand;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    void Execute(itk::Object* caller, const itk::EventObject& event) override;
    void Execute(const itk::Object*, const itk::EventObject&) override {}

  protected:
    MultiResolutionCommand() = default;
};

// The work units of a metric: max(1, 2N - 1).
itk::ThreadIdType MetricWorkUnits();

} // namespace registration
