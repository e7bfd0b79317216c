// The automatic registration on the phantom pair (128 x 128 x 96 voxels of 1.5 mm, the
// registration map after a 4 % scale along x): our three stages through RegisterAffine(0, 1),
// beside plastimatch's "register" with three stages of the same kinds (ITK, Mattes mutual
// information) on the same pair written as MetaImage. One line: each one's wall time and its
// largest error at the corners of the body's bounding box.
// The floor is the same three ITK stages with exactly RegisterAffine's settings, written as a plain
// ITK program: no observers but the affine levels' step limits, no image copies, no log. Ours and
// the floor take turns for two rounds and each one's best round counts; the summary row asks for
// ours within 1.10 of the floor and the same final parameters (to 1e-9). Per round: each stage's
// wall time and the process's processor time, which shows how many threads were busy.
#include <itkAffineTransform.h>
#include <itkCenteredTransformInitializer.h>
#include <itkCenteredVersorTransformInitializer.h>
#include <itkCommand.h>
#include <itkImage.h>
#include <itkImageRegistrationMethod.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkMattesMutualInformationImageToImageMetric.h>
#include <itkMersenneTwisterRandomVariateGenerator.h>
#include <itkMultiResolutionImageRegistrationMethod.h>
#include <itkRegularStepGradientDescentOptimizer.h>
#include <itkResampleImageFilter.h>
#include <itkRescaleIntensityImageFilter.h>
#include <itkSubtractImageFilter.h>
#include <itkTranslationTransform.h>
#include <itkVersorRigid3DTransform.h>
#include <itkVersorRigid3DTransformOptimizer.h>

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSummary.h"
#include "render/BasicVolumeTexture.h"
#include "render/Camera.h"
#include "render/RegistrationStages.h"
#include "render/VolumeTexture.h"
#include "tools/dicom_fixtures/FixtureSets.h"
#include "tools/dicom_fixtures/RunProgram.h"
#include "tools/phantoms/Phantom.h"
#include "volume_tools/RegistrationPipelines.h"

namespace {

using Clock = std::chrono::steady_clock;
using phantoms::AffineMap;
using phantoms::Point3;

// The clock is steady, so a change of the system time during a run cannot distort the result.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The one description of the voxel layout: both volumes, the MetaImage header and the wrapped ITK
// images take their size and spacing from here. A voxel vector must therefore hold 128 * 128 * 96
// = 1572864 floats, covering 192 x 192 x 144 mm.
const phantoms::PhantomGrid Grid{{128, 128, 96}, {1.5, 1.5, 1.5}};

// Copies the voxels, so a registration run works on volumes of its own and leaves the bench's
// vectors as they were for the next round.
std::shared_ptr<BasicVolumeTexture> PhantomVolume(const std::vector<float>& voxels) {
    auto volume = std::make_shared<BasicVolumeTexture>();
    volume->width = Grid.dimensions[0];
    volume->height = Grid.dimensions[1];
    volume->depth = Grid.dimensions[2];
    volume->spacing = glm::dvec3(Grid.spacing[0], Grid.spacing[1], Grid.spacing[2]);
    // What Prepare would set; no GL here.
    volume->size = glm::dvec3(volume->width, volume->height, volume->depth) * volume->spacing;
    volume->SetKeepVoxels(true);
    volume->voxels = voxels;
    return volume;
}

// The process's processor time, every thread's.
double CpuSeconds() {
    // This clock adds up the threads: a stage that keeps four of them busy for one second of wall
    // time reads about four seconds here.
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// The largest distance over the body's box corners between the found map (x -> A x + o) and the known one.
double CornerError(const std::array<double, 9>& a, const Point3& o, const AffineMap& known) {
    double worst = 0.0;
    // The corners are enough: the distance between two affine maps is a convex function of the
    // point, so over a box it is largest at a corner.
    for (const Point3& corner : phantoms::BodyBoxCorners()) {
        const Point3 there = known.Apply(corner);
        double squared = 0.0;
        for (int r = 0; r < 3; ++r) {
            // The matrix is row-major, with row r at a[3r] to a[3r + 2]; callers with a 4 x 4
            // matrix have to drop its fourth column first and pass that as o.
            const double found = a[3 * r] * corner[0] + a[3 * r + 1] * corner[1] + a[3 * r + 2] * corner[2] + o[r];
            squared += (found - there[r]) * (found - there[r]);
        }
        worst = std::max(worst, std::sqrt(squared));
    }
    return worst;
}

// A MetaImage whose physical frame is the grid's centred frame, so a found map compares as is.
void WriteMetaImage(const std::string& path, const std::vector<float>& voxels) {
    std::ofstream file(path, std::ios::binary);
    file << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n";
    // The offset is the centre of the first voxel, not the edge of the volume. Along x it is -128
    // * 1.5 / 2 + 0.75 = -95.25 mm and along z -72 + 0.75 = -71.25 mm, which puts the middle of
    // the volume at zero.
    file << "Offset =";
    for (int i = 0; i < 3; ++i)
        file << ' ' << -Grid.dimensions[i] * Grid.spacing[i] / 2.0 + Grid.spacing[i] / 2.0;
    // ElementDataFile has to be the last header field: LOCAL means that the voxels start right
    // after its line end.
    file << "\nTransformMatrix = 1 0 0 0 1 0 0 0 1\nElementSpacing = " << Grid.spacing[0] << ' ' << Grid.spacing[1]
         << ' ' << Grid.spacing[2] << "\nDimSize = " << Grid.dimensions[0] << ' ' << Grid.dimensions[1] << ' '
         << Grid.dimensions[2] << "\nElementType = MET_FLOAT\nElementDataFile = LOCAL\n";
    // The floats go out in the machine's own byte order, so the header's BinaryDataByteOrderMSB =
    // False holds on a little-endian machine.
    file.write(reinterpret_cast<const char*>(voxels.data()),
               static_cast<std::streamsize>(voxels.size() * sizeof(float)));
}

// plastimatch's three stages, with the pipelines' iteration limits and step lengths.
void WriteCommandFile(const std::string& path, const std::string& folder) {
    std::ofstream file(path);
    // Only the stage kinds, iteration limits and step lengths are set. Histogram bins, sample
    // counts and resolution levels are left to plastimatch's defaults, so its time and error are a
    // comparison and not part of the pass condition.
    file << "[GLOBAL]\nfixed=" << folder << "/fixed.mha\nmoving=" << folder << "/moving.mha\nxform_out=" << folder
         << "/xform.txt\n\n"
         << "[STAGE]\nxform=translation\nimpl=itk\noptim=rsg\nmetric=mattes\nmax_its=2048\nmax_step=5.0\n"
            "min_step=0.0001\n\n"
         << "[STAGE]\nxform=rigid\nimpl=itk\noptim=versor\nmetric=mattes\nmax_its=4096\nmax_step=0.1\n"
            "min_step=0.000001\n\n"
         << "[STAGE]\nxform=affine\nimpl=itk\noptim=rsg\nmetric=mattes\nmax_its=4096\nmax_step=1.0\n"
            "min_step=0.0001\n";
}

// The affine transform of an ITK transform file: x -> A (x - c) + c + t.
bool ReadAffine(const std::string& path, std::array<double, 9>& a, Point3& o) {
    // A file that cannot be opened yields no lines, so both lists stay empty and the size check
    // below returns false.
    std::ifstream file(path);
    std::vector<double> parameters, fixed;
    for (std::string line; std::getline(file, line);) {
        // Takes the text after the first colon, or the whole line if there is none; such a line
        // has no target and is skipped.
        std::istringstream values(line.substr(line.find(':') == std::string::npos ? 0 : line.find(':') + 1));
        // rfind with position 0 tests the start of the line only, so "FixedParameters:" is not
        // mistaken for "Parameters:".
        std::vector<double>* target = line.rfind("Parameters:", 0) == 0        ? &parameters
                                      : line.rfind("FixedParameters:", 0) == 0 ? &fixed
                                                                               : nullptr;
        for (double value; target && values >> value;)
            target->push_back(value);
    }
    // An affine transform has nine matrix entries and three translations, with the three centre
    // coordinates as its fixed parameters. A translation (3) or a versor rigid transform (6) is
    // refused here.
    if (parameters.size() != 12 || fixed.size() != 3)
        return false;
    std::copy_n(parameters.begin(), 9, a.begin());
    // Folds the centre into one offset, o = t + c - A c, the form CornerError expects. With a
    // scale of 1.04 along x, c = 10 and t = 0 the offset is 10 - 10.4 = -0.4, and the centre still
    // maps to 10.4 - 0.4 = 10.
    for (int r = 0; r < 3; ++r)
        o[r] = parameters[9 + r] + fixed[r] - (a[3 * r] * fixed[0] + a[3 * r + 1] * fixed[1] + a[3 * r + 2] * fixed[2]);
    return true;
}

// The floor: RegisterAffine's three stages as a plain ITK program on the bench's own voxels.
namespace plain_itk {

using Image = itk::Image<float, 3>;
using Metric = itk::MattesMutualInformationImageToImageMetric<Image, Image>;
using Interpolator = itk::LinearInterpolateImageFunction<Image, double>;
using StepOptimizer = itk::RegularStepGradientDescentOptimizer;
using Transform = itk::Transform<double, 3, 3>;
// The metric draws its samples at random; the parameters can agree to 1e-9 only if the draws are
// repeated exactly.
constexpr int Seed = 76926294;

// What one floor run leaves behind. The arrays are indexed by stage: 0 translation (3 parameters),
// 1 rigid (6), 2 affine (12), the same order as OursRun::results, so main can compare them index
// by index.
struct Result {
    std::vector<double> parameters[3];
    double seconds[3] = {0.0, 0.0, 0.0};
    double cpuSeconds[3] = {0.0, 0.0, 0.0};
    // The optimizers' iterations: translation, rigid, then each affine level.
    std::vector<unsigned long> iterations;
};

// The voxels as an image without a copy; the frame the drivers give a volume: origin = size / 2.
Image::Pointer Wrap(std::vector<float>& voxels) {
    auto image = Image::New();
    Image::RegionType region;
    region.SetSize(
        {{static_cast<itk::SizeValueType>(Grid.dimensions[0]), static_cast<itk::SizeValueType>(Grid.dimensions[1]),
          static_cast<itk::SizeValueType>(Grid.dimensions[2])}});
    image->SetRegions(region);
    Image::SpacingType spacing;
    Image::PointType origin;
    for (unsigned axis = 0; axis < 3; ++axis) {
        spacing[axis] = Grid.spacing[axis];
        // Gives 96, 96 and 72 mm. This is not the frame of the MetaImage files, so the floor's
        // parameters are compared with ours directly and not put through CornerError.
        origin[axis] = Grid.dimensions[axis] * Grid.spacing[axis] * 0.5;
    }
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    // The false leaves ownership with the vector. The vector must outlive the image and must not
    // be resized while the image is in use, or the image would read freed memory.
    image->GetPixelContainer()->SetImportPointer(voxels.data(), voxels.size(), false);
    return image;
}

// Mattes with the translation and affine stages' settings: 128 bins, 100000 samples above 0.04,
// the fixed seed, 2N - 1 work units (N the hardware threads: the drivers' count outside the program).
Metric::Pointer SettingsMetric() {
    auto metric = Metric::New();
    metric->SetNumberOfHistogramBins(128);
    metric->SetNumberOfSpatialSamples(100000);
    metric->SetFixedImageSamplesIntensityThreshold(0.04f);
    metric->SetComputeGradient(true);
    // This generator is shared by the whole process and keeps its state from stage to stage and
    // round to round. Seeding it for each metric makes a later round start from the same state as
    // the first.
    itk::Statistics::MersenneTwisterRandomVariateGenerator::GetInstance()->SetSeed(Seed);
    metric->ReinitializeSeed(Seed);
    // hardware_concurrency may return 0, and then the lower bound gives one work unit. With 8
    // hardware threads the count is 15. The metric sums per work unit, so another count can change
    // the rounding of the result.
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    metric->SetNumberOfWorkUnits(static_cast<itk::ThreadIdType>(std::max(1, 2 * processors - 1)));
    return metric;
}

// A template because the single-level and the multi-resolution method are separate ITK classes
// that merely share these setters. The method keeps its own references, so a caller may pass a
// temporary smart pointer, as Run does with SettingsMetric().
template <typename Method>
void Connect(Method* method, itk::SingleValuedNonLinearOptimizer* optimizer,
             itk::ImageToImageMetric<Image, Image>* metric, Transform* transform, Image* fixed, Image* moving) {
    method->SetMetric(metric);
    method->SetOptimizer(optimizer);
    method->SetInterpolator(Interpolator::New());
    method->SetTransform(transform);
    method->SetFixedImage(fixed);
    method->SetMovingImage(moving);
    method->SetFixedImageRegion(fixed->GetLargestPossibleRegion());
}

// The resampled moving image and fixed minus it (rescaled to 0..1 or not), as each stage makes them.
void Resample(Image* fixed, Image* moving, const Transform* transform, float outside, bool rescaleDifferences) {
    // The images are thrown away; they are computed so that the floor's time includes the same
    // work as our stages.
    auto resample = itk::ResampleImageFilter<Image, Image>::New();
    resample->SetInput(moving);
    resample->SetTransform(transform);
    resample->SetOutputParametersFromImage(fixed);
    resample->SetDefaultPixelValue(outside);
    auto subtract = itk::SubtractImageFilter<Image, Image, Image>::New();
    subtract->SetInput1(fixed);
    subtract->SetInput2(resample->GetOutput());
    if (!rescaleDifferences) {
        // ITK filters compute on demand: this Update pulls the resampling through the subtraction,
        // and without it neither would run. The rescaling branch does the same from its own last
        // filter.
        subtract->Update();
        return;
    }
    auto rescale = itk::RescaleIntensityImageFilter<Image, Image>::New();
    rescale->SetInput(subtract->GetOutput());
    rescale->SetOutputMinimum(0.0f);
    rescale->SetOutputMaximum(1.0f);
    rescale->Update();
}

// The affine stage's step limits per level: 16 and 2.5 first, then the step reached and a tenth
// of the minimum.
class LevelLimits : public itk::Command {
  public:
    using Self = LevelLimits;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    // The method sends the iteration event before each level is optimized, so limits set here
    // apply to the level about to start.
    void Execute(itk::Object* caller, const itk::EventObject& event) override {
        auto* method = static_cast<itk::MultiResolutionImageRegistrationMethod<Image, Image>*>(caller);
        if (!itk::IterationEvent().CheckEvent(&event))
            return;
        auto* optimizer = static_cast<StepOptimizer*>(method->GetModifiableOptimizer());
        // At the start of level 1 or 2 the optimizer still holds the count of the level just
        // finished. No event follows the last level, so Run adds that count after Update.
        if (method->GetCurrentLevel() > 0)
            iterations->push_back(optimizer->GetCurrentIteration());
        if (method->GetCurrentLevel() == 0) {
            optimizer->SetMaximumStepLength(16.0);
            optimizer->SetMinimumStepLength(2.5);
        } else {
            // The minimum goes 2.5, 0.25, 0.025. If level 0 ends by its step length, nine
            // reductions by 0.8 take 16 to about 2.15, and level 1 starts there instead of jumping
            // back to a coarse step.
            optimizer->SetMaximumStepLength(optimizer->GetCurrentStepLength());
            optimizer->SetMinimumStepLength(optimizer->GetMinimumStepLength() / 10.0);
        }
    }
    // The base class declares this overload pure virtual, so it has to exist even though the event
    // arrives through the other one.
    void Execute(const itk::Object*, const itk::EventObject&) override {}
    // Where the iterations of each finished level go.
    std::vector<unsigned long>* iterations = nullptr;

  protected:
    LevelLimits() = default;
};

std::vector<double> ToVector(const itk::OptimizerParameters<double>& parameters) {
    return std::vector<double>(parameters.begin(), parameters.end());
}

// Runs the stages in order on two wrapped images that they share. Each stage's objects live in a
// block that closes before its time is taken, so their destruction counts too. The vectors are not
// const because ITK's import pointer is not; both must stay alive for the whole call.
Result Run(std::vector<float>& fixedVoxels, std::vector<float>& movingVoxels) {
    Result result;
    const Image::Pointer fixed = Wrap(fixedVoxels);
    const Image::Pointer moving = Wrap(movingVoxels);
    using Method = itk::ImageRegistrationMethod<Image, Image>;

    // Wrapping the images is left out of the time, just as RunOurs builds its volumes before
    // starting its clock.
    auto start = Clock::now();
    double cpuStart = CpuSeconds();
    {
        auto transform = itk::TranslationTransform<double, 3>::New();
        auto optimizer = StepOptimizer::New();
        auto method = Method::New();
        Connect(method.GetPointer(), optimizer, SettingsMetric(), transform, fixed, moving);
        Method::ParametersType initial(3);
        initial.Fill(0.0);
        method->SetInitialTransformParameters(initial);
        // The optimizer halves its step by default when the gradient turns back: 16 halvings take
        // 5.0 below 0.0001 and end the stage, unless the 2048 iterations run out first.
        optimizer->SetMaximumStepLength(5.0);
        optimizer->SetMinimumStepLength(0.0001);
        optimizer->SetNumberOfIterations(2048);
        method->Update();
        result.parameters[0] = ToVector(method->GetLastTransformParameters());
        result.iterations.push_back(optimizer->GetCurrentIteration());
        Resample(fixed, moving, transform, 0.1f, true);
    }
    result.seconds[0] = SecondsSince(start);
    result.cpuSeconds[0] = CpuSeconds() - cpuStart;

    start = Clock::now();
    cpuStart = CpuSeconds();
    using VersorTransform = itk::VersorRigid3DTransform<double>;
    // Declared outside the block because the affine stage reads its matrix. The translation
    // stage's result is not passed on; this stage starts again from the images.
    auto rigid = VersorTransform::New();
    {
        auto initializer = itk::CenteredVersorTransformInitializer<Image, Image>::New();
        initializer->SetTransform(rigid);
        initializer->SetFixedImage(fixed);
        initializer->SetMovingImage(moving);
        // Starts from the centres of mass. Both images have the same geometry, so their geometric
        // centres would coincide and give no starting translation.
        initializer->MomentsOn();
        initializer->InitializeTransform();
        auto optimizer = itk::VersorRigid3DTransformOptimizer::New();
        // The library's metric defaults but a fixed seed.
        auto metric = Metric::New();
        metric->ReinitializeSeed(Seed);
        auto method = Method::New();
        Connect(method.GetPointer(), optimizer, metric, rigid, fixed, moving);
        // Must follow InitializeTransform, which writes the centre and translation into the
        // transform; taken earlier, these parameters would miss them.
        method->SetInitialTransformParameters(rigid->GetParameters());
        itk::VersorRigid3DTransformOptimizer::ScalesType scales(6);
        // The optimizer divides the gradient by the scales. The first three parameters are the
        // versor's, without unit, and the last three are in millimetres; 0.0001 weights the
        // translations 10000 times more, so they can move under a step limit of 0.1.
        for (unsigned i = 0; i < 6; ++i)
            scales[i] = i < 3 ? 1.0 : 0.0001;
        optimizer->SetScales(scales);
        optimizer->SetMaximumStepLength(0.1);
        optimizer->SetMinimumStepLength(0.000001);
        optimizer->SetNumberOfIterations(4096);
        // So small that in practice the step length or the iteration limit ends the stage, not a
        // flat gradient.
        optimizer->SetGradientMagnitudeTolerance(1e-35);
        method->Update();
        result.parameters[1] = ToVector(method->GetLastTransformParameters());
        result.iterations.push_back(optimizer->GetCurrentIteration());
        Resample(fixed, moving, rigid, 0.0f, false);
    }
    result.seconds[1] = SecondsSince(start);
    result.cpuSeconds[1] = CpuSeconds() - cpuStart;

    start = Clock::now();
    cpuStart = CpuSeconds();
    {
        using AffineTransform = itk::AffineTransform<double, 3>;
        auto transform = AffineTransform::New();
        // Only the rigid stage's rotation is carried over. The initializer below leaves the matrix
        // alone but sets centre and translation from the centres of mass, so the order of the two
        // does not lose the rotation.
        transform->SetMatrix(rigid->GetMatrix());
        auto initializer = itk::CenteredTransformInitializer<AffineTransform, Image, Image>::New();
        initializer->SetTransform(transform);
        initializer->SetFixedImage(fixed);
        initializer->SetMovingImage(moving);
        initializer->MomentsOn();
        initializer->InitializeTransform();
        auto optimizer = StepOptimizer::New();
        auto method = itk::MultiResolutionImageRegistrationMethod<Image, Image>::New();
        Connect(method.GetPointer(), optimizer, SettingsMetric(), transform, fixed, moving);
        method->SetInitialTransformParameters(transform->GetParameters());
        StepOptimizer::ScalesType scales(12);
        // The nine matrix entries keep full scale; the translations in millimetres get a weight a
        // million times larger.
        for (unsigned i = 0; i < 12; ++i)
            scales[i] = i < 9 ? 1.0 : 0.000001;
        optimizer->SetScales(scales);
        // Starting values only: LevelLimits puts 16 and 2.5 in their place before the first level
        // is optimized.
        optimizer->SetMaximumStepLength(1.0);
        optimizer->SetMinimumStepLength(0.0001);
        optimizer->SetNumberOfIterations(4096);
        optimizer->SetRelaxationFactor(0.8);
        // Mattes returns the negated mutual information, so a better match is a smaller value.
        optimizer->MinimizeOn();
        auto levels = LevelLimits::New();
        // A plain pointer into the result, which outlives the Update call below; it has to be set
        // before level 1 begins, when the observer first writes through it.
        levels->iterations = &result.iterations;
        method->AddObserver(itk::IterationEvent(), levels);
        // The pyramid's default schedule shrinks the images by 4, 2 and 1, so x is worked on with
        // 32, 64 and then 128 voxels.
        method->SetNumberOfLevels(3);
        method->Update();
        result.parameters[2] = ToVector(method->GetLastTransformParameters());
        result.iterations.push_back(optimizer->GetCurrentIteration());
        Resample(fixed, moving, transform, 0.1f, true);
    }
    result.seconds[2] = SecondsSince(start);
    result.cpuSeconds[2] = CpuSeconds() - cpuStart;
    return result;
}

} // namespace plain_itk

// One run of RegisterAffine(0, 1) on a fresh set of the two volumes, the driver's stages being
// our three pipelines, each kept with its result and time.
struct OursRun {
    // The driver's own answer; it decides the exit status of the full comparison.
    bool done = false;
    // Covers the whole RegisterAffine call, so it also holds the driver's work around the stages
    // and exceeds the sum of stageSeconds.
    double seconds = 0.0;
    double cpuSeconds = 0.0;
    double error = 0.0;
    RegistrationResult results[3];
    double stageSeconds[3] = {0.0, 0.0, 0.0};
};

OursRun RunOurs(const std::vector<float>& fixedVoxels, const std::vector<float>& movingVoxels, const AffineMap& known) {
    OursRun run;
    auto fixed = PhantomVolume(fixedVoxels);
    auto moving = PhantomVolume(movingVoxels);
    auto set = std::make_shared<VolumeTexture>(std::make_shared<Camera>(), nullptr);
    // The order matters: the fixed volume becomes index 0 and the moving one index 1, as
    // RegisterAffine(0, 1) names them.
    set->AddVolume(fixed);
    set->AddVolume(moving);
    using Pipeline = RegistrationResult (*)(const FloatVolumePointer&, const FloatVolumePointer&,
                                            const std::shared_ptr<BasicVolumeTexture>&);
    // Wraps a pipeline so that its result and time land in the run. The wrapper refers to the
    // local run, while index and pipeline are copied because they end with this call.
    const auto stage = [&run](int index, Pipeline pipeline) {
        return [&run, index, pipeline](FloatVolumePointer fixedImage, FloatVolumePointer movingImage,
                                       std::shared_ptr<BasicVolumeTexture> volume) {
            const auto start = Clock::now();
            // Stored before the success check, so a failing stage still leaves its result and time
            // in the run.
            run.results[index] = pipeline(fixedImage, movingImage, volume);
            run.stageSeconds[index] = SecondsSince(start);
            // As the installed stages do: a failed run fails the driver.
            if (!run.results[index].success)
                throw std::runtime_error("registration stage failed: " + run.results[index].failure);
        };
    };
    SetRegistrationStages(
        {stage(0, RegisterTranslation), stage(1, RegisterVersorRigid), stage(2, RegisterAffineMultiResolution)});
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    run.done = set->RegisterAffine(0, 1);
    run.seconds = SecondsSince(start);
    run.cpuSeconds = CpuSeconds() - cpuStart;
    // Takes the wrappers out again, since they refer to a local that ends with this function.
    SetRegistrationStages({});
    // The found map is read from the moving volume. In the row-major 4 x 4 matrix the translation
    // sits at 3, 7 and 11, and the other entries of the first three rows form the 3 x 3 part.
    const Matrix4d m = TextureMatrixToRowMajor(moving->GetTextureMatrix());
    run.error = CornerError({m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]}, {m[3], m[7], m[11]}, known);
    return run;
}

// Lists of different length give infinity, so a stage that left no parameters fails the 1e-9 limit
// instead of passing as equal.
double LargestDifference(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size())
        return HUGE_VAL;
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

} // namespace

// Both are timed in turns, ours first in the first round and the floor first in the second, and
// each one's best round counts, so a machine busy with other work weighs on both alike.
// "ours" or "floor" runs only that one once (for a profiler).
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    // The scale applies first: a point at x = 50 goes to 52 before it is rotated and shifted. A
    // rigid map cannot undo the scale, so the affine stage has real work to do.
    const AffineMap known = phantoms::RotationMap(dicom_fixtures::RegistrationAxis, dicom_fixtures::RegistrationDegrees,
                                                  {0.0, 0.0, 0.0}, dicom_fixtures::RegistrationTranslation)
                                .After(phantoms::ScaleMap({1.04, 1.0, 1.0}));
    std::vector<float> fixedVoxels = phantoms::SamplePhantom(Grid);
    std::vector<float> movingVoxels = phantoms::SamplePhantom(Grid, known);
    const auto printFloor = [](const plain_itk::Result& floor) {
        std::printf("%.2f s (translation %.2f s, rigid %.2f s, affine %.2f s; processor %.1f s)",
                    floor.seconds[0] + floor.seconds[1] + floor.seconds[2], floor.seconds[0], floor.seconds[1],
                    floor.seconds[2], floor.cpuSeconds[0] + floor.cpuSeconds[1] + floor.cpuSeconds[2]);
    };
    const auto printOurs = [](const OursRun& run) {
        std::printf("%.2f s (translation %.2f s, rigid %.2f s, affine %.2f s; processor %.1f s)", run.seconds,
                    run.stageSeconds[0], run.stageSeconds[1], run.stageSeconds[2], run.cpuSeconds);
    };
    // This path writes no files, starts no plastimatch and prints no summary row; any other
    // argument falls through to the full comparison.
    if (only == "floor" || only == "ours") {
        if (only == "floor")
            printFloor(plain_itk::Run(fixedVoxels, movingVoxels));
        else
            printOurs(RunOurs(fixedVoxels, movingVoxels, known));
        std::printf("\n");
        return 0;
    }

    const std::string folder = (std::filesystem::temp_directory_path() / "oculent-registration-bench").string();
    // Clears what an interrupted run may have left, so an old xform.txt cannot be read as this
    // run's result.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    WriteMetaImage(folder + "/fixed.mha", fixedVoxels);
    WriteMetaImage(folder + "/moving.mha", movingVoxels);
    WriteCommandFile(folder + "/register.txt", folder);

    // An even number, so that each side goes first equally often.
    constexpr int Rounds = 2;
    std::vector<OursRun> ours;
    std::vector<plain_itk::Result> floors;
    int status = 0;
    double peer = HUGE_VAL;
    for (int round = 0; round < Rounds; ++round) {
        if (round % 2 == 0)
            ours.push_back(RunOurs(fixedVoxels, movingVoxels, known));
        floors.push_back(plain_itk::Run(fixedVoxels, movingVoxels));
        if (round % 2 == 1)
            ours.push_back(RunOurs(fixedVoxels, movingVoxels, known));
        std::string output;
        const auto peerStart = Clock::now();
        // The time includes the program's start and its reading and writing of files, which ours
        // does not. The shortest time is kept, while the status and xform.txt are those of the
        // last round.
        status = dicom_fixtures::RunProgram({"plastimatch", "register", folder + "/register.txt"}, &output);
        peer = std::min(peer, SecondsSince(peerStart));
    }
    std::array<double, 9> a{};
    Point3 o{};
    std::string peerText;
    // A missing or failed plastimatch changes only this text; neither the exit status nor the
    // summary row depends on it.
    if (status != 0)
        peerText = "plastimatch register: not run (status " + std::to_string(status) + "; ./bench.sh installs it)";
    else if (!ReadAffine(folder + "/xform.txt", a, o))
        peerText = "plastimatch register: no affine transform in its output";
    else {
        char text[160];
        std::snprintf(text, sizeof(text), "plastimatch register %.2f s, %.3f mm", peer, CornerError(a, o, known));
        peerText = text;
    }
    // Must come after ReadAffine, which needs the transform file in this folder.
    std::filesystem::remove_all(folder);

    bool done = true;
    double oursBest = HUGE_VAL, floorBest = HUGE_VAL, finalDifference = 0.0, anyDifference = 0.0;
    for (const OursRun& run : ours) {
        done = done && run.done;
        oursBest = std::min(oursBest, run.seconds);
        // Each of our runs is held against each floor run, four pairs in two rounds, so a result
        // that varies between rounds shows up as a difference too.
        for (const plain_itk::Result& floor : floors) {
            finalDifference =
                std::max(finalDifference, LargestDifference(run.results[2].parameters, floor.parameters[2]));
            // Looks at the earlier stages as well, to show where a difference begins; only the
            // final one counts in the summary row.
            for (int k = 0; k < 3; ++k)
                anyDifference =
                    std::max(anyDifference, LargestDifference(run.results[k].parameters, floor.parameters[k]));
        }
    }
    for (const plain_itk::Result& floor : floors)
        floorBest = std::min(floorBest, floor.seconds[0] + floor.seconds[1] + floor.seconds[2]);

    std::printf("registration 128x128x96 of 1.5 mm, rigid map + 4 %% scale: ours (RegisterAffine, %s) %.2f s, %.3f mm; "
                "%s (largest error at the body's box corners)\n",
                done ? "Done" : "Registration Failed", oursBest, ours.front().error, peerText.c_str());
    std::printf("ours by round:");
    for (const OursRun& run : ours) {
        std::printf(" ");
        printOurs(run);
    }
    std::printf("\nfloor (plain ITK, RegisterAffine's stages and settings) by round:");
    for (const plain_itk::Result& floor : floors) {
        std::printf(" ");
        printFloor(floor);
    }
    std::printf("\nfloor: iterations (translation, rigid, affine levels)");
    for (unsigned long n : floors.front().iterations)
        std::printf(" %lu", n);
    std::printf("; ITK threads %u; largest parameter difference to ours: final %.3g, any stage %.3g\n",
                itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads(), finalDifference, anyDifference);
    // For example, 5.4 s against 5.0 s gives 1.08 and passes, while 5.6 s gives 1.12 and does not.
    const double ratio = oursBest / floorBest;
    PrintSummaryRow("registration 128x128x96 (RegisterAffine vs plain ITK, best of 2; parameters within 1e-9)",
                    SummaryText("%.2f s", oursBest),
                    SummaryText("%.2f s, parameter difference %.3g", floorBest, finalDifference), ratio, "<= 1.10",
                    done && ratio <= 1.10 && finalDifference <= 1e-9);
    // The exit status tells only whether the registrations finished; a missed time or parameter
    // limit appears in the summary row alone.
    return done ? 0 : 1;
}
