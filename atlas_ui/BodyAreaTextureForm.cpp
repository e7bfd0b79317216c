/*
 * Shows the body area's 3-D view in a resizable window by borrowing the state of AtlasView. The
 * control keeps no view state: OnUpdate adjusts the shared draw settings and camera, DrawContent
 * draws from them, and the mouse handlers change them through AtlasView. Each of these checks
 * AtlasView for null, so the window can exist without an atlas view.
 */
#include "atlas_ui/BodyAreaTextureForm.h"

#include <GL/glew.h>

#include "atlas/AtlasSwitches.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas_ui/KeyControl3D.h"
#include "gui/AttribStack.h"
#include "gui/ControlClips.h"
#include "gui/GuiTheme.h"
#include "gui/Layouts.h"
#include "gui/MouseEventArgs.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"

BodyAreaTextureControl::BodyAreaTextureControl(Control* parent, const std::string& name, int32_t top, int32_t left,
                                               int32_t width, int32_t height)
    : Control(parent, name, top, left, width, height) {}

// Done on every update, so panning or stored matrices set elsewhere do not last while this control
// is updated.
void BodyAreaTextureControl::OnUpdate() {
    if (AtlasView == nullptr)
        return;
    const auto settings = AtlasView->GetDrawSettings();
    const auto camera = AtlasView->GetCamera();
    if (!settings || !camera)
        return;
    settings->TranslateX3D = 0.0;
    settings->TranslateY3D = 0.0;
    camera->useStoredMatrices = false;
    VolumeRenderingEnabled = false;
}

// Saves the GL state, draws, and restores it in reverse order, so the rest of the interface is
// drawn with its own state.
void BodyAreaTextureControl::DrawContent() {
    DrawBackground(GuiTheme.background);
    DrawBorder(GuiTheme.grey);
    GL::PushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    uint8_t viewport = 0;
    // The control's viewport and scissor, with the 3-D perspective of its aspect.
    PushViewViewport(*this, viewport);
    // glClear obeys the scissor, so only this control's rectangle is cleared. Without the depth
    // clear, older depth values could hide the new view.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (AtlasView != nullptr) {
        if (const auto area = AtlasView->GetBodyArea())
            area->Draw3D();
    }
    SetGuiOrthoProjection();
    PopViewport(viewport);
    // glPopMatrix works on the current matrix mode, so the mode is set before the pop.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    GL::PopAttrib();
}

void BodyAreaTextureControl::OnRightDrag(MouseEventArgs& event) {
    if (!event.handled && AtlasView != nullptr)
        AtlasView->OnRightDrag(event);
}

// The distance changes only while Enabled2D is set, but the wheel event counts as handled whenever
// the pointer is over the control.
void BodyAreaTextureControl::OnMouseWheel(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    if (AtlasView != nullptr) {
        const auto settings = AtlasView->GetDrawSettings();
        if (settings && settings->Enabled2D) {
            // The high bit of a key's state byte means the key is down.
            const bool shift = KeyState != nullptr && (KeyState[VK_SHIFT] & 0x80) != 0;
            StepKeyDistance(*settings, event.wheel, shift);
        }
    }
    event.handled = true;
}

BodyAreaTextureForm::BodyAreaTextureForm(Control* parent, const std::string& name, int32_t top, int32_t left,
                                         int32_t width, int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    SetText("3D View");
    control_ = new BodyAreaTextureControl(this, "TextureControl", 0, 0, 256, 256);
    auto* content = new VerticalLayout();
    // The stretch lets the view follow the window's size instead of staying at 256 by 256.
    content->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, control_));
    contentLayout_ = content;
    contentLayout_->AttachItems();
    Arrange(10, 10);
    SetResizable(true, true, true, true);
}

// The control goes with the content layout in the Form part.
BodyAreaTextureForm::~BodyAreaTextureForm() = default;
