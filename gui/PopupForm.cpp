/*
 * Keeps a pop-up in front and hides it on a click outside. Show sets justShown_ and the next
 * OnUpdate clears it, so clicks handled in between leave the pop-up open.
 */
#include "gui/PopupForm.h"

#include "gui/PictureButton.h"
#include "gui/RootControl.h"

PopupForm::PopupForm(const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : MinimalForm(RootControl::Instance(), name, top, left, width, height) {}

PopupForm::~PopupForm() = default;

void PopupForm::OnUpdate() {
    BringToFront();
    if (restoreBox_)
        restoreBox_->Hide();
    justShown_ = false;
}

void PopupForm::OnLeftClick(MouseEventArgs& event) {
    // Asked without the always-hit flag: is the click really on the pop-up?
    const bool alwaysHit = IsAlwaysHit();
    SetAlwaysHit(false);
    const bool inside = Contains(event);
    // Put back as found, because without the flag clicks outside would no longer reach this
    // pop-up.
    SetAlwaysHit(alwaysHit);
    if (!inside && !justShown_)
        Hide();
}

void PopupForm::OnRightClick(MouseEventArgs&) {}

void PopupForm::OnLeftDrag(MouseEventArgs& event) {
    if (!event.handled && !event.left)
        OnLeftClick(event);
}

void PopupForm::Show() {
    Control::Show();
    BringToFront();
    justShown_ = true;
}
