/*
 * Sends drawing, view drags and handle events to the base with the sagittal constant, under which
 * horizontal movement acts on y, vertical movement on z, and rotation steps have the opposite sign
 * to the other two views.
 */
#include "volume_tools/RegistrationVolumeViewSagittal.h"

RegistrationVolumeViewSagittal::RegistrationVolumeViewSagittal(Control* parent, const std::string& name, int32_t top,
                                                               int32_t left, int32_t width, int32_t height)
    : RegistrationVolumeViewBase(parent, name, top, left, width, height) {
    mode = multi_volume::Sagittal;
}

void RegistrationVolumeViewSagittal::DrawContent() {
    DrawPanned(manual_registration::Sagittal);
}

void RegistrationVolumeViewSagittal::OnLeftDrag(MouseEventArgs& event) {
    DragView(manual_registration::Sagittal, event);
}

void RegistrationVolumeViewSagittal::RotateClick(DragButton* handle, MouseEventArgs* event) {
    ApplyHandle(manual_registration::Sagittal, handle, false, event);
}

// Dragging the left handle by (6, 2) turns the volume by (6 - 2) / 2 = 2 degrees, where the
// coronal view would turn it by -2.
void RegistrationVolumeViewSagittal::RotateDrag(DragButton* handle, MouseEventArgs* event) {
    ApplyHandle(manual_registration::Sagittal, handle, true, event);
}

void RegistrationVolumeViewSagittal::TranslateClick(DragButton* handle, MouseEventArgs* event) {
    ApplyHandle(manual_registration::Sagittal, handle, false, event);
}

void RegistrationVolumeViewSagittal::TranslateDrag(DragButton* handle, MouseEventArgs* event) {
    ApplyHandle(manual_registration::Sagittal, handle, true, event);
}
