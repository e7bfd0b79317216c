/*
 * Turns clicks and drags in a registration view into changes of the volume's alignment matrix. A
 * handle button calls one of the four virtual handlers, whose override returns through ApplyHandle
 * with its own orientation; HandleTransform then builds the step and ApplyTransform multiplies it
 * in and saves. A drag on the view itself enters through DragView and either moves the shared pan
 * offset or translates the volume. The free functions hold no state, while OnUpdate prepares the
 * view matrix that DrawPanned later shifts.
 */
#include "volume_tools/RegistrationVolumeViewBase.h"

#include <glm/gtc/matrix_transform.hpp>

#include "atlas/DataSynk.h"
#include "gui/DragButton.h"
#include "gui/MouseEventArgs.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeTexture.h"

namespace manual_registration {

namespace {

// In degrees; HandleTransform converts to radians before rotating.
constexpr double ClickAngle = 0.5;
constexpr double ClickStep = 0.5;

} // namespace

const char* HandleName(Handle handle) {
    // The handle's value is the index, so the order must follow the Handle enum. NoHandle equals
    // HandleCount and falls outside the range.
    static const char* const names[HandleCount] = {"RotateLeft",     "RotateRight",  "TranslateLeft",
                                                   "TranslateRight", "TranslateTop", "TranslateBottom"};
    return handle >= 0 && handle < HandleCount ? names[handle] : "";
}

uint16_t HandlePicture(Handle handle) {
    // Pictures are numbered in enum order, so TranslateTop (4) takes 274; reordering the enum
    // would swap the pictures.
    return handle >= 0 && handle < HandleCount ? static_cast<uint16_t>(270 + handle) : 0;
}

// In a view 400 wide and 300 high, right is 400 - 32 = 368, middleTop is 150 - 16 = 134,
// middleLeft is 200 - 16 = 184, and the bottom handle's top is 268.
HandlePlace HandlePosition(Handle handle, int32_t width, int32_t height) {
    const int32_t right = width - HandleSide;
    const int32_t middleTop = height / 2 - HandleSide / 2;
    const int32_t middleLeft = width / 2 - HandleSide / 2;
    switch (handle) {
    case RotateLeft:
        return {0, 0};
    case RotateRight:
        return {0, right};
    case TranslateLeft:
        return {middleTop, 0};
    case TranslateRight:
        return {middleTop, right};
    case TranslateTop:
        return {0, middleLeft};
    case TranslateBottom:
        return {height - HandleSide, middleLeft};
    default:
        return {};
    }
}

glm::dvec3 RotationAxis(View view) {
    switch (view) {
    case Sagittal:
        return {1.0, 0.0, 0.0};
    case Coronal:
        return {0.0, 1.0, 0.0};
    default:
        return {0.0, 0.0, 1.0};
    }
}

bool IsRotateHandle(Handle handle) {
    return handle == RotateLeft || handle == RotateRight;
}

// An axial click on RotateLeft gives 0.5 degrees and on RotateRight -0.5; in the sagittal view the
// two are exchanged.
double RotateClickAngle(View view, Handle handle) {
    if (!IsRotateHandle(handle))
        return 0.0;
    // The sagittal view looks along x from the other side, so its steps turn the other way.
    const double left = view == Sagittal ? -ClickAngle : ClickAngle;
    return handle == RotateLeft ? left : -left;
}

// Half a degree per unit of movement. On the left handle equal dx and dy cancel, on the right one
// opposite values do. An axial drag by (10, 4) gives (4 - 10) / 2 = -3 on the left handle and -(4
// + 10) / 2 = -7 on the right.
double RotateDragAngle(View view, Handle handle, double dx, double dy) {
    if (!IsRotateHandle(handle))
        return 0.0;
    if (view == Sagittal)
        return handle == RotateLeft ? (dx - dy) / 2.0 : (dy + dx) / 2.0;
    return handle == RotateLeft ? (dy - dx) / 2.0 : -(dy + dx) / 2.0;
}

// The across axis is y in the sagittal view and x otherwise; the up axis is y in the axial view
// and z otherwise, with the sign reversed for z. A click on the coronal TranslateTop therefore
// gives (0, 0, -0.5).
glm::dvec3 TranslateClickStep(View view, Handle handle) {
    const double s = ClickStep;
    switch (handle) {
    case TranslateLeft:
        return view == Sagittal ? glm::dvec3(0, s, 0) : glm::dvec3(s, 0, 0);
    case TranslateRight:
        return view == Sagittal ? glm::dvec3(0, -s, 0) : glm::dvec3(-s, 0, 0);
    case TranslateTop:
        return view == Axial ? glm::dvec3(0, s, 0) : glm::dvec3(0, 0, -s);
    case TranslateBottom:
        return view == Axial ? glm::dvec3(0, -s, 0) : glm::dvec3(0, 0, s);
    default:
        return glm::dvec3(0.0);
    }
}

glm::dvec3 TranslateDragStep(View view, Handle handle, double dx, double dy) {
    const bool sides = handle == TranslateLeft || handle == TranslateRight;
    const bool ends = handle == TranslateTop || handle == TranslateBottom;
    const bool none = handle == NoHandle;
    // Rotate handles are the ones left over, and they never translate.
    if (!sides && !ends && !none)
        return glm::dvec3(0.0);
    // The horizontal movement along the view's across axis, the vertical along its up axis.
    glm::dvec3 across(0.0), up(0.0);
    switch (view) {
    case Axial:
        across = {-dx / 2.0, 0, 0};
        up = {0, -dy / 2.0, 0};
        break;
    case Sagittal:
        across = {0, -dx / 2.0, 0};
        up = {0, 0, dy / 2.0};
        break;
    case Coronal:
        across = {-dx / 2.0, 0, 0};
        up = {0, 0, dy / 2.0};
        break;
    }
    // Side handles keep the horizontal part, top and bottom handles the vertical one, and NoHandle
    // both. An axial drag by (6, -4) gives (-3, 2, 0) with NoHandle but (-3, 0, 0) on
    // TranslateLeft.
    return (sides || none ? across : glm::dvec3(0.0)) + (ends || none ? up : glm::dvec3(0.0));
}

glm::dmat4 HandleTransform(View view, Handle handle, bool drag, double dx, double dy) {
    const glm::dmat4 identity(1.0);
    if (IsRotateHandle(handle)) {
        const double degrees = drag ? RotateDragAngle(view, handle, dx, dy) : RotateClickAngle(view, handle);
        return glm::rotate(identity, glm::radians(degrees), RotationAxis(view));
    }
    // NoHandle ends here as well: a click with it gives a zero step and so the identity, while a
    // drag moves along both axes.
    return glm::translate(identity, drag ? TranslateDragStep(view, handle, dx, dy) : TranslateClickStep(view, handle));
}

// The component along the view's normal stays as it was, so the other views keep their share of
// the offset. A sagittal drag by (4, 2) turns (1, 2, 3) into (1, 4, 4).
glm::dvec3 PanAfterDrag(View view, const glm::dvec3& pan, double dx, double dy) {
    glm::dvec3 moved = pan;
    switch (view) {
    case Axial:
        moved.x += dx / 2.0;
        moved.y += dy / 2.0;
        break;
    case Sagittal:
        moved.y += dx / 2.0;
        moved.z += dy / 2.0;
        break;
    case Coronal:
        moved.x += dx / 2.0;
        moved.z += dy / 2.0;
        break;
    }
    return moved;
}

// Maps the two volume axes the view shows onto the picture's x and y: the pan (1, 2, 3) becomes
// (1, 3, 0) in the coronal view.
glm::dvec3 PanShift(View view, const glm::dvec3& pan) {
    switch (view) {
    case Sagittal:
        return {pan.y, pan.z, 0.0};
    case Coronal:
        return {pan.x, pan.z, 0.0};
    default:
        return {pan.x, pan.y, 0.0};
    }
}

} // namespace manual_registration

using namespace manual_registration;

RegistrationVolumeViewBase::RegistrationVolumeViewBase(Control* parent, const std::string& name, int32_t top,
                                                       int32_t left, int32_t width, int32_t height)
    : MultiVolumeView(parent, name, top, left, width, height) {
    single = false;
    clickCyclesMode = false;
    SetClip(true);
    SetDrawBorder(true);
    for (int32_t i = 0; i < HandleCount; ++i) {
        const auto handle = static_cast<Handle>(i);
        const HandlePlace at = HandlePosition(handle, width, height);
        const uint16_t picture = HandlePicture(handle);
        auto* button =
            new DragButton(this, HandleName(handle), at.top, at.left, HandleSide, HandleSide, picture, picture);
        if (IsRotateHandle(handle)) {
            // The handlers are pure virtual here; a call through a pointer to a virtual member is
            // resolved when it is made, so a later click reaches the derived view's override.
            button->SetLeftClickHandler(this, &RegistrationVolumeViewBase::RotateClick);
            button->SetLeftDragHandler(this, &RegistrationVolumeViewBase::RotateDrag);
        } else {
            button->SetLeftClickHandler(this, &RegistrationVolumeViewBase::TranslateClick);
            button->SetLeftDragHandler(this, &RegistrationVolumeViewBase::TranslateDrag);
        }
        handles_[static_cast<size_t>(i)] = button;
        AddChild(button);
    }
}

RegistrationVolumeViewBase::~RegistrationVolumeViewBase() {
    for (DragButton*& handle : handles_) {
        // The loop variable is a reference, so the null lands in the array itself and not in a
        // copy.
        delete handle;
        handle = nullptr;
    }
}

DragButton* RegistrationVolumeViewBase::GetHandle(Handle handle) const {
    return handle >= 0 && handle < HandleCount ? handles_[static_cast<size_t>(handle)] : nullptr;
}

Handle RegistrationVolumeViewBase::HandleOf(const DragButton* button) const {
    for (int32_t i = 0; i < HandleCount; ++i)
        if (button != nullptr && handles_[static_cast<size_t>(i)] == button)
            return static_cast<Handle>(i);
    // DragView relies on this result for its null button: it makes the drag act along both axes of
    // the view.
    return NoHandle;
}

void RegistrationVolumeViewBase::OnUpdate() {
    // A hidden view keeps its last handle places and view matrix until it is shown and updated
    // again.
    if (IsHidden())
        return;
    for (int32_t i = 0; i < HandleCount; ++i) {
        const HandlePlace at = HandlePosition(static_cast<Handle>(i), GetWidth(), GetHeight());
        handles_[static_cast<size_t>(i)]->SetTop(at.top);
        handles_[static_cast<size_t>(i)]->SetLeft(at.left);
    }
    MultiVolumeView::OnUpdate();
    // Scales the matrix in place, so it must follow the base's update, which supplies the unscaled
    // one; scaling the previous result again would turn a zoom of 2 into 4.
    viewMatrix_ = glm::scale(viewMatrix_, glm::dvec3(Zoom, Zoom, 1.0));
}

void RegistrationVolumeViewBase::ApplyTransform(const glm::dmat4& transform) {
    // The step is multiplied on the right, so in glm's column-vector convention it acts before the
    // existing alignment: after an alignment that turns 90 degrees about z, a step along x comes
    // out along y.
    if (const auto volume = GetVolume())
        volume->SetAlignmentMatrix(volume->GetAlignmentMatrix() * transform);
    if (AtlasView == nullptr)
        return;
    // Runs on each call, so a drag saves once per movement event and not just at its end.
    if (const auto set = AtlasView->GetVolume())
        set->SaveAlignment();
}

void RegistrationVolumeViewBase::ApplyHandle(View view, DragButton* handle, bool drag, const MouseEventArgs* event) {
    // A null event counts as no movement, which makes a drag the identity.
    const double dx = event != nullptr ? event->dx : 0.0;
    const double dy = event != nullptr ? event->dy : 0.0;
    ApplyTransform(HandleTransform(view, HandleOf(handle), drag, dx, dy));
}

void RegistrationVolumeViewBase::DragView(View view, MouseEventArgs& event) {
    if (event.handled)
        return;
    if (PanMode)
        PanOffset = PanAfterDrag(view, PanOffset, event.dx, event.dy);
    else
        TranslateDrag(nullptr, &event);
    event.handled = true;
}

void RegistrationVolumeViewBase::DrawPanned(View view) {
    // Works on a copy, so repeated draws don't add up the pan. The shift is applied inside the
    // zoom: an offset of 3 at zoom 2 moves the picture by 6.
    DrawView(glm::translate(viewMatrix_, PanShift(view, PanOffset)));
}
