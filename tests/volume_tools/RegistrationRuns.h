// The registration runs of the run tests: real ITK registrations on the 64 x 64 x 48 phantom of
// 2 mm voxels, each with what it left behind.
#pragma once

#include <glm/mat4x4.hpp>

#include <string>
#include <vector>

#include "PhantomVolumes.h"
#include "volume_tools/RegistrationPipelines.h"

namespace registration_runs {

struct StageRun {
    phantom_volumes::PhantomPair pair;
    phantom_volumes::AffineMap known;
    RegistrationResult result;
    bool driverDone = false;
    glm::dmat4 textureMatrix{1.0};
    std::string log;
    // The moving volume's texture matrix after each iteration of the stage's optimizer.
    std::vector<glm::dmat4> iterationMatrices;
    // Driver runs: the moving volume's texture matrix after each stage.
    std::vector<glm::dmat4> stageMatrices;
};

const phantoms::PhantomGrid& AccuracyGrid();
phantom_volumes::AffineMap TranslationMap();
phantom_volumes::AffineMap RigidMap();

// RegisterTranslation on the pair moved by TranslationMap.
StageRun TranslationRun();
// RegisterVersorRigid on the pair moved by RigidMap.
StageRun RigidRun();
// RegisterAffine(0, 1) through the installed stages on the pair moved by RigidMap.
StageRun DriverRun();
// The same on the pair moved by RigidMap after a 4 % scale along x.
StageRun ScaledDriverRun();

// The centred-frame matrix of a volume's texture matrix.
Matrix4d TextureMatrixOf(const std::shared_ptr<BasicVolumeTexture>& volume);
std::vector<std::string> VolumeNames(VolumeTexture& set);

} // namespace registration_runs
