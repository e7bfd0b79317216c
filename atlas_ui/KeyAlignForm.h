// KeyAlignForm: the alignment tool. Four large key views of the current body area (axial,
// 3-D, sagittal, coronal) beside a column of buttons that pan, zoom, switch the align mode,
// run an automatic registration (only with "--reg") and reset; with them the user fits the
// atlas template to the scan volume. Starts hidden.
//
// Show and Hide may be called from a worker (the RT import shows this form): the hidden flag
// changes at once, the other steps (switches, focus, structures) are posted to the main task
// queue.
#pragma once

#include <memory>
#include <optional>

#include "gui/Form.h"

class KeyControl3D;
class KeyControlAxial;
class KeyControlCoronal;
class KeyControlSagittal;
class PictureButton;
class PictureToggleButton;
struct DrawSettings;

class KeyAlignForm : public Form {
  public:
    static constexpr int32_t EscapeKey = 256 + 27;

    // Reads SemiAutoRegistration: "ButtonAutoRegister" exists only with "--reg".
    KeyAlignForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);

    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    // Focus, align and pan mode off, the atlas's 2-D and 3-D displays off, shown and raised.
    void Show() override;
    // Align and pan mode off, every structure hidden on both sides, the displays Show switched
    // off given back as they were, hidden.
    void Hide() override;
    // Escape acts as the close box; every key counts as taken.
    bool OnKey(int32_t code) override;
    // Nothing is saved.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    KeyControl3D* GetKey3D() const { return key3D_; }
    KeyControlAxial* GetAxialKey() const { return axialKey_; }
    KeyControlSagittal* GetSagittalKey() const { return sagittalKey_; }
    KeyControlCoronal* GetCoronalKey() const { return coronalKey_; }
    PictureToggleButton* GetRecenterToggle() const { return recenterToggle_; }
    PictureToggleButton* GetTranslateToggle() const { return translateToggle_; }
    PictureToggleButton* GetAlignToggle() const { return alignToggle_; }
    PictureButton* GetZoomInButton() const { return zoomInButton_; }
    PictureButton* GetZoomOutButton() const { return zoomOutButton_; }
    // Null without "--reg".
    PictureButton* GetAutoButton() const { return autoButton_; }
    PictureButton* GetResetButton() const { return resetButton_; }

  private:
    void ShowSteps();
    void HideSteps();
    void StartAutoRegistration();
    void Reset();

    KeyControl3D* key3D_ = nullptr;
    KeyControlAxial* axialKey_ = nullptr;
    KeyControlSagittal* sagittalKey_ = nullptr;
    KeyControlCoronal* coronalKey_ = nullptr;
    PictureToggleButton* recenterToggle_ = nullptr;
    PictureToggleButton* translateToggle_ = nullptr;
    PictureToggleButton* alignToggle_ = nullptr;
    PictureButton* zoomInButton_ = nullptr;
    PictureButton* zoomOutButton_ = nullptr;
    PictureButton* autoButton_ = nullptr;
    PictureButton* resetButton_ = nullptr;
    // The record the toggles point into, kept alive until the next binding.
    std::shared_ptr<DrawSettings> bound_;
    // The atlas view's displays as Show found them, for Hide to give back to the same record (a
    // body area loaded meanwhile brings settings of its own). Empty while the form holds none.
    struct HeldDisplays {
        std::weak_ptr<DrawSettings> settings;
        bool enabled2D = true;
        bool enabled3D = false;
    };
    std::optional<HeldDisplays> heldDisplays_;
};

// The automatic registration of the atlas view's volume set (fixed volume 0, moving volume 1),
// run on the worker; false when there is no set or the driver failed. Never throws.
bool RunAutoRegistration();
