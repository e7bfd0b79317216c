/*
 * Binds the shared view code to the axial orientation: each override passes the axial constant to
 * the base, which does all the arithmetic, so handles turn about z and move the volume in x and y.
 */
#include "volume_tools/RegistrationVolumeViewAxial.h"

RegistrationVolumeViewAxial::RegistrationVolumeViewAxial(Control* parent, const std::string& name, int32_t top,
                                                         int32_t left, int32_t width, int32_t height)
    : RegistrationVolumeViewBase(parent, name, top, left, width, height) {
    mode = multi_volume::Axial;
}

void RegistrationVolumeViewAxial::DrawContent() {
    DrawPanned(manual_registration::Axial);
}

void RegistrationVolumeViewAxial::OnLeftDrag(MouseEventArgs& event) {
    DragView(manual_registration::Axial, event);
}

// The false selects the fixed click step, so the event's movement has no effect here and a null
// event works too.
void RegistrationVolumeViewAxial::RotateClick(DragButton* handle, MouseEventArgs* event) {
    ApplyHandle(manual_registration::Axial, handle, false, event);
}

void RegistrationVolumeViewAxial::RotateDrag(DragButton* handle, MouseEventArgs* event) {
    ApplyHandle(manual_registration::Axial, handle, true, event);
}

void RegistrationVolumeViewAxial::TranslateClick(DragButton* handle, MouseEventArgs* event) {
    ApplyHandle(manual_registration::Axial, handle, false, event);
}

void RegistrationVolumeViewAxial::TranslateDrag(DragButton* handle, MouseEventArgs* event) {
    ApplyHandle(manual_registration::Axial, handle, true, event);
}
