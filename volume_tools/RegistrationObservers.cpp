// The iteration observers of the three pipelines and the multi-resolution level command.
#include <string>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "render/BasicVolumeTexture.h"
#include "volume_tools/RegistrationInternals.h"

namespace registration {

namespace {

std::string IterationText(unsigned long iteration, double value) {
    return FormatString("%lu", iteration) + "\t" + ToString(value);
}

} // namespace

// The placement is the right-hand factor, so it acts on a point first and the registration map
// follows. The pipelines use the same product for their final matrix. Without a volume nothing is
// written.
void IterationObserver::WriteTextureMatrix(const Matrix4d& matrix) const {
    if (volume)
        volume->SetTextureMatrix(RowMajorToTextureMatrix(matrix) * placement);
}

// The cast and the event check make this a no-op for another kind of caller or event. The
// non-const overload in the base class forwards here, so both ways of invoking the command end in
// this code.
void BasicCommandIterationUpdate::Execute(const itk::Object* caller, const itk::EventObject& event) {
    const auto* optimizer = dynamic_cast<const StepOptimizer*>(caller);
    if (!optimizer || !itk::IterationEvent().CheckEvent(&event))
        return;
    // A pure translation has the same offset about any centre, so the centre isn't needed here.
    const Matrix4d matrix = ToCentredFrames(TranslationParametersToMatrix(optimizer->GetCurrentPosition()), frames);
    Log(IterationText(optimizer->GetCurrentIteration(), optimizer->GetValue()) + "\t\n" + MatrixToString(matrix));
    WriteTextureMatrix(matrix);
}

void VersorCommandIterationUpdate::Execute(const itk::Object* caller, const itk::EventObject& event) {
    // The versor optimizer is not a StepOptimizer, although both share a regular-step base, so a
    // cast to the other type would make this observer silent.
    const auto* optimizer = dynamic_cast<const VersorOptimizer*>(caller);
    if (!optimizer || !itk::IterationEvent().CheckEvent(&event))
        return;
    WriteTextureMatrix(ToCentredFrames(VersorParametersToMatrix(optimizer->GetCurrentPosition(), centre), frames));
    Log(IterationText(optimizer->GetCurrentIteration(), optimizer->GetValue()));
}

void AffineCommandIterationUpdate::Execute(const itk::Object* caller, const itk::EventObject& event) {
    const auto* optimizer = dynamic_cast<const StepOptimizer*>(caller);
    if (!optimizer || !itk::IterationEvent().CheckEvent(&event))
        return;
    // The observer's centre must be the transform's fixed parameters. An empty one counts as the
    // origin, and the offset would lose its c - A c part.
    const Matrix4d matrix = ToCentredFrames(AffineParametersToMatrix(optimizer->GetCurrentPosition(), centre), frames);
    Log(IterationText(optimizer->GetCurrentIteration(), optimizer->GetValue()) + "\t\n" + MatrixToString(matrix));
    WriteTextureMatrix(matrix);
}

// The work sits in the non-const overload because it changes the optimizer; the const one is
// empty.
void MultiResolutionCommand::Execute(itk::Object* caller, const itk::EventObject& event) {
    auto* method = dynamic_cast<MultiResolutionMethod*>(caller);
    if (!method || !itk::IterationEvent().CheckEvent(&event))
        return;
    auto* optimizer = dynamic_cast<StepOptimizer*>(method->GetModifiableOptimizer());
    if (!optimizer)
        return;
    const unsigned long level = method->GetCurrentLevel();
    Log(std::string(37, '-') + "\n" + "MultiResolution Level : " + FormatString("%lu", level) + "\n");
    // Level 0 replaces the limits set by the pipeline. Later levels start from the step the
    // previous one ended with and may refine ten times further: the minimum goes 2.5, 0.25, 0.025
    // over three levels.
    if (level == 0) {
        optimizer->SetMaximumStepLength(16.0);
        optimizer->SetMinimumStepLength(2.5);
    } else {
        optimizer->SetMaximumStepLength(optimizer->GetCurrentStepLength());
        optimizer->SetMinimumStepLength(optimizer->GetMinimumStepLength() / 10.0);
    }
}

} // namespace registration
