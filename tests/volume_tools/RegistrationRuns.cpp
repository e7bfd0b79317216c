/*
 * Makes a phantom pair moved by a known map, registers it, and gathers what the run left behind in
 * a StageRun. The direct path calls one pipeline with its optimizer overridden by a recording one,
 * while the driver path wraps the installed stages and goes through RegisterAffine. Both go
 * through state outside the run, the Recorded() record or the installed stages, and reset it
 * before they return.
 */
#include "RegistrationRuns.h"

#include "ItkOverrides.h"
#include "TestLog.h"
#include "render/RegistrationStages.h"
#include "tools/dicom_fixtures/FixtureSets.h"
#include "volume_tools/RegistrationInternals.h"

namespace registration_runs {

using namespace phantom_volumes;
using itk_overrides::Recorded;
using itk_overrides::RecordingOptimizer;
using itk_overrides::ScopedOverride;
using testing_support::TestLog;

const phantoms::PhantomGrid& AccuracyGrid() {
    static const phantoms::PhantomGrid grid{{64, 64, 48}, {2.0, 2.0, 2.0}};
    return grid;
}

AffineMap TranslationMap() {
    // A turn of 0 degrees leaves the shift alone: 4, -3 and 2 mm are 2, -1.5 and 1 voxels of the 2
    // mm grid, so one axis falls between voxels.
    return phantoms::RotationMap({0.0, 0.0, 1.0}, 0.0, {0.0, 0.0, 0.0}, {4.0, -3.0, 2.0});
}

AffineMap RigidMap() {
    return phantoms::RotationMap(dicom_fixtures::RegistrationAxis, dicom_fixtures::RegistrationDegrees, {0.0, 0.0, 0.0},
                                 dicom_fixtures::RegistrationTranslation);
}

Matrix4d TextureMatrixOf(const std::shared_ptr<BasicVolumeTexture>& volume) {
    return TextureMatrixToRowMajor(volume->GetTextureMatrix());
}

std::vector<std::string> VolumeNames(VolumeTexture& set) {
    std::vector<std::string> names;
    for (const auto& volume : set.GetVolumes())
        names.push_back(volume->name);
    return names;
}

namespace {

template <typename Optimizer, typename Pipeline> StageRun DirectRun(const AffineMap& known, Pipeline pipeline) {
    StageRun run{MakePair(AccuracyGrid(), known), known, {}, false, glm::dmat4(1.0), {}, {}, {}};
    TestLog log;
    {
        ScopedOverride<Optimizer, RecordingOptimizer<Optimizer>> recording;
        // Must come before the pipeline call: it names the volume of this run and starts with an
        // empty matrix list.
        Recorded() = {run.pair.moving, {}};
        run.result = pipeline(VolumeToImage(run.pair.fixed), VolumeToImage(run.pair.moving), run.pair.moving);
        run.iterationMatrices = Recorded().matrices;
        Recorded() = {};
    }
    run.textureMatrix = run.pair.moving->GetTextureMatrix();
    run.log = log.Text();
    return run;
}

StageRun DriverRunOn(const AffineMap& known) {
    StageRun run{MakePair(AccuracyGrid(), known), known, {}, false, glm::dmat4(1.0), {}, {}, {}};
    InstallRegistrationStages();
    // The installed stages, each followed by a look at the moving volume.
    const RegistrationStages installed = GetRegistrationStages();
    // The wrapper copies the stage but refers to the local run, so it must not stay installed once
    // this function returns; the empty SetRegistrationStages call below takes it out.
    const auto watched = [&run](const RegistrationStages::Stage& stage) {
        return [&run, stage](FloatVolumePointer fixed, FloatVolumePointer moving,
                             std::shared_ptr<BasicVolumeTexture> volume) {
            stage(fixed, moving, volume);
            run.stageMatrices.push_back(volume->GetTextureMatrix());
        };
    };
    SetRegistrationStages(
        {watched(installed.translation), watched(installed.versorRigid), watched(installed.affineMultiResolution)});
    TestLog log;
    run.driverDone = run.pair.set->RegisterAffine(0, 1);
    run.log = log.Text();
    run.textureMatrix = run.pair.moving->GetTextureMatrix();
    // The driver reports only a bool, so the matrix is read back from the volume; success and
    // parameters of the result keep their defaults in driver runs.
    run.result.matrix = TextureMatrixToRowMajor(run.textureMatrix);
    SetRegistrationStages({});
    return run;
}

} // namespace

StageRun TranslationRun() {
    return DirectRun<registration::StepOptimizer>(TranslationMap(), [](auto fixed, auto moving, auto volume) {
        return RegisterTranslation(fixed, moving, volume);
    });
}

StageRun RigidRun() {
    return DirectRun<registration::VersorOptimizer>(
        RigidMap(), [](auto fixed, auto moving, auto volume) { return RegisterVersorRigid(fixed, moving, volume); });
}

StageRun DriverRun() {
    return DriverRunOn(RigidMap());
}

StageRun ScaledDriverRun() {
    // The scale acts first and the rigid map second: a point at x = 50 mm goes to 52 mm and is
    // then turned and shifted.
    return DriverRunOn(RigidMap().After(phantoms::ScaleMap({1.04, 1.0, 1.0})));
}

} // namespace registration_runs
