/*
 * Sends left clicks, right clicks and left drags through Run, which calls the matching handler or
 * else notifies the parent, and then marks the event handled.
 */
#include "gui/DragButton.h"

DragButton::DragButton(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height, uint16_t restPicture, uint16_t pressedPicture)
    : PictureButton(parent, name, top, left, width, height, restPicture, pressedPicture, std::string()) {}

void DragButton::Run(const Handler& handler, MouseEventArgs& event) {
    if (event.handled || HoverControl.load() != this)
        return;
    if (handler) {
        // A copy: the handler may delete this button, and the stored function with it.
        const Handler call = handler;
        call(this, &event);
    } else {
        NotifyParent();
    }
    // Only the event is touched after the call, since the button itself may be gone by now.
    event.handled = true;
}

void DragButton::OnLeftClick(MouseEventArgs& event) {
    Run(leftClick_, event);
}

void DragButton::OnRightClick(MouseEventArgs& event) {
    Run(rightClick_, event);
}

void DragButton::OnLeftDrag(MouseEventArgs& event) {
    Run(leftDrag_, event);
}
