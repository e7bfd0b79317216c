#include "gui/RootControl.h"

#include <GL/glew.h>

#include <atomic>

#include "foundation/TaskQueue.h"
#include "gui/AttribStack.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "gui/Projection.h"

namespace {

std::atomic<RootControl*> instance{nullptr};

float Ratio(int32_t window, int32_t gui) {
    return static_cast<float>(window == 0 ? 1 : window) / static_cast<float>(gui == 0 ? 1 : gui);
}

} // namespace

RootControl::RootControl(const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : Control(nullptr, name, top, left, width, height) {
    mouseInput_.SetTarget(this);
    instance.store(this);
}

RootControl::~RootControl() {
    mouseInput_.SetTarget(nullptr);
    RootControl* self = this;
    instance.compare_exchange_strong(self, nullptr);
}

RootControl* RootControl::Instance() {
    return instance.load();
}

MouseEventArgs RootControl::ToGuiUnits(const MouseEventArgs& event) {
    const float horizontal = Ratio(ViewportSize.width, GuiSize.width);
    const float vertical = Ratio(ViewportSize.height, GuiSize.height);
    MouseEventArgs converted = event;
    converted.x = event.x / horizontal;
    converted.y = event.y / vertical;
    converted.dx = event.dx / horizontal;
    // The vertical movement is divided by the horizontal ratio, as the views that read it
    // have always been tuned to.
    converted.dy = event.dy / horizontal;
    return converted;
}

void RootControl::DispatchMouse(MouseEventArgs& event) {
    // Workers add and remove rows and forms; hit testing, raising and the handlers all run
    // with the child lists held still. Handlers change the focus, so the focus lock comes
    // first, in the GUI's lock order.
    ScopedLock focus(FocusLock);
    ScopedLock tree(GuiTreeLock);
    const MouseEventArgs converted = ToGuiUnits(event);
    PreviousMouseEvent = CurrentMouseEvent;
    CurrentMouseEvent = converted;
    if (converted.dragStart)
        DragStartMouseEvent = converted;

    Control* const capture = ModalCaptureControl.load();
    Control* target = capture;
    if (!target) {
        switch (converted.kind) {
        case MouseMoveOrPress:
        case MouseLeftClick:
        case MouseRightClick:
        case MouseWheel:
            target = FindControlAt(converted);
            break;
        default:
            // Drags and the middle release stay with the control where they began.
            target = HoverControl.load();
            break;
        }
    }
    Control* const hover = HoverControl.load();
    if (target != hover) {
        if (hover) {
            // In its parent's coordinates, as every event it gets: inside a scrolled view the
            // root's would put the pointer back over it.
            MouseEventArgs leaving = hover->ToLocal(converted);
            hover->OnMouseMove(leaving);
        } else if (fallback_) {
            MouseEventArgs leaving = event;
            fallback_->OnMouseMove(leaving);
        }
    }
    SetHoverControl(target);

    if (capture) {
        MouseEventArgs captured = converted;
        capture->DispatchMouse(captured);
        return;
    }
    if (target && target != this) {
        MouseEventArgs local = target->ToLocal(converted);
        target->DispatchMouse(local);
        return;
    }
    if (fallback_) {
        MouseEventArgs unconverted = event;
        fallback_->DispatchMouse(unconverted);
    }
}

bool RootControl::Contains(const MouseEventArgs&) {
    return true;
}

void RootControl::Update() {
    OnUpdate();
    UpdateChildren();
}

void RootControl::Draw() {
    RunDeferredTasks();
    glPushMatrix();
    GL::PushAttrib(GL_ALL_ATTRIB_BITS);
    SetGuiOrthoProjection();
    glLoadIdentity();
    glColor4ub(GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue, GuiTheme.guiAlpha);
    {
        ToolTipOverlay toolTips;
        DrawChildren();
        DrawContent();
    }
    GL::PopAttrib();
    glPopMatrix();
}

void RootControl::DrawContent() {
    DrawModalCapture();
}

void RootControl::RunDeferredTasks() {
    RunDrawPassTasks(GL::HasCurrentContext());
}

void RootControl::UpdateChildren() {
    ScopedLock focus(FocusLock);
    ScopedLock tree(GuiTreeLock);
    for (size_t i = children_.size(); i-- > 0;) {
        if (i < children_.size() && children_[i])
            children_[i]->Update();
    }
}

void RootControl::DrawChildren() {
    ScopedLock focus(FocusLock);
    ScopedLock tree(GuiTreeLock);
    for (size_t i = children_.size(); i-- > 0;) {
        if (i < children_.size() && children_[i])
            children_[i]->Draw();
    }
}

void RootControl::DrawModalCapture() {
    Control* const capture = ModalCaptureControl.load();
    if (!capture)
        return;
    glPushMatrix();
    glLoadIdentity();
    capture->DrawContent();
    glPopMatrix();
}
