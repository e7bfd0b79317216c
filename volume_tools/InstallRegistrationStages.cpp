// The pipelines as the drivers' stages. A pipeline keeps its own catch and returns an empty
// result; here a failed run becomes an exception, so the driver reports it instead of "Done".
#include <itkImage.h>

#include <stdexcept>
#include <string>

#include "render/RegistrationStages.h"
#include "volume_tools/RegistrationPipelines.h"

namespace {

void Require(const RegistrationResult& result, const char* stage) {
    if (result.success)
        return;
    throw std::runtime_error(
        std::string(stage) + " registration failed" +
        (result.failure.empty() ? std::string(": the moving volume is in no volume set") : ": " + result.failure));
}

} // namespace

void InstallRegistrationStages() {
    RegistrationStages stages;
    stages.translation = [](FloatVolumePointer fixed, FloatVolumePointer moving,
                            std::shared_ptr<BasicVolumeTexture> movingVolume) {
        Require(RegisterTranslation(fixed, moving, movingVolume), "Translation");
    };
    stages.versorRigid = [](FloatVolumePointer fixed, FloatVolumePointer moving,
                            std::shared_ptr<BasicVolumeTexture> movingVolume) {
        Require(RegisterVersorRigid(fixed, moving, movingVolume), "Rigid");
    };
    stages.affineMultiResolution = [](FloatVolumePointer fixed, FloatVolumePointer moving,
                                      std::shared_ptr<BasicVolumeTexture> movingVolume) {
        Require(RegisterAffineMultiResolution(fixed, moving, movingVolume), "Affine");
    };
    SetRegistrationStages(stages);
}
