// The root of the control tree: the window's mouse input targets it, and it routes every
// event into the tree (hit testing, hover, drags staying with their control, the modal
// capture control), runs the update pass, and draws the children in GUI units. The shell's
// root document derives from it; events that hit no control go to a fallback control (the
// atlas view), which is not among the children.
#pragma once

#include "gui/Control.h"
#include "gui/MouseInput.h"

class RootControl : public Control {
  public:
    // No parent; becomes the target of its mouse input.
    RootControl(const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~RootControl() override;

    // The root made last and still alive (the shell's root document); null when there is none.
    // Forms that belong to the whole window (pop-ups) take it as their parent.
    static RootControl* Instance();

    MouseInput& GetMouseInput() { return mouseInput_; }
    // Receives, unconverted, the events that hit nothing but the root, and the moves that
    // leave the hover control while there was none. Not owned; null for none.
    void SetFallbackControl(Control* control) { fallback_ = control; }
    Control* GetFallbackControl() const { return fallback_; }

    // Window pixels -> GUI units: x, dx and dy divided by W / G, y by H / GH (each ratio in
    // single precision, a zero size counting as 1).
    static MouseEventArgs ToGuiUnits(const MouseEventArgs& event);

    // Converts the event, keeps it as CurrentMouseEvent, chooses the receiver and delivers
    // it; the whole dispatch holds FocusLock and GuiTreeLock (in that order).
    void DispatchMouse(MouseEventArgs& event) override;
    // The root contains every point.
    bool Contains(const MouseEventArgs& event) override;
    // OnUpdate, then the children from the last to the first, under GuiTreeLock.
    void Update() override;
    // The draw pass: the deferred tasks, the GUI projection, the children from the last to
    // the first under GuiTreeLock, then DrawContent (the modal capture control on top), then
    // the due tool tip over all of it.
    void Draw() override;
    // The modal capture control's content in window GUI coordinates.
    void DrawContent() override;

  protected:
    // The draw pass's start: MainTaskQueue, then GLTaskQueue when a context is current.
    // Outside the tree lock, as the tasks may add or delete controls.
    void RunDeferredTasks();
    // Under FocusLock and GuiTreeLock, each child from the last to the first.
    void UpdateChildren();
    void DrawChildren();
    // Identity matrix; the capture control draws itself where it is.
    void DrawModalCapture();

  private:
    MouseInput mouseInput_;
    Control* fallback_ = nullptr;
};
