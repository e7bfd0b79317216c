// A picture button that hands its clicks and drags to handlers its owner sets; without a
// handler it tells its parent (Control::NotifyParent). It raises no click signal, and reacts
// only while it is the hover control, enabled or not.
#pragma once

#include <functional>

#include "gui/PictureButton.h"

class DragButton : public PictureButton {
  public:
    using Handler = std::function<void(DragButton* button, MouseEventArgs* event)>;

    DragButton(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
               uint16_t restPicture, uint16_t pressedPicture);

    void SetLeftClickHandler(Handler handler) { leftClick_ = std::move(handler); }
    void SetRightClickHandler(Handler handler) { rightClick_ = std::move(handler); }
    void SetLeftDragHandler(Handler handler) { leftDrag_ = std::move(handler); }
    // object->member(button, event).
    template <class T> void SetLeftClickHandler(T* object, void (T::*member)(DragButton*, MouseEventArgs*)) {
        leftClick_ = Bind(object, member);
    }
    template <class T> void SetRightClickHandler(T* object, void (T::*member)(DragButton*, MouseEventArgs*)) {
        rightClick_ = Bind(object, member);
    }
    template <class T> void SetLeftDragHandler(T* object, void (T::*member)(DragButton*, MouseEventArgs*)) {
        leftDrag_ = Bind(object, member);
    }

    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    // Every drag step and the release that ends the drag.
    void OnLeftDrag(MouseEventArgs& event) override;

  private:
    template <class T> static Handler Bind(T* object, void (T::*member)(DragButton*, MouseEventArgs*)) {
        return [object, member](DragButton* button, MouseEventArgs* event) { (object->*member)(button, event); };
    }
    void Run(const Handler& handler, MouseEventArgs& event);

    Handler leftClick_;
    Handler rightClick_;
    Handler leftDrag_;
};
