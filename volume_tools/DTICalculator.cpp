/*
 * Takes a diffusion series through import, brain mask and colour stages, running each on its own
 * worker. A starter claims the stage's busy flag, the worker runs the stage body inside RunStage,
 * and BusyScope frees the flag when the body ends. Stages pass images through the locked setters
 * and getters, so the next stage sees a finished image or none. Storing tensors or a mask also
 * tries the colour stage, which needs both and returns early when one is absent. The import form's
 * polling makes up for a start refused because the stage was still busy.
 */
#include "volume_tools/DTICalculator.h"

#include <itkBinaryBallStructuringElement.h>
#include <itkBinaryDilateImageFilter.h>
#include <itkBinaryErodeImageFilter.h>
#include <itkBinomialBlurImageFilter.h>
#include <itkChangeInformationImageFilter.h>
#include <itkConnectedThresholdImageFilter.h>
#include <itkGradientAnisotropicDiffusionImageFilter.h>
#include <itkImageMomentsCalculator.h>
#include <itkMaskImageFilter.h>
#include <itkMinimumMaximumImageCalculator.h>

#include <limits>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Workers.h"
#include "gui/ProgressBarForm.h"
#include "gui/Redraw.h"
#include "render/ItkGlobals.h"
#include "rt/TensorToRGBFloatImageFilter.h"
#include "rt/itkSampleChannelFilter.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/ScanImportJobs.h"
#include "volume_tools/DiffusionFilters.h"
#include "volume_tools/ImportDTISeries.h"

// The images shared between stages, reached under lock_. In a full run b0 is stored twice, first
// as imported and then with the voxels outside the mask zeroed. The fa image is cut from the
// fourth channel of rgb, so neither exists before a mask does.
struct DTICalculator::Images {
    DiffusionMaskPointer mask;
    DiffusionScalarPointer b0;
    DiffusionTensorPointer tensors;
    DiffusionScalarPointer fa;
    DiffusionRGBAPointer rgb;
};

namespace {

// Clears a busy flag on every way out of a stage.
class BusyScope {
  public:
    // The starter has already set the flag, so the constructor just remembers it; setting it here
    // instead would leave a gap in which a second start could slip through. The reference stays
    // valid because the worker's lambda owns the calculator.
    explicit BusyScope(std::atomic<bool>& flag) : flag_(flag) {}
    ~BusyScope() { flag_.store(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    std::atomic<bool>& flag_;
};

// A stage's body with ITK's and the standard library's exceptions logged: the stage then ends as
// a failed one.
template <typename Body> void RunStage(const char* stage, Body body) {
    // The handlers go from the most derived type to the least: ProcessAborted is an
    // ExceptionObject, which is a std::exception, so another order would log a requested stop as a
    // failure. The outcome is not returned, so a caller that needs it must inspect its own result,
    // as Import does.
    try {
        PrepareItkGlobals();
        body();
    } catch (const itk::ProcessAborted&) {
        Log(std::string("DTI ") + stage + " stopped");
    } catch (const itk::ExceptionObject& error) {
        Log(std::string("DTI ") + stage + " failed: " + error.GetDescription());
    } catch (const std::exception& error) {
        Log(std::string("DTI ") + stage + " failed: " + error.what());
    }
}

std::shared_ptr<ProgressBarForm> OpenProgress(const std::string& text, int32_t steps) {
    auto form = OpenJobProgressForm("DoCalculateMaskProgressBar", text);
    form->GetBar()->Reset(steps);
    return form;
}

// Call this before the filter's Update, and once for each filter of a chain: an observer hears the
// events of the filter it was added to, not those of its neighbours.
template <typename Filter> void Prepare(Filter* filter, uint64_t generation) {
    filter->SetNumberOfWorkUnits(diffusion::WorkUnits());
    diffusion::WatchStop(filter, generation);
}

} // namespace

double ComputeDiffusionTimeStep(const DiffusionScalarImage* image) {
    if (!image || image->GetLargestPossibleRegion().GetNumberOfPixels() == 0)
        return 0.01;
    double smallest = std::numeric_limits<double>::max();
    for (unsigned i = 0; i < 3; ++i)
        smallest = std::min(smallest, static_cast<double>(image->GetSpacing()[i]));
    // ITK's stability limit in three dimensions is the smallest spacing over 2^4, and the
    // subtraction keeps the step just below it. Spacings of 2, 2 and 2.5 leave 2 as the smallest
    // and give slightly less than 0.125.
    return (smallest - 2.220446049250313e-16) / 16.0;
}

// The thread count is a snapshot for callers to read; Prepare asks WorkUnits afresh for each
// filter.
DTICalculator::DTICalculator()
    : images_(std::make_unique<Images>()), threadCount_(static_cast<int32_t>(diffusion::WorkUnits())) {}

// Defined here because Images is incomplete in the header and unique_ptr needs the full type to
// delete it.
DTICalculator::~DTICalculator() = default;

// Only moves the shared count on and returns; the filters notice it at their next event, so they
// may still be running afterwards.
void DTICalculator::StopAll() {
    diffusion::RaiseStopGeneration();
}

void DTICalculator::StartImport(const std::shared_ptr<ImportDicomSeries>& series) {
    {
        std::lock_guard lock(lock_);
        series_ = series;
    }
    if (importBusy_.exchange(true))
        return;
    // Cleared after the busy test, so a refused start does not wipe the verdict of an import that
    // is running.
    importFailed_.store(false);
    const std::string programFolder = WorkingDirectory;
    // Taken here: a stop asked before the worker runs still ends it.
    const uint64_t generation = diffusion::StopGeneration();
    // The captured shared pointer keeps the calculator alive until the worker ends, even if the
    // form drops its own meanwhile. On an object no shared_ptr owns, shared_from_this throws.
    StartWorker("DTI import", [self = shared_from_this(), programFolder, generation] {
        BusyScope busy(self->importBusy_);
        self->Import(programFolder, generation);
    });
}

void DTICalculator::Import(const std::string& programFolder) {
    Import(programFolder, diffusion::StopGeneration());
}

void DTICalculator::Import(const std::string& programFolder, uint64_t generation) {
    auto series = GetSeries();
    if (!series) {
        importFailed_.store(true);
        return;
    }
    DiffusionImportResult result;
    // RunStage swallows the exception after logging it, which leaves the result empty, so the test
    // below catches a thrown failure as well as an import that returned no images.
    RunStage("import", [&] { result = diffusion::ImportUntilStopped(series, programFolder, generation); });
    if (!result.first || !result.second) {
        importFailed_.store(true);
        ResultPublished();
    }
    // The tensors go in before the B0 because the form starts the brain mask as soon as it sees a
    // B0; the colour stage that follows the mask then finds its tensors. A null tensor pointer
    // makes the colour stage return without work.
    SetTensors(result.first);
    SetB0(result.second);
}

void DTICalculator::StartBrainMask() {
    if (maskBusy_.exchange(true))
        return;
    StartWorker("DTI brain mask", [self = shared_from_this()] {
        BusyScope busy(self->maskBusy_);
        RunStage("brain mask", [&] { self->ComputeBrainMask(); });
    });
}

void DTICalculator::StartColourImage() {
    if (colourBusy_.exchange(true))
        return;
    StartWorker("DTI colour image", [self = shared_from_this()] {
        BusyScope busy(self->colourBusy_);
        RunStage("colour image", [&] { self->BuildColourImage(); });
    });
}

// Grows a region from the centre of gravity of the smoothed B0, trims it by an erosion and a
// dilation, then publishes the mask and a masked B0. Any early return or exception before SetMask
// leaves the stored images as they were.
void DTICalculator::ComputeBrainMask() {
    // One count serves the whole stage, so a stop that arrives between two filters still aborts
    // the later one.
    const uint64_t generation = diffusion::StopGeneration();
    DiffusionScalarPointer b0 = GetB0();
    if (!b0)
        return;
    auto progress = OpenProgress("Calculating Brain Mask", 12);
    ProgressBarControl* bar = progress->GetBar();

    auto extremes = itk::MinimumMaximumImageCalculator<DiffusionScalarImage>::New();
    extremes->SetImage(b0);
    extremes->Compute();
    const float maximum = extremes->GetMaximum();
    bar->Increment();

    // The centre is weighted by intensity and given in physical coordinates, hence the conversion
    // to a voxel index below. ITK throws here when the intensities sum to zero, which ends the
    // stage without a mask.
    auto moments = itk::ImageMomentsCalculator<DiffusionScalarImage>::New();
    moments->SetImage(b0);
    moments->Compute();
    const auto centre = moments->GetCenterOfGravity();
    bar->Increment();

    using Smoother = itk::GradientAnisotropicDiffusionImageFilter<DiffusionScalarImage, DiffusionScalarImage>;
    auto smoother = Smoother::New();
    smoother->SetInput(b0);
    smoother->SetTimeStep(ComputeDiffusionTimeStep(b0.GetPointer()));
    Prepare(smoother.GetPointer(), generation);
    auto blur = itk::BinomialBlurImageFilter<DiffusionScalarImage, DiffusionScalarImage>::New();
    blur->SetInput(smoother->GetOutput());
    blur->SetRepetitions(2);
    Prepare(blur.GetPointer(), generation);
    // Nothing in the chain has run until this call, which pulls the smoothing and then the blur.
    blur->Update();
    DiffusionScalarPointer smoothed = blur->GetOutput();
    bar->Increment();

    itk::Point<double, 3> centrePoint;
    for (unsigned i = 0; i < 3; ++i)
        centrePoint[i] = centre[i];
    DiffusionScalarImage::IndexType seed;
    if (!smoothed->TransformPhysicalPointToIndex(centrePoint, seed)) {
        Log("DTI brain mask: the centre of gravity lies outside the B0; no mask");
        return;
    }
    bar->Increment();

    using Grow = itk::ConnectedThresholdImageFilter<DiffusionScalarImage, DiffusionMaskImage>;
    auto grow = Grow::New();
    grow->SetInput(smoothed);
    grow->SetSeed(seed);
    // The bound is read once, so a later change of the threshold does not reach this run. With a
    // bound of 60, voxels from 60 up to the maximum join if they connect to the seed; an equally
    // bright but separate area stays out.
    grow->SetLower(MaskLowerBound.load());
    grow->SetUpper(maximum);
    grow->SetReplaceValue(255);
    Prepare(grow.GetPointer(), generation);
    bar->Increment();

    using Ball = itk::BinaryBallStructuringElement<unsigned char, 3>;
    // Eroding by 2 cuts thin bridges between the brain and its surroundings, and dilating by 1
    // gives back part of the loss. Away from the image border, a slab 10 voxels thick shrinks to 6
    // and ends at 8.
    Ball erodeBall;
    erodeBall.SetRadius(2);
    erodeBall.CreateStructuringElement();
    auto erode = itk::BinaryErodeImageFilter<DiffusionMaskImage, DiffusionMaskImage, Ball>::New();
    erode->SetInput(grow->GetOutput());
    erode->SetKernel(erodeBall);
    erode->SetErodeValue(255);
    Prepare(erode.GetPointer(), generation);
    Ball dilateBall;
    dilateBall.SetRadius(1);
    dilateBall.CreateStructuringElement();
    auto dilate = itk::BinaryDilateImageFilter<DiffusionMaskImage, DiffusionMaskImage, Ball>::New();
    dilate->SetInput(erode->GetOutput());
    dilate->SetKernel(dilateBall);
    dilate->SetDilateValue(255);
    Prepare(dilate.GetPointer(), generation);
    // Runs the growing, the erosion and the dilation in one go, which is why the bar moves several
    // steps afterwards.
    dilate->Update();
    DiffusionMaskPointer mask = dilate->GetOutput();
    // The mask outlives these local filters, so it is cut loose from them before it is shared.
    mask->DisconnectPipeline();
    for (int i = 0; i < 6; ++i)
        bar->Increment();

    // From here the colour stage may run on another worker beside the rest of this method; both
    // only read the mask.
    SetMask(mask);
    bar->Increment();

    // The masked B0 is a new image, so holders of the earlier one keep it unchanged, and the form
    // recognises the replacement by its different pointer.
    auto masking = itk::MaskImageFilter<DiffusionScalarImage, DiffusionMaskImage, DiffusionScalarImage>::New();
    masking->SetInput(b0);
    masking->SetMaskImage(mask);
    Prepare(masking.GetPointer(), generation);
    masking->Update();
    DiffusionScalarPointer masked = masking->GetOutput();
    masked->DisconnectPipeline();
    SetB0(masked);
    bar->Increment();
}

// Colours the tensors, masks the result and splits the FA image from it. The mask is applied once,
// before the split, so both outputs are zero outside it.
void DTICalculator::BuildColourImage() {
    const uint64_t generation = diffusion::StopGeneration();
    DiffusionTensorPointer tensors = GetTensors();
    DiffusionMaskPointer mask = GetMask();
    if (!tensors || !mask)
        return;
    auto progress = OpenProgress("Building RGB Image of Tensors...", 10);
    ProgressBarControl* bar = progress->GetBar();

    auto colour = TensorToRGBFloatImageFilter::New();
    colour->SetInput(tensors);
    Prepare(colour.GetPointer(), generation);
    colour->Update();
    DiffusionRGBAPointer rgb = colour->GetOutput();
    for (int i = 0; i < 4; ++i)
        bar->Increment();

    // The colour image's spacing and direction on a copy: the shared mask stays as it is.
    auto geometry = itk::ChangeInformationImageFilter<DiffusionMaskImage>::New();
    geometry->SetInput(mask);
    geometry->SetOutputSpacing(rgb->GetSpacing());
    geometry->SetOutputDirection(rgb->GetDirection());
    geometry->ChangeSpacingOn();
    geometry->ChangeDirectionOn();
    // MaskImageFilter throws when its inputs do not occupy the same physical space. Spacing and
    // direction are copied above, but the origin is not, so the mask's origin must already match
    // that of the colour image.
    geometry->ChangeOriginOff();
    geometry->ChangeRegionOff();
    bar->Increment();

    progress->SetText("Masking Image...");
    auto masking = itk::MaskImageFilter<DiffusionRGBAImage, DiffusionMaskImage, DiffusionRGBAImage>::New();
    masking->SetInput(rgb);
    masking->SetMaskImage(geometry->GetOutput());
    Prepare(masking.GetPointer(), generation);
    masking->Update();
    DiffusionRGBAPointer masked = masking->GetOutput();
    masked->DisconnectPipeline();
    SetRGB(masked);
    for (int i = 0; i < 3; ++i)
        bar->Increment();

    if (masked) {
        auto channel = itk::SampleChannelFilter<DiffusionRGBAImage, DiffusionScalarImage>::New();
        channel->SetInput(masked);
        // Channels count from 0, so this is the fourth component of the colour pixel.
        channel->SetChannel(3);
        Prepare(channel.GetPointer(), generation);
        channel->Update();
        DiffusionScalarPointer fa = channel->GetOutput();
        fa->DisconnectPipeline();
        SetFA(fa);
    }
    bar->Increment();
}

void DTICalculator::ResultPublished() {
    // The import form takes each result, and starts the next step, in its frame update: a result
    // published by a worker asks for that frame, or the chain would wait for the next input.
    RequestRedrawFromWorker();
}

void DTICalculator::SetMask(const DiffusionMaskPointer& mask) {
    {
        std::lock_guard lock(lock_);
        images_->mask = mask;
    }
    ResultPublished();
    // Started after the mask is stored, so that the worker's GetMask finds it.
    StartColourImage();
}

DiffusionMaskPointer DTICalculator::GetMask() {
    std::lock_guard lock(lock_);
    return images_->mask;
}

void DTICalculator::SetB0(const DiffusionScalarPointer& b0) {
    std::lock_guard lock(lock_);
    images_->b0 = b0;
    ResultPublished();
}

DiffusionScalarPointer DTICalculator::GetB0() {
    std::lock_guard lock(lock_);
    return images_->b0;
}

void DTICalculator::SetTensors(const DiffusionTensorPointer& tensors) {
    {
        std::lock_guard lock(lock_);
        images_->tensors = tensors;
    }
    ResultPublished();
    // Does nothing useful until a mask exists; it matters when the tensors arrive after the mask.
    StartColourImage();
}

DiffusionTensorPointer DTICalculator::GetTensors() {
    std::lock_guard lock(lock_);
    return images_->tensors;
}

void DTICalculator::SetFA(const DiffusionScalarPointer& fa) {
    std::lock_guard lock(lock_);
    images_->fa = fa;
    ResultPublished();
}

DiffusionScalarPointer DTICalculator::GetFA() {
    std::lock_guard lock(lock_);
    return images_->fa;
}

void DTICalculator::SetRGB(const DiffusionRGBAPointer& rgb) {
    std::lock_guard lock(lock_);
    images_->rgb = rgb;
    ResultPublished();
}

DiffusionRGBAPointer DTICalculator::GetRGB() {
    std::lock_guard lock(lock_);
    return images_->rgb;
}

std::shared_ptr<ImportDicomSeries> DTICalculator::GetSeries() {
    std::lock_guard lock(lock_);
    return series_;
}
