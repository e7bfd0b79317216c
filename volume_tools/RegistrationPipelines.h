// The three automatic registration pipelines the set's registration drivers run (translation,
// versor rigid, multi-resolution affine), declared without ITK. Each works on deep copies of the
// two images, logs its iterations, writes the found map into the moving volume's texture matrix
// and adds the resampled moving image and the image differences to the moving volume's set.
#pragma once

#include <glm/mat4x4.hpp>

#include <memory>
#include <string>
#include <vector>

#include "navigation/VectorText.h"
#include "render/ItkImages.h"

class BasicVolumeTexture;

struct RegistrationResult {
    // The run ended and its results were made (the rigid stage also after a failed run).
    bool success = false;
    // The exception text of a failed run; empty when the run succeeded.
    std::string failure;
    // The transform's last parameters and its fixed parameters (the centre).
    std::vector<double> parameters;
    std::vector<double> fixedParameters;
    // The found map from the fixed volume's centred frame to the moving volume's, as written
    // into the moving volume (by the end step, or by the rigid stage's last observer call).
    Matrix4d matrix{};
};

// Empty result and no work when the moving volume is in no volume set.
RegistrationResult RegisterTranslation(const FloatVolumePointer& fixed, const FloatVolumePointer& moving,
                                       const std::shared_ptr<BasicVolumeTexture>& movingVolume);
RegistrationResult RegisterVersorRigid(const FloatVolumePointer& fixed, const FloatVolumePointer& moving,
                                       const std::shared_ptr<BasicVolumeTexture>& movingVolume);
RegistrationResult RegisterAffineMultiResolution(const FloatVolumePointer& fixed, const FloatVolumePointer& moving,
                                                 const std::shared_ptr<BasicVolumeTexture>& movingVolume);

// Hands the three pipelines to the drivers (SetRegistrationStages). A stage throws when its
// pipeline reports a failed run, so the driver reports "Registration Failed".
void InstallRegistrationStages();

// The pipelines' matrices are row-major (value 4r + c at row r, column c); the volumes keep
// column-major ones. These two cross that boundary.
glm::dmat4 RowMajorToTextureMatrix(const Matrix4d& matrix);
Matrix4d TextureMatrixToRowMajor(const glm::dmat4& matrix);
