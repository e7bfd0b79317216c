// The set's registration drivers and the wrapping of volumes as ITK images. ITK's headers stay
// in this file.
#include <itkImage.h>
#include <itkMacro.h>

#include <mutex>
#include <stdexcept>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "gui/ControlLifetime.h"
#include "gui/DisplayState.h"
#include "gui/MessageBoxForm.h"
#include "gui/ProgressBarForm.h"
#include "gui/RootControl.h"
#include "render/BasicVolumeTexture.h"
#include "render/RegistrationStages.h"
#include "render/VolumeTexture.h"

namespace {

std::mutex stagesMutex;
RegistrationStages installedStages;

// A step of a run that cannot go on; the text is the logged reason.
class RegistrationFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One run's frame: the log scope and the progress form, opened together and always closed
// together, however the run ends.
class RegistrationRun {
  public:
    explicit RegistrationRun(const char* driver) : driver_(driver) {
        LogEnter("Starting Rigid registration");
        try {
            const int32_t top = GuiSize.height / 2 - 10;
            const int32_t left = GuiSize.width / 2 - (GuiSize.width / 4) / 2;
            form_ = MakeSharedControl<ProgressBarForm>(RootControl::Instance(), "FileProgressBarForm", top, left);
            form_->Open(0);
        } catch (...) {
            // The run goes on without a form; the drivers only report through it.
            form_.reset();
        }
    }
    ~RegistrationRun() {
        if (form_)
            form_->Hide();
        LogLeave("Stopping Rigid registration");
    }
    RegistrationRun(const RegistrationRun&) = delete;
    RegistrationRun& operator=(const RegistrationRun&) = delete;

    void SetText(const char* text) {
        if (form_)
            form_->SetText(text);
    }

    // Wraps the volume or fails the run.
    FloatVolumePointer Image(const std::shared_ptr<BasicVolumeTexture>& volume, const char* which) {
        FloatVolumePointer image = VolumeToImage(volume);
        if (!image)
            throw RegistrationFailure(std::string(which) + " volume cannot be registered");
        return image;
    }

    void Fail(int line, const std::string& reason) noexcept {
        try {
            SetText("Registration Failed");
            Log(FormatString("* %d|%s %s", line, driver_, reason.c_str()));
            ShowMessage("The registration failed. See the log for details.", "Error");
        } catch (...) {
            // A failure while reporting a failure has nowhere left to go.
        }
    }

  private:
    const char* driver_;
    std::shared_ptr<ProgressBarForm> form_;
};

const RegistrationStages::Stage& Require(const RegistrationStages::Stage& stage) {
    if (!stage)
        throw RegistrationFailure("Registration stage not available");
    return stage;
}

// Runs the body inside the run's frame; true when it ended without an exception.
template <typename Body> bool Run(const char* driver, Body&& body) noexcept {
    try {
        RegistrationRun run(driver);
        try {
            body(run);
            run.SetText("Done");
            return true;
        } catch (const itk::ExceptionObject& e) {
            run.Fail(__LINE__, std::string("ITK exception: ") + e.GetDescription());
        } catch (const std::exception& e) {
            run.Fail(__LINE__, e.what());
        } catch (...) {
            run.Fail(__LINE__, "Unknown exception");
        }
    } catch (...) {
        // Opening or closing the frame failed (the log itself); nothing is left to report to.
    }
    return false;
}

} // namespace

void SetRegistrationStages(const RegistrationStages& stages) {
    std::lock_guard<std::mutex> lock(stagesMutex);
    installedStages = stages;
}

RegistrationStages GetRegistrationStages() {
    std::lock_guard<std::mutex> lock(stagesMutex);
    return installedStages;
}

FloatVolumePointer VolumeToImage(const std::shared_ptr<BasicVolumeTexture>& volume) {
    if (!volume)
        return {};
    ScopedLock lock(volume->volumeLock);
    const int32_t width = volume->width, height = volume->height, depth = volume->depth;
    const bool sized = width > 0 && height > 0 && depth > 0;
    const size_t count =
        sized ? static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(depth) : 0;
    // Released or never filled voxels, or colour voxels, cannot be read as one float per voxel.
    if (!sized || volume->VoxelsReleased() || volume->Components() == 4 || volume->voxels.size() != count) {
        Log(FormatString("* %d|VolumeToImage Volume has no voxels", __LINE__));
        return {};
    }
    auto image = FloatVolume::New();
    FloatVolume::RegionType region;
    region.SetIndex({{0, 0, 0}});
    region.SetSize({{static_cast<itk::SizeValueType>(width), static_cast<itk::SizeValueType>(height),
                     static_cast<itk::SizeValueType>(depth)}});
    image->SetRegions(region);
    FloatVolume::SpacingType spacing;
    FloatVolume::PointType origin;
    for (unsigned axis = 0; axis < 3; ++axis) {
        spacing[axis] = volume->spacing[static_cast<int>(axis)];
        origin[axis] = volume->size[static_cast<int>(axis)] * 0.5;
    }
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    // The container reads the volume's own array and never frees it.
    image->GetPixelContainer()->SetImportPointer(volume->voxels.data(), count, false);
    image->Modified();
    return image;
}

bool VolumeTexture::RegisterRigid(const VolumePointer& moving) {
    const std::vector<VolumePointer> volumes = GetVolumes();
    if (volumes.size() < 2 || !moving || moving == volumes[0])
        return false;
    const VolumePointer fixed = volumes[0];
    return Run("VolumeTexture::RegisterRigid", [&](RegistrationRun& run) {
        const RegistrationStages stages = GetRegistrationStages();
        const auto& versor = Require(stages.versorRigid);
        run.SetText("Loading Fixed");
        const FloatVolumePointer fixedImage = run.Image(fixed, "Fixed");
        run.SetText("Loading Moving");
        const FloatVolumePointer movingImage = run.Image(moving, "Moving");
        // Both start where the fixed volume's own geometry puts it in the body.
        const glm::dmat4 placement = fixed->GetPlacementMatrix();
        {
            ScopedLock lock(transformLock_);
            registrationPlacement_ = placement;
        }
        SetInverseTransform(glm::dmat4(1.0));
        fixed->SetTextureMatrix(placement);
        moving->SetTextureMatrix(placement);
        run.SetText("Registering Versor");
        versor(fixedImage, movingImage, moving);
    });
}

bool VolumeTexture::RegisterAffine(uint32_t fixedIndex, uint32_t movingIndex) {
    const std::vector<VolumePointer> volumes = GetVolumes();
    // Indices above INT32_MAX (negative read as signed) are beyond any list.
    if (volumes.size() < 2 || fixedIndex >= volumes.size() || movingIndex >= volumes.size())
        return false;
    const VolumePointer fixed = volumes[fixedIndex];
    const VolumePointer moving = volumes[movingIndex];
    if (!fixed || !moving)
        return false;
    return Run("VolumeTexture::RegisterAffine", [&](RegistrationRun& run) {
        const RegistrationStages stages = GetRegistrationStages();
        const auto& translation = Require(stages.translation);
        const auto& versor = Require(stages.versorRigid);
        const auto& affine = Require(stages.affineMultiResolution);
        run.SetText("Loading Fixed");
        const FloatVolumePointer fixedImage = run.Image(fixed, "Fixed");
        run.SetText("Loading Moving");
        const FloatVolumePointer movingImage = run.Image(moving, "Moving");
        const glm::dmat4 placement = fixed->GetPlacementMatrix();
        {
            ScopedLock lock(transformLock_);
            registrationPlacement_ = placement;
        }
        run.SetText("Registering Translation");
        translation(fixedImage, movingImage, moving);
        run.SetText("Registering Versor");
        versor(fixedImage, movingImage, moving);
        run.SetText("Affine Registering");
        affine(fixedImage, movingImage, moving);
    });
}

glm::dmat4 VolumeTexture::GetRegistrationPlacement() {
    ScopedLock lock(transformLock_);
    return registrationPlacement_;
}

void VolumeTexture::SaveAlignment() {
    ScopedLock lock(volumeLock_);
    for (const auto& volume : volumes_)
        if (volume)
            volume->SaveAlignment();
}

void VolumeTexture::LoadAlignment() {
    ScopedLock lock(volumeLock_);
    for (const auto& volume : volumes_)
        if (volume)
            volume->LoadAlignment();
}
