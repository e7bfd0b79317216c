// The manual registration's sagittal view: rotations about the x axis, translations in its plane,
// and the sagittal pan components. Main thread.
#pragma once

#include "volume_tools/RegistrationVolumeViewBase.h"

class RegistrationVolumeViewSagittal : public RegistrationVolumeViewBase {
  public:
    RegistrationVolumeViewSagittal(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                   int32_t height);

    void DrawContent() override;
    // A drag on the view itself: pans with pan mode on, else translates as "no handle".
    void OnLeftDrag(MouseEventArgs& event) override;

    void RotateClick(DragButton* handle, MouseEventArgs* event) override;
    void RotateDrag(DragButton* handle, MouseEventArgs* event) override;
    void TranslateClick(DragButton* handle, MouseEventArgs* event) override;
    void TranslateDrag(DragButton* handle, MouseEventArgs* event) override;
};
