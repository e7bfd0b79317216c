#include "volume_tools/MultiVolumeView.h"

#include <GL/glew.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>

#include "atlas/DataSynk.h"
#include "gui/AttribStack.h"
#include "gui/ControlClips.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/GuiTheme.h"
#include "gui/MouseEventArgs.h"
#include "gui/Projection.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "render/BasicVolumeTexture.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "render/VolumeTexture.h"

namespace multi_volume {

glm::dvec3 SetCentre(VolumeTexture& set) {
    return set.GetSize() * 0.5 - set.GetCentringOffset();
}

double MiddleDepth(int32_t mode, const glm::dvec3& centre, double depth) {
    switch (mode) {
    case Axial:
        return centre.z;
    case Sagittal:
        return centre.x;
    case Coronal:
        return centre.y;
    default:
        return depth;
    }
}

int32_t NextMode(int32_t mode) {
    return (mode + 1) % 4;
}

double PictureScale(int32_t width, int32_t height, const glm::dvec3& size, bool bodyAreaLoaded) {
    const double largest = std::max({size.x, size.y, size.z});
    const double smallest = std::min({size.x, size.y, size.z});
    if (!bodyAreaLoaded || !(smallest > 0.0))
        return 0.0;
    return static_cast<double>(std::max(width, height)) / largest;
}

glm::dmat4 ViewMatrix(int32_t width, int32_t height, double scale) {
    const glm::dmat4 centre = glm::translate(glm::dmat4(1.0), glm::dvec3(width / 2.0, height / 2.0, 0.0));
    return glm::scale(centre, glm::dvec3(scale, scale, 1.0));
}

double DragDepth(double depth, double dy) {
    return dy < 0.0 ? depth + 1.0 : depth - 1.0;
}

double WheelDelta(double wheel, bool shift) {
    return shift ? wheel : wheel * 5.0;
}

double WheelDepth(double depth, double delta) {
    return delta > 0.0 ? depth + 1.0 : depth - 1.0;
}

float WheelDistance(float distance, double delta, float minimum, float maximum) {
    const auto moved = static_cast<float>(distance + delta);
    return std::clamp(moved, minimum, maximum);
}

Rotation DragRotation(Rotation rotation, double dx, double dy, bool clamp) {
    rotation.vertical += dy / 2.0;
    if (clamp)
        rotation.vertical = std::clamp(rotation.vertical, -89.0, 89.0);
    if (rotation.vertical < -90.0)
        rotation.vertical += 360.0;
    if (rotation.vertical > 270.0)
        rotation.vertical -= 360.0;
    // Past the poles the view is upside down, so a drag to the right turns the other way.
    if (rotation.vertical >= -90.0 && rotation.vertical <= 90.0)
        rotation.horizontal += dx / 2.0;
    else
        rotation.horizontal -= dx / 2.0;
    return rotation;
}

} // namespace multi_volume

using namespace multi_volume;

namespace {

constexpr double CameraFieldOfView = 60.0;
constexpr double CameraNear = 0.25;
constexpr double CameraFar = 4096.0;
constexpr double CameraAcceleration = 204.8;
constexpr double CameraMaximumSpeed = 102.4;
constexpr double ProxySliceSpacing = 2.0;
// The in-plane square every slice is drawn on; the volumes' texture matrices map it.
constexpr double PlaneHalf = 2000.0;

const char* ModeName(int32_t mode) {
    switch (mode) {
    case Axial:
        return "Axial";
    case Sagittal:
        return "Sagittal";
    case Coronal:
        return "Coronal";
    default:
        return "3D";
    }
}

bool BodyAreaLoaded() {
    return AtlasView != nullptr && AtlasView->GetBodyArea() != nullptr;
}

} // namespace

MultiVolumeView::MultiVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                 int32_t height)
    : ImageViewBase(parent, name, top, left, width, height), camera_(std::make_shared<Camera>()),
      settings_(std::make_shared<DrawSettings>()) {
    DrawSettings::SetDefaults(*settings_);
    settings_->MinTranslateZ3D = MinimumDistance;
    settings_->MaxTranslateZ3D = MaximumDistance;
    settings_->TranslateZ3D = std::clamp(settings_->TranslateZ3D, MinimumDistance, MaximumDistance);
    camera_->SetPerspective(CameraFieldOfView, height > 0 ? static_cast<double>(width) / height : 1.0, CameraNear,
                            CameraFar);
    camera_->acceleration = glm::dvec3(CameraAcceleration);
    camera_->maximumSpeed = glm::dvec3(CameraMaximumSpeed);
    camera_->settings = settings_;
    camera_->useStoredMatrices = false;
    SetClip(true);
    SetDrawBorder(true);
}

MultiVolumeView::~MultiVolumeView() {
    camera_.reset();
    settings_.reset();
}

std::shared_ptr<VolumeTexture> MultiVolumeView::GetVolumeSet() const {
    const auto volume = GetVolume();
    return volume ? std::dynamic_pointer_cast<VolumeTexture>(volume->GetParent()) : nullptr;
}

void MultiVolumeView::SetVolume(const std::shared_ptr<BasicVolumeTexture>& volume) {
    const bool hadVolume = GetVolume() != nullptr;
    BasicVolumeTextureProtector::SetVolume(volume);
    if (!volume || hadVolume)
        return;
    if (const auto set = std::dynamic_pointer_cast<VolumeTexture>(volume->GetParent()))
        sliceDepth = MiddleDepth(mode, SetCentre(*set), sliceDepth);
}

void MultiVolumeView::OnUpdate() {
    ImageViewBase::OnUpdate();
    viewMatrix_ = glm::dmat4(1.0);
    const auto set = GetVolumeSet();
    if (!set)
        return;
    const double scale = PictureScale(GetWidth(), GetHeight(), set->GetSize(), BodyAreaLoaded());
    viewMatrix_ = ViewMatrix(GetWidth(), GetHeight(), scale);
}

void MultiVolumeView::DrawContent() {
    DrawView(viewMatrix_);
}

void MultiVolumeView::DrawView(const glm::dmat4& matrix) {
    DrawBackground(GuiTheme.background);
    const auto volume = GetVolume();
    const auto set = GetVolumeSet();
    if (volume && set) {
        const ThemeColor& tint = GuiTheme.text;
        glColor4ub(tint.red, tint.green, tint.blue, GuiTheme.guiAlpha);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        const glm::dvec3 centre = SetCentre(*set);
        glMultMatrixd(glm::value_ptr(matrix));
        const std::shared_ptr<BasicVolumeTexture> alone = single ? volume : nullptr;
        const std::array<double, 10> slice{sliceDepth, GuiTheme.guiAlpha / 255.0,
                                           -PlaneHalf, PlaneHalf,
                                           -PlaneHalf, PlaneHalf,
                                           -PlaneHalf, -PlaneHalf,
                                           PlaneHalf,  PlaneHalf};
        switch (mode) {
        case Axial:
            glTranslated(-centre.x, -centre.y, 0.0);
            set->DrawAxialSlice(slice, alone);
            break;
        case Sagittal:
            glTranslated(-centre.y, centre.z, 0.0);
            set->DrawSagittalSlice(slice, alone);
            break;
        case Coronal:
            glTranslated(-centre.x, centre.z, 0.0);
            set->DrawCoronalSlice(slice, alone);
            break;
        default: {
            GL::PushAttrib(GL_ALL_ATTRIB_BITS);
            glPushMatrix();
            uint8_t viewport = 0;
            PushViewViewport(*this, viewport);
            glEnable(GL_BLEND);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            // A stencil clip of the view leaves the stencil write mask at 0, so its mask survives.
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            LoadPerspectiveProjection(GetHeight(), GetWidth(), FieldOfView, NearDistance, FarDistance);
            glLoadIdentity();
            camera_->Apply();
            glTranslated(-centre.x, -centre.y, -centre.z);
            if (single)
                volume->DrawVolume(settings_->Opacity3DScan, ProxySliceSpacing);
            else
                set->DrawAllVolumes(settings_->Opacity3DScan, ProxySliceSpacing);
            SetGuiOrthoProjection();
            PopViewport(viewport);
            glPopMatrix();
            GL::PopAttrib();
            break;
        }
        }
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    const std::shared_ptr<Font> font = TextFont;
    if (HoverControl.load() == this || !font)
        return;
    const ThemeColor& text = GuiTheme.text;
    glColor4ub(text.red, text.green, text.blue, GuiTheme.guiAlpha);
    font->DrawText(ModeName(mode), 10, 10);
    font->DrawText(single ? "Single" : "All", 10, 30);
}

void MultiVolumeView::OnLeftClick(MouseEventArgs& event) {
    event.handled = true;
    if (!clickCyclesMode)
        return;
    mode = NextMode(mode);
    if (const auto set = GetVolumeSet())
        sliceDepth = MiddleDepth(mode, SetCentre(*set), sliceDepth);
}

void MultiVolumeView::OnLeftDrag(MouseEventArgs& event) {
    OnRightDrag(event);
}

void MultiVolumeView::OnRightDrag(MouseEventArgs& event) {
    if (event.handled)
        return;
    if (mode != ThreeD) {
        sliceDepth = DragDepth(sliceDepth, event.dy);
        return;
    }
    const Rotation turned = DragRotation({settings_->Rotate3DVerticalDegrees, settings_->Rotate3DHorizontalDegrees},
                                         event.dx, event.dy, settings_->ClampRotate3DVerticalDegrees);
    settings_->Rotate3DVerticalDegrees = turned.vertical;
    settings_->Rotate3DHorizontalDegrees = turned.horizontal;
}

void MultiVolumeView::OnMouseWheel(MouseEventArgs& event) {
    if (event.handled)
        return;
    const double delta = WheelDelta(event.wheel, (KeyState[VK_SHIFT] & 0x80) != 0);
    if (mode != ThreeD)
        sliceDepth = WheelDepth(sliceDepth, delta);
    else
        settings_->TranslateZ3D =
            WheelDistance(settings_->TranslateZ3D, delta, settings_->MinTranslateZ3D, settings_->MaxTranslateZ3D);
    if (Control* parent = GetParent())
        parent->EventOccured(this);
    event.handled = true;
}
