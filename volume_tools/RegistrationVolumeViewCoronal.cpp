/*
 * Supplies the coronal orientation to the shared view code: drawing, view drags and handle events
 * all reach the base with the same constant, which selects rotation about y and movement and
 * panning in x and z.
 */
#include "volume_tools/RegistrationVolumeViewCoronal.h"

RegistrationVolumeViewCoronal::RegistrationVolumeViewCoronal(Control* parent, const std::string& name, int32_t top,
                                                             int32_t left, int32_t width, int32_t height)
    : RegistrationVolumeViewBase(parent, name, top, left, width, height) {
    // This enum is separate from the one passed to the base's methods; both must name the same
    // plane, or the picture and the handle steps would disagree.
    mode = multi_volume::Coronal;
}

void RegistrationVolumeViewCoronal::DrawContent() {
    DrawPanned(manual_registration::Coronal);
}

void RegistrationVolumeViewCoronal::OnLeftDrag(MouseEventArgs& event) {
    DragView(manual_registration::Coronal, event);
}

void RegistrationVolumeViewCoronal::RotateClick(DragButton* handle, MouseEventArgs* event) {
    ApplyHandle(manual_registration::Coronal, handle, false, event);
}

void RegistrationVolumeViewCoronal::RotateDrag(DragButton* handle, MouseEventArgs* event) {
    ApplyHandle(manual_registration::Coronal, handle, true, event);
}

void RegistrationVolumeViewCoronal::TranslateClick(DragButton* handle, MouseEventArgs* event) {
    ApplyHandle(manual_registration::Coronal, handle, false, event);
}

void RegistrationVolumeViewCoronal::TranslateDrag(DragButton* handle, MouseEventArgs* event) {
    ApplyHandle(manual_registration::Coronal, handle, true, event);
}
