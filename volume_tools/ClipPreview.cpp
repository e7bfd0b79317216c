#include "volume_tools/ClipPreview.h"

#include <GL/glew.h>

#include "atlas/DataSynk.h"
#include "gui/AttribStack.h"
#include "gui/ControlClips.h"
#include "gui/Projection.h"
#include "render/Camera.h"
#include "render/ClipPlanes.h"
#include "render/DrawSettings.h"
#include "volume_tools/DrawColorBox.h"

namespace {

// The cap counts start here in the preview's stencil (see DrawClippedWithCap).
constexpr int32_t CapStencilClear = 127;
constexpr float PreviewDistance = 1.5f;

} // namespace

ClipPreview::ClipPreview(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                         int32_t height)
    : Control(parent, name, top, left, width, height), settings_(std::make_shared<DrawSettings>()),
      camera_(std::make_unique<Camera>()) {
    DrawSettings::SetDefaults(*settings_);
    settings_->TranslateZ3D = PreviewDistance;
    camera_->settings = settings_;
}

ClipPreview::~ClipPreview() = default;

void ClipPreview::FollowAtlasView() {
    if (AtlasView == nullptr)
        return;
    const auto atlas = AtlasView->GetDrawSettings();
    if (!atlas)
        return;
    settings_->Enabled2D = atlas->Enabled2D;
    settings_->Enabled3D = atlas->Enabled3D;
    settings_->Rotate3DHorizontalDegrees = atlas->Rotate3DHorizontalDegrees;
    settings_->Rotate3DVerticalDegrees = atlas->Rotate3DVerticalDegrees;
}

void ClipPreview::OnUpdate() {
    FollowAtlasView();
}

void ClipPreview::OnLeftClick(MouseEventArgs& event) {
    if (AtlasView != nullptr) {
        // A copy: the atlas view must not see the event as handled, nor mark this one.
        MouseEventArgs copy = event;
        copy.handled = false;
        AtlasView->OnRightDrag(copy);
    }
    FollowAtlasView();
}

void ClipPreview::OnLeftDrag(MouseEventArgs& event) {
    OnLeftClick(event);
}

void ClipPreview::DrawContent() {
    // The list holds the box alone: a push recorded with it would be a level the state keeper
    // never sees when the list is called.
    if (boxList_.NeedsRebuild() && boxList_.BeginRecording()) {
        DrawColorBox(1.0f, 1.0f, 1.0f);
        boxList_.EndRecording();
    }
    DrawBorder(borderColor_.Rgb());

    glPushMatrix();
    GL::PushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_CLAMP);
    DrawBackground(ThemeColor{0, 0, 0});
    uint8_t viewport = 0;
    PushViewViewport(*this, viewport);
    // The frame's stencil is not at the caps' start value here: the GUI's stencil clips
    // write 0 and 1 within a frame. So this rectangle starts afresh.
    glClearStencil(CapStencilClear);
    glClearDepth(1.0);
    glStencilMask(0xFF);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    camera_->Apply();
    glMatrixMode(GL_MODELVIEW);
    glTranslated(-0.5, -0.5, -0.5);

    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    // Smooth shading spreads the corners' colours over the faces.
    glEnable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    const uint32_t list = boxList_.GetName();
    for (const ClipPlaneRecord& record : ClipPlanes)
        DrawClippedWithCap(record, list);
    if (CountEnabledClipPlanes() == 0) {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        boxList_.Call();
    }
    glDisable(GL_DEPTH_TEST);
    PopViewport(viewport);
    SetGuiOrthoProjection();
    GL::PopAttrib();
    glPopMatrix();
}
