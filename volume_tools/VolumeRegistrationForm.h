// Manual registration: the moving volume (any volume of a set) over the set's first, fixed
// volume in an axial, a sagittal and a coronal view, the fixed one through the yellow table and
// the moving one through the blue table, with a pan toggle and zoom buttons shared by the
// views. The volume list's "Align" opens it with AlignVolume. Main thread.
#pragma once

#include <memory>

#include "gui/Form.h"

class BasicVolumeTexture;
class PictureButton;
class PictureToggleButton;
class RegistrationVolumeViewAxial;
class RegistrationVolumeViewCoronal;
class RegistrationVolumeViewSagittal;

class VolumeRegistrationForm : public Form {
  public:
    static constexpr double ZoomInFactor = 1.1;
    static constexpr double ZoomOutFactor = 0.9090909090909091;

    VolumeRegistrationForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                           int32_t height);

    // Binds the pan toggle to the shared pan mode.
    void OnUpdate() override;
    // Zoom and pan only while the atlas view exists; the close box gives the set's current and
    // first volumes their own tables back and hides the form.
    void EventOccured(Control* sender) override;

    // Hides every volume of the moving volume's set but its first (yellow) and the moving one
    // (blue), and shows the moving one in the three views. With no volume or no set it only
    // shows the form.
    virtual void AlignVolume(const std::shared_ptr<BasicVolumeTexture>& moving);

    PictureToggleButton* GetPanToggle() const { return panToggle_; }
    PictureButton* GetZoomInButton() const { return zoomIn_; }
    PictureButton* GetZoomOutButton() const { return zoomOut_; }
    RegistrationVolumeViewAxial* GetAxialView() const { return axial_; }
    RegistrationVolumeViewSagittal* GetSagittalView() const { return sagittal_; }
    RegistrationVolumeViewCoronal* GetCoronalView() const { return coronal_; }

  private:
    PictureToggleButton* panToggle_ = nullptr;
    PictureButton* zoomIn_ = nullptr;
    PictureButton* zoomOut_ = nullptr;
    RegistrationVolumeViewAxial* axial_ = nullptr;
    RegistrationVolumeViewSagittal* sagittal_ = nullptr;
    RegistrationVolumeViewCoronal* coronal_ = nullptr;
};
