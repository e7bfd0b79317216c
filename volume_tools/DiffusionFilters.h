// The ITK side shared by the diffusion-tensor files and their tests: the work units every filter
// runs with, the stop watch that aborts running filters at shutdown, and the smoothing of a
// float volume. Includes ITK: never include it from a widely included header.
#pragma once

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkProcessObject.h>
#include <itkRGBAPixel.h>

#include <cstdint>

#include "rt/DiffusionImages.h"
#include "volume_tools/ImportDTISeries.h"

namespace diffusion {

// max(1, 2N - 1), N = ProcessorCount, else the hardware's thread count.
itk::ThreadIdType WorkUnits();

// The count of DTICalculator::StopAll calls. A stage takes it when it starts; its filters are
// aborted once the count has moved on (stages started later run normally).
uint64_t StopGeneration();
void RaiseStopGeneration();
bool StopRequested(uint64_t generation);
// Aborts the filter at its next progress report once a stop was asked after the generation;
// ITK then throws ProcessAborted out of its Update. Also aborts it at once when the stop came
// before.
void WatchStop(itk::ProcessObject* filter, uint64_t generation);

// The anisotropic-diffusion time step of a float image (see ComputeDiffusionTimeStep).
double TimeStepOf(const DiffusionScalarImage* image);
// One iteration of gradient anisotropic diffusion (conductance 1) with the time step above.
DiffusionScalarPointer Smooth(const DiffusionScalarPointer& image, uint64_t generation);

// ImportDTISeries whose filters stop once a stop is asked after the generation.
DiffusionImportResult ImportUntilStopped(const std::shared_ptr<ImportDicomSeries>& series,
                                         const std::string& programFolder, uint64_t generation,
                                         std::string* reason = nullptr);

} // namespace diffusion
