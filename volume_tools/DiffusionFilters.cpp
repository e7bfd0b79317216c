/*
 * Supplies the work-unit count, the smoothing and the stop mechanism for the diffusion filters.
 * Stopping rests on one process-wide counter: a stage remembers its value, and an observer on each
 * filter compares the two whenever the filter reports an event. A difference sets the filter's
 * abort flag.
 */
#include "volume_tools/DiffusionFilters.h"

#include <itkCommand.h>
#include <itkGradientAnisotropicDiffusionImageFilter.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "gui/DisplayState.h"
#include "volume_tools/DTICalculator.h"

namespace diffusion {

namespace {

// Only ever incremented, so a stage that remembered 3 is stopped once the count is 4, while a
// stage starting then remembers 4 and runs on.
std::atomic<uint64_t> stopGeneration{0};

class StopWatch : public itk::Command {
  public:
    using Self = StopWatch;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);

    // ITK calls this overload for events from a non-const filter; both end in the same check.
    void Execute(itk::Object* caller, const itk::EventObject& event) override {
        Execute(static_cast<const itk::Object*>(caller), event);
    }
    void Execute(const itk::Object* caller, const itk::EventObject&) override {
        if (!StopRequested(generation))
            return;
        // The filter is the caller; aborting is the one change an observer may make.
        auto* filter = const_cast<itk::ProcessObject*>(dynamic_cast<const itk::ProcessObject*>(caller));
        if (filter)
            filter->AbortGenerateDataOn();
    }

    uint64_t generation = 0;

  protected:
    StopWatch() = default;
};

} // namespace

// Eight processors give 15 units and one gives 1. If the hardware count is unknown and comes back
// as 0, the formula yields -1 and the lower limit makes it 1.
itk::ThreadIdType WorkUnits() {
    int64_t processors = ProcessorCount;
    if (processors <= 0)
        processors = static_cast<int64_t>(std::thread::hardware_concurrency());
    return static_cast<itk::ThreadIdType>(std::max<int64_t>(1, 2 * processors - 1));
}

uint64_t StopGeneration() {
    return stopGeneration.load();
}
void RaiseStopGeneration() {
    stopGeneration.fetch_add(1);
}
bool StopRequested(uint64_t generation) {
    return stopGeneration.load() != generation;
}

void WatchStop(itk::ProcessObject* filter, uint64_t generation) {
    auto watch = StopWatch::New();
    watch->generation = generation;
    // The filter holds a counted reference to the observer, so the local pointer may go.
    filter->AddObserver(itk::ProgressEvent(), watch);
    filter->AddObserver(itk::StartEvent(), watch);
    if (StopRequested(generation))
        filter->AbortGenerateDataOn();
}

double TimeStepOf(const DiffusionScalarImage* image) {
    return ComputeDiffusionTimeStep(image);
}

DiffusionScalarPointer Smooth(const DiffusionScalarPointer& image, uint64_t generation) {
    using Filter = itk::GradientAnisotropicDiffusionImageFilter<DiffusionScalarImage, DiffusionScalarImage>;
    auto filter = Filter::New();
    filter->SetInput(image);
    filter->SetNumberOfWorkUnits(WorkUnits());
    filter->SetTimeStep(TimeStepOf(image.GetPointer()));
    WatchStop(filter, generation);
    filter->Update();
    DiffusionScalarPointer output = filter->GetOutput();
    // Cuts the result loose from the local filter, so that it stands alone once this function
    // returns.
    output->DisconnectPipeline();
    return output;
}

} // namespace diffusion
