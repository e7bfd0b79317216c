// The translation, versor-rigid and multi-resolution affine pipelines. Each registers deep
// copies of the two images, then resamples the moving copy onto the fixed grid and adds it and
// the image differences to the moving volume's set. Every matrix written into the moving volume
// is the found map between the centred frames (the texture matrix's frames).
#include <itkCenteredTransformInitializer.h>
#include <itkCenteredVersorTransformInitializer.h>
#include <itkImageRegistrationMethod.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itkRescaleIntensityImageFilter.h>
#include <itkSubtractImageFilter.h>

#include <glm/matrix.hpp>

#include <iostream>
#include <sstream>

#include "foundation/Log.h"
#include "render/BasicVolumeTexture.h"
#include "render/ItkGlobals.h"
#include "render/SeriesVolume.h"
#include "render/VolumeTexture.h"
#include "volume_tools/RegistrationInternals.h"

using namespace registration;

namespace {

using Interpolator = itk::LinearInterpolateImageFunction<FloatVolume, double>;
using Method = itk::ImageRegistrationMethod<FloatVolume, FloatVolume>;

// The images a pipeline registers and the set that receives its volumes.
struct PipelineInputs {
    // Shared ownership keeps the set alive for the length of the run.
    std::shared_ptr<VolumeTexture> set;
    FloatVolume::Pointer fixed;
    FloatVolume::Pointer moving;
    // Identity until Begin fills it from the copied images.
    RegistrationFrames frames;
    // The fixed volume's placement in the body: the moving volume and the results, which lie on
    // the fixed grid, are drawn from it.
    glm::dmat4 placement{1.0};
};

// The common start: nothing without a set holding the moving volume.
bool Begin(const FloatVolumePointer& fixed, const FloatVolumePointer& moving,
           const std::shared_ptr<BasicVolumeTexture>& movingVolume, PipelineInputs& inputs) {
    if (!movingVolume || !fixed || !moving)
        return false;
    // The results are added to the moving volume's parent, so a volume whose parent is missing or
    // of another type ends the pipeline here. The images in the inputs are still null then, and
    // the callers return at once with a default result.
    inputs.set = std::dynamic_pointer_cast<VolumeTexture>(movingVolume->GetParent());
    if (!inputs.set)
        return false;
    inputs.fixed = FloatVolume::New();
    CopyImage(fixed, inputs.fixed);
    inputs.moving = FloatVolume::New();
    CopyImage(moving, inputs.moving);
    // Taken from the copies, which carry the same region, spacing, direction and origin as the
    // sources.
    inputs.frames = FramesOf(inputs.fixed, inputs.moving);
    inputs.placement = inputs.set->GetRegistrationPlacement();
    return true;
}

// Prints the exception once into a string so that the console stream and the log get the same
// text. The caller picks the stream.
void ReportRunFailure(std::ostream& stream, const itk::ExceptionObject& exception) {
    std::ostringstream printout;
    printout << exception;
    stream << "ExceptionObject caught !" << std::endl;
    stream << printout.str() << std::endl;
    Log("ExceptionObject caught !");
    Log(printout.str());
}

std::vector<double> ToVector(const itk::OptimizerParameters<double>& parameters) {
    return std::vector<double>(parameters.begin(), parameters.end());
}

// The two parts of the entry are in different frames: the printed transform works on physical
// points, the matrix on the centred frames.
void LogFinal(const itk::Object* transform, const Matrix4d& matrix) {
    std::ostringstream printout;
    transform->Print(printout);
    Log(printout.str() + "\n" + MatrixToString(matrix));
}

// A result lies on the fixed grid, so it is placed as the fixed volume is, turned by the grid's
// direction (the registration's frame is the fixed volume's index frame).
void AddResult(VolumeTexture& set, const char* name, const FloatVolume::Pointer& image, const glm::dmat4& placement) {
    // The first index of a glm matrix is the column, so this stores the transpose of the direction
    // matrix. For an orthonormal direction that is its inverse.
    glm::dmat4 turn(1.0);
    for (unsigned j = 0; j < 3; ++j)
        for (unsigned i = 0; i < 3; ++i)
            turn[static_cast<int>(j)][static_cast<int>(i)] = image->GetDirection()(j, i);
    auto volume = std::make_shared<SeriesVolume>();
    // An image the volume refuses is dropped without a message, and the set stays as it was.
    if (!volume->SetImage(name, image, true))
        return;
    // Placed before it joins the set, so the set doesn't receive a volume without its placement.
    // The placement acts first, then the turn.
    volume->SetPlacementMatrix(turn * placement);
    set.AddVolume(volume);
}

// The moving copy resampled onto the fixed copy's grid (its direction included), and fixed minus
// resampled; both made before either is handed to a volume, which may rescale its image in place.
void AddResults(const PipelineInputs& inputs, const itk::Transform<double, 3, 3>* transform, float defaultValue,
                const char* resampledName, bool rescaleDifferences) {
    auto resample = itk::ResampleImageFilter<FloatVolume, FloatVolume>::New();
    resample->SetInput(inputs.moving);
    // The resampler asks the transform where each output point lies in the input image. The
    // registration finds just that map, fixed points to moving points, so no inverse is taken.
    resample->SetTransform(transform);
    resample->SetOutputParametersFromImage(inputs.fixed);
    // The value for grid points that map outside the moving image. It also enters the differences
    // there.
    resample->SetDefaultPixelValue(defaultValue);
    resample->Update();
    FloatVolume::Pointer resampled = resample->GetOutput();
    // Cuts the image loose from the filter, so it stands as data of its own and a later pipeline
    // update can't regenerate it.
    resampled->DisconnectPipeline();

    auto subtract = itk::SubtractImageFilter<FloatVolume, FloatVolume, FloatVolume>::New();
    subtract->SetInput1(inputs.fixed);
    subtract->SetInput2(resampled);
    FloatVolume::Pointer differences;
    // Rescaling stretches the signed differences to 0..1, so equal voxels no longer read 0: with
    // differences from -0.4 to 0.6 a zero becomes 0.4. Without it the signed values are kept.
    if (rescaleDifferences) {
        auto rescale = itk::RescaleIntensityImageFilter<FloatVolume, FloatVolume>::New();
        rescale->SetInput(subtract->GetOutput());
        rescale->SetOutputMinimum(0.0f);
        rescale->SetOutputMaximum(1.0f);
        // This update pulls the subtraction along with it; the other branch has to run the
        // subtraction itself.
        rescale->Update();
        differences = rescale->GetOutput();
    } else {
        subtract->Update();
        differences = subtract->GetOutput();
    }
    differences->DisconnectPipeline();

    AddResult(*inputs.set, resampledName, resampled, inputs.placement);
    AddResult(*inputs.set, "Image Differences", differences, inputs.placement);
}

// Wires up a single-resolution method. The multi-resolution class is a separate type that can't be
// passed here, so the affine pipeline repeats these calls. The whole fixed copy is the region the
// metric may sample.
void ConnectMethod(Method* method, Metric* metric, itk::SingleValuedNonLinearOptimizer* optimizer,
                   itk::Transform<double, 3, 3>* transform, const PipelineInputs& inputs) {
    method->SetMetric(metric);
    method->SetOptimizer(optimizer);
    method->SetInterpolator(Interpolator::New());
    method->SetTransform(transform);
    method->SetFixedImage(inputs.fixed);
    method->SetMovingImage(inputs.moving);
    method->SetFixedImageRegion(inputs.fixed->GetLargestPossibleRegion());
}

} // namespace

// Searches for a shift alone, starting from zero. While it runs, the observer moves the volume at
// each iteration. A failed run returns with the failure text before any result volume is added.
RegistrationResult RegisterTranslation(const FloatVolumePointer& fixed, const FloatVolumePointer& moving,
                                       const std::shared_ptr<BasicVolumeTexture>& movingVolume) {
    PrepareItkGlobals();
    RegistrationResult result;
    PipelineInputs inputs;
    if (!Begin(fixed, moving, movingVolume, inputs))
        return result;

    auto transform = TranslationTransform::New();
    transform->SetIdentity();
    auto optimizer = StepOptimizer::New();
    auto metric = CreateRegistrationMetric();
    auto method = Method::New();
    ConnectMethod(method, metric, optimizer, transform, inputs);
    Method::ParametersType initial(transform->GetNumberOfParameters());
    initial.Fill(0.0);
    method->SetInitialTransformParameters(initial);
    // Steps are in physical units. The library's default relaxation halves the step when the
    // gradient turns back, so from 5.0 it takes 16 halvings to fall below 0.0001 (5 / 65536 is
    // about 0.00008), unless the iteration limit ends the run first.
    optimizer->SetMaximumStepLength(5.0);
    optimizer->SetMinimumStepLength(0.0001);
    optimizer->SetNumberOfIterations(2048);
    auto observer = BasicCommandIterationUpdate::New();
    // The observer needs its volume, frames and placement before Update, since its first call
    // comes from within the run.
    observer->volume = movingVolume;
    observer->frames = inputs.frames;
    observer->placement = inputs.placement;
    optimizer->AddObserver(itk::IterationEvent(), observer);

    try {
        method->Update();
    } catch (const itk::ExceptionObject& exception) {
        ReportRunFailure(std::cerr, exception);
        result.failure = exception.GetDescription();
        return result;
    }

    const auto last = method->GetLastTransformParameters();
    // The same conversion as in the observer, so the final matrix continues what was shown during
    // the run.
    result.matrix = ToCentredFrames(TranslationParametersToMatrix(last), inputs.frames);
    movingVolume->SetTextureMatrix(RowMajorToTextureMatrix(result.matrix) * inputs.placement);
    auto finalTransform = TranslationTransform::New();
    finalTransform->SetParameters(last);
    finalTransform->SetFixedParameters(transform->GetFixedParameters());
    LogFinal(finalTransform, result.matrix);
    AddResults(inputs, finalTransform, 0.1f, "Resampled Moving Image Affine", true);

    result.success = true;
    result.parameters = ToVector(last);
    result.fixedParameters = ToVector(finalTransform->GetFixedParameters());
    return result;
}

// Searches for a rotation and a shift about a fixed centre. Unlike the other two pipelines it goes
// on after an exception, so success can be true while failure holds a text; a caller who cares
// must look at both.
RegistrationResult RegisterVersorRigid(const FloatVolumePointer& fixed, const FloatVolumePointer& moving,
                                       const std::shared_ptr<BasicVolumeTexture>& movingVolume) {
    PrepareItkGlobals();
    RegistrationResult result;
    PipelineInputs inputs;
    if (!Begin(fixed, moving, movingVolume, inputs))
        return result;

    auto transform = VersorTransform::New();
    transform->SetIdentity();
    VersorTransform::VersorType rotation;
    VersorTransform::VersorType::VectorType axis;
    axis[0] = 0.0;
    axis[1] = 0.0;
    axis[2] = 1.0;
    // The angle is 0, so this is the identity rotation. The axis still needs a length, because a
    // versor can't be built from a zero vector.
    rotation.Set(axis, 0.0);
    transform->SetRotation(rotation);
    auto initializer = itk::CenteredVersorTransformInitializer<FloatVolume, FloatVolume>::New();
    initializer->SetTransform(transform);
    initializer->SetFixedImage(inputs.fixed);
    initializer->SetMovingImage(inputs.moving);
    // Moments mode uses the centres of mass: the fixed image's becomes the rotation centre, and
    // the distance to the moving image's becomes the starting translation. With mass centres at 10
    // and 14 along x the search starts at a shift of 4.
    initializer->MomentsOn();
    initializer->InitializeTransform();

    auto optimizer = VersorOptimizer::New();
    // The rigid stage's metric keeps every library default but its sample seed: the library takes
    // that from the clock, and the same volumes must register the same way every time.
    auto metric = Metric::New();
    metric->ReinitializeSeed(SampleSeed);
    auto method = Method::New();
    ConnectMethod(method, metric, optimizer, transform, inputs);
    // Read after the initialiser so that it holds the starting translation. It is also the
    // fallback further down.
    const auto initial = transform->GetParameters();
    method->SetInitialTransformParameters(initial);
    VersorOptimizer::ScalesType scales(transform->GetNumberOfParameters());
    // The first three parameters are the versor, the last three the translation. The optimizer
    // divides the gradient by the scale, so 0.0001 weighs translations 10000 times more, as they
    // span far larger numbers than versor components.
    for (unsigned i = 0; i < 6; ++i)
        scales[i] = i < 3 ? 1.0 : 0.0001;
    optimizer->SetScales(scales);
    optimizer->SetMaximumStepLength(0.1);
    optimizer->SetMinimumStepLength(0.000001);
    optimizer->SetNumberOfIterations(4096);
    // So small that the gradient size practically never ends the run; the minimum step or the
    // iteration limit does.
    optimizer->SetGradientMagnitudeTolerance(1e-35);
    // The centre is a fixed parameter, which the optimizer doesn't change, so this one copy serves
    // the observer, the final transform and the result.
    const auto centre = transform->GetFixedParameters();
    auto observer = VersorCommandIterationUpdate::New();
    observer->volume = movingVolume;
    observer->frames = inputs.frames;
    observer->placement = inputs.placement;
    observer->centre = centre;
    optimizer->AddObserver(itk::IterationEvent(), observer);

    try {
        method->Update();
    } catch (const itk::ExceptionObject& exception) {
        // Reported, and the stage goes on from the last parameters.
        ReportRunFailure(std::cerr, exception);
        result.failure = exception.GetDescription();
    } catch (...) {
        result.failure = "Unknown exception";
    }

    auto last = method->GetLastTransformParameters();
    // A run that failed before its first step leaves no parameters of this transform.
    if (last.size() != initial.size())
        last = initial;
    auto finalTransform = VersorTransform::New();
    finalTransform->SetFixedParameters(centre);
    finalTransform->SetParameters(last);
    result.matrix = ToCentredFrames(VersorParametersToMatrix(last, centre), inputs.frames);
    // Differences keep their sign here, and points outside the moving image are filled with 0
    // rather than 0.1.
    AddResults(inputs, finalTransform, 0.0f, "Resampled Moving Image", false);

    result.success = true;
    result.parameters = ToVector(last);
    result.fixedParameters = ToVector(centre);
    return result;
}

// Refines the alignment the moving volume already has. Its texture matrix is map * placement, so
// multiplying by the inverse placement on the right gives back the map, and ToPhysicalLinear turns
// that into a starting matrix. Run it after the stages whose result it should build on.
RegistrationResult RegisterAffineMultiResolution(const FloatVolumePointer& fixed, const FloatVolumePointer& moving,
                                                 const std::shared_ptr<BasicVolumeTexture>& movingVolume) {
    PrepareItkGlobals();
    RegistrationResult result;
    PipelineInputs inputs;
    if (!Begin(fixed, moving, movingVolume, inputs))
        return result;

    auto transform = AffineTransform::New();
    transform->SetIdentity();
    // The earlier stages' linear part; the moments initialiser sets centre and translation.
    const Matrix4d linear = ToPhysicalLinear(
        TextureMatrixToRowMajor(movingVolume->GetTextureMatrix() * glm::inverse(inputs.placement)), inputs.frames);
    AffineTransform::MatrixType matrix;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            matrix(r, c) = linear[4 * r + c];
    // Set before the initialiser, which changes centre and translation but leaves the matrix
    // alone.
    transform->SetMatrix(matrix);
    auto initializer = itk::CenteredTransformInitializer<AffineTransform, FloatVolume, FloatVolume>::New();
    initializer->SetTransform(transform);
    initializer->SetFixedImage(inputs.fixed);
    initializer->SetMovingImage(inputs.moving);
    initializer->MomentsOn();
    initializer->InitializeTransform();

    auto optimizer = StepOptimizer::New();
    auto metric = CreateRegistrationMetric();
    auto method = MultiResolutionMethod::New();
    method->SetMetric(metric);
    method->SetOptimizer(optimizer);
    method->SetInterpolator(Interpolator::New());
    method->SetTransform(transform);
    method->SetFixedImage(inputs.fixed);
    method->SetMovingImage(inputs.moving);
    method->SetFixedImageRegion(inputs.fixed->GetLargestPossibleRegion());
    method->SetInitialTransformParameters(transform->GetParameters());
    StepOptimizer::ScalesType scales(transform->GetNumberOfParameters());
    // Nine matrix entries, then three translations. A scale of 0.000001 multiplies the translation
    // part of the gradient by a million, so that it isn't drowned by the matrix entries.
    for (unsigned i = 0; i < 12; ++i)
        scales[i] = i < 9 ? 1.0 : 0.000001;
    optimizer->SetScales(scales);
    // These two limits don't survive the start of the run: MultiResolutionCommand overwrites them
    // with 16.0 and 2.5 at level 0. To change the step range, change it there.
    optimizer->SetMaximumStepLength(1.0);
    optimizer->SetMinimumStepLength(0.0001);
    // The limit holds for each level, since the optimizer starts afresh at each one.
    optimizer->SetNumberOfIterations(4096);
    // A slower decay than the default half: from 16.0 the step needs nine reductions to pass below
    // the level 0 minimum of 2.5 (16 * 0.8^9 is about 2.15).
    optimizer->SetRelaxationFactor(0.8);
    optimizer->MinimizeOn();
    auto observer = AffineCommandIterationUpdate::New();
    observer->volume = movingVolume;
    observer->frames = inputs.frames;
    observer->placement = inputs.placement;
    // Must be read after InitializeTransform, which sets the centre.
    observer->centre = transform->GetFixedParameters();
    optimizer->AddObserver(itk::IterationEvent(), observer);
    // This one listens to the method, whose iteration events mark levels, while the observer above
    // listens to the optimizer, whose events mark steps. Each checks its caller's type, so they
    // are not interchangeable.
    method->AddObserver(itk::IterationEvent(), MultiResolutionCommand::New());
    method->SetNumberOfLevels(3);

    try {
        method->Update();
    } catch (const itk::ExceptionObject& exception) {
        ReportRunFailure(std::cout, exception);
        result.failure = exception.GetDescription();
        return result;
    }
    std::cout << "Optimizer stop condition: " << optimizer->GetStopConditionDescription() << std::endl;

    const auto last = method->GetLastTransformParameters();
    const auto centre = transform->GetFixedParameters();
    result.matrix = ToCentredFrames(AffineParametersToMatrix(last, centre), inputs.frames);
    movingVolume->SetTextureMatrix(RowMajorToTextureMatrix(result.matrix) * inputs.placement);
    auto finalTransform = AffineTransform::New();
    // The twelve parameters describe the map only together with this centre; the same numbers
    // about another centre would shift the resampled image.
    finalTransform->SetFixedParameters(centre);
    finalTransform->SetParameters(last);
    LogFinal(finalTransform, result.matrix);
    AddResults(inputs, finalTransform, 0.1f, "Resampled Moving Image Affine", true);

    result.success = true;
    // Parameters and fixed parameters are returned as a pair, in physical space, while
    // result.matrix holds the same map between the centred frames.
    result.parameters = ToVector(last);
    result.fixedParameters = ToVector(centre);
    return result;
}
