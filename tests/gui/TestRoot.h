// A small root for the control-tree tests: the real RootControl dispatch with a fallback
// control that records what it receives, mouse records fed through the real MouseInput, and
// a control that records the handlers called on it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/Control.h"
#include "gui/DisplayState.h"
#include "gui/RootControl.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

// Records every handler call: "move", "left", "right", "middle", "leftdrag", "rightdrag",
// "middledrag", "wheel", with the event as the handler saw it.
class RecordingControl : public Control {
  public:
    using Control::Control;

    struct Call {
        std::string handler;
        MouseEventArgs event;
    };

    void OnMouseMove(MouseEventArgs& e) override { Record("move", e), Control::OnMouseMove(e); }
    void OnLeftClick(MouseEventArgs& e) override { Record("left", e), Control::OnLeftClick(e); }
    void OnRightClick(MouseEventArgs& e) override { Record("right", e), Control::OnRightClick(e); }
    void OnMiddleClick(MouseEventArgs& e) override { Record("middle", e), Control::OnMiddleClick(e); }
    void OnLeftDrag(MouseEventArgs& e) override { Record("leftdrag", e), Control::OnLeftDrag(e); }
    void OnRightDrag(MouseEventArgs& e) override { Record("rightdrag", e), Control::OnRightDrag(e); }
    void OnMiddleDrag(MouseEventArgs& e) override { Record("middledrag", e), Control::OnMiddleDrag(e); }
    void OnMouseWheel(MouseEventArgs& e) override { Record("wheel", e), Control::OnMouseWheel(e); }
    bool OnKey(int32_t code) override {
        keys.push_back(code);
        return true;
    }

    // The handler names in call order, moves included or not.
    std::vector<std::string> Handlers(bool withMoves = false) const {
        std::vector<std::string> names;
        for (const Call& call : calls) {
            if (withMoves || call.handler != "move")
                names.push_back(call.handler);
        }
        return names;
    }

    std::vector<Call> calls;
    std::vector<int32_t> keys;

  private:
    void Record(const char* handler, const MouseEventArgs& e) { calls.push_back(Call{handler, e}); }
};

// Records the events the root hands to its fallback, unconverted.
class FallbackRecorder : public RecordingControl {
  public:
    FallbackRecorder() : RecordingControl(nullptr, "Fallback", 0, 0, 0, 0) {}
    void DispatchMouse(MouseEventArgs& e) override { dispatched.push_back(e); }
    std::vector<MouseEventArgs> dispatched;
};

class TestRoot : public RootControl {
  public:
    TestRoot(int32_t width, int32_t height) : RootControl("R", 0, 0, width, height) { SetFallbackControl(&fallback); }

    // A mouse record as the window procedure queues it: queued and processed at once. The
    // held buttons are what the event translation would have recorded.
    void Post(uint32_t message, int32_t x, int32_t y, uint32_t buttons = 0, uint32_t extra = 0) {
        SetButtonsDown(buttons);
        GetMouseInput().Enqueue(WindowMessage{message, buttons | extra, MakePointParam(x, y)});
        GetMouseInput().ProcessQueue();
    }
    void Press(int32_t x, int32_t y) { Post(WM_LBUTTONDOWN, x, y, MK_LBUTTON); }
    void MoveHeld(int32_t x, int32_t y) { Post(WM_MOUSEMOVE, x, y, MK_LBUTTON); }
    void Move(int32_t x, int32_t y) { Post(WM_MOUSEMOVE, x, y, 0); }
    void Release(int32_t x, int32_t y) { Post(WM_LBUTTONUP, x, y, 0); }
    void Click(int32_t x, int32_t y) {
        Press(x, y);
        Release(x, y);
    }
    void RightClick(int32_t x, int32_t y) {
        Post(WM_RBUTTONDOWN, x, y, MK_RBUTTON);
        Post(WM_RBUTTONUP, x, y, 0);
    }
    // One notch towards the user (-1) or away (+1).
    void Wheel(int32_t x, int32_t y, int notch) {
        const uint32_t delta = static_cast<uint32_t>(static_cast<uint16_t>(notch > 0 ? 120 : -120)) << 16;
        Post(WM_MOUSEWHEEL, x, y, 0, delta);
    }

    FallbackRecorder fallback;
};

// A left click one unit inside the control's top-left corner; the control must take it.
inline void ClickInside(Control* control) {
    MouseEventArgs event;
    event.x = control->GetLeft() + 1;
    event.y = control->GetTop() + 1;
    event.kind = MouseLeftClick;
    control->OnLeftClick(event);
    ASSERT_TRUE(event.handled) << control->GetName();
}

// GUI state every tree test starts from and leaves behind: canvas equal to the window, no
// hover, focus, capture or held buttons.
inline void ResetGuiState(int32_t width = 1280, int32_t height = 1024) {
    ViewportSize = PixelSize{width, height};
    GuiSize = PixelSize{width, height};
    ConfiguredWidth.store(0);
    StereoMode = 0;
    EyeIndex.store(0);
    Control::SetHoverControl(nullptr);
    Control::SetFocus(nullptr);
    SetModalCaptureControl(nullptr);
    CurrentMouseEvent = PreviousMouseEvent = DragStartMouseEvent = MouseEventArgs();
    SetButtonsDown(0);
}
