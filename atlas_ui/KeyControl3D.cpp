/*
 * Draws the body area's 3-D view inside one control and passes clicks and right drags on to the
 * area's 3-D handlers. Hovering picks the element under the mouse and moves the highlight to it,
 * while the wheel changes the viewing distance in the shared draw settings. The area is fetched
 * anew at each use, and without one the control just shows its cleared background.
 */
#include "atlas_ui/KeyControl3D.h"

#include <GL/glew.h>

#include <algorithm>

#include "atlas/AtlasSwitches.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "gui/ControlClips.h"
#include "platform/KeyState.h"
#include "render/DrawSettings.h"

namespace {

constexpr uint8_t ShiftKey = 16;

std::shared_ptr<BodyArea> CurrentArea() {
    return AtlasView != nullptr ? AtlasView->GetBodyArea() : nullptr;
}

// The high bit of an entry means the key is down; without a key table Shift counts as released.
bool ShiftHeld() {
    return KeyState != nullptr && (KeyState[ShiftKey] & 0x80) != 0;
}

} // namespace

// A wheel of 2 moves the distance by 10, or by 2 with Shift; a result beyond a limit stops at that
// limit.
void StepKeyDistance(DrawSettings& settings, double wheel, bool shift) {
    const double amount = shift ? wheel : wheel * 5.0;
    const double distance = settings.TranslateZ3D + amount;
    settings.TranslateZ3D =
        float(std::clamp(distance, double(settings.MinTranslateZ3D), double(settings.MaxTranslateZ3D)));
}

KeyControl3D::KeyControl3D(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                           int32_t height)
    : Control(parent, name, top, left, width, height) {}

void KeyControl3D::OnUpdate() {
    VolumeRenderingEnabled = false;
}

void KeyControl3D::DrawContent() {
    DrawBackground(GuiTheme.background);
    uint8_t viewport = 0;
    // The control's viewport and scissor with the 60 degree perspective of its aspect.
    PushViewViewport(*this, viewport);
    // glClear ignores the viewport but obeys the scissor, so without the scissor pushed above it
    // would wipe the whole window.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (const auto area = CurrentArea()) {
        // The 3-D drawing loads its own model-view matrix; the GUI's is needed afterwards.
        glPushMatrix();
        area->Draw3D();
        // The pop works on the stack of the current matrix mode, so the mode is set first in case
        // the drawing left another one selected.
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    SetGuiOrthoProjection();
    PopViewport(viewport);
}

void KeyControl3D::OnMouseMove(MouseEventArgs& event) {
    const auto area = CurrentArea();
    if (event.handled || !area)
        return;
    glm::dvec3 point(0.0);
    // A miss keeps the previous highlight and leaves the event unhandled.
    if (Element* element = area->PickElement3D(point)) {
        Element::ClearHighlights(false);
        Element::Highlight(element, true);
        event.handled = true;
    }
}

void KeyControl3D::OnLeftClick(MouseEventArgs& event) {
    if (const auto area = CurrentArea())
        area->OnClick3D(event);
}

void KeyControl3D::OnRightClick(MouseEventArgs& event) {
    if (const auto area = CurrentArea())
        area->OnContextClick3D(event);
}

// Overridden as empty so that a left drag does nothing on this key.
void KeyControl3D::OnLeftDrag(MouseEventArgs&) {}

void KeyControl3D::OnRightDrag(MouseEventArgs& event) {
    if (const auto area = CurrentArea())
        area->OnDrag3D(event);
}

void KeyControl3D::OnMouseWheel(MouseEventArgs& event) {
    if (!event.handled && Contains(event) && AtlasView != nullptr) {
        if (const auto settings = AtlasView->GetDrawSettings())
            StepKeyDistance(*settings, event.wheel, ShiftHeld());
    }
    event.handled = true;
}
