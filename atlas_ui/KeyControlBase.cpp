/*
 * Draws one cut of the body area and turns mouse input on it into cursor moves, view panning or
 * changes of the alignment. Most events pass through ToArea, which maps them into body coordinates
 * and picks the area's handler for this cut. Align mode takes precedence over pan mode, and with
 * both off a left drag moves the cursor. The drag handles change the template's scale or the scan
 * volume's transform directly. OnUpdate prepares the handles and the view transform that
 * DrawContent then uses, and the mouse handlers end in SaveKeyAlignment.
 */
#include "atlas_ui/KeyControlBase.h"

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "gui/ControlClips.h"
#include "gui/DragButton.h"
#include "render/DrawSettings.h"
#include "render/VolumeTexture.h"

namespace {

constexpr int32_t HandleSide = 32;
constexpr uint16_t RotatePicture = 150;
constexpr uint16_t HorizontalPicture = 151;
constexpr uint16_t VerticalPicture = 152;
// A drag of 150 units changes the scale by 1.0, so 30 units change it by 0.2.
constexpr double StretchPerUnit = 1.0 / 150.0;

std::shared_ptr<DrawSettings> CurrentSettings() {
    return AtlasView != nullptr ? AtlasView->GetDrawSettings() : nullptr;
}

bool AlignModeOn() {
    const auto settings = CurrentSettings();
    return settings && settings->AlignMode;
}

// Align mode wins if both switches are set, so the two tests are never true together.
bool PanModeOn() {
    const auto settings = CurrentSettings();
    return settings && settings->PanMode && !settings->AlignMode;
}

// The scene's set when it holds a scan to turn.
std::shared_ptr<VolumeTexture> ShownVolume() {
    std::shared_ptr<VolumeTexture> volume = AtlasView != nullptr ? AtlasView->GetVolume() : nullptr;
    return volume && !volume->GetVolumes().empty() ? volume : nullptr;
}

// The axial key's wheel steps through the slices.
void StepSlice(BodyArea& area, MouseEventArgs& event) {
    event.wheel > 0 ? area.SliceUp() : area.SliceDown();
}

} // namespace

void SaveKeyAlignment() {
    // Raised even when there is no view or body area to save. Relaxed order is enough for the
    // count itself, but it publishes no other data to a thread that reads it.
    HighlightCounter.fetch_add(1, std::memory_order_relaxed);
    if (AtlasView == nullptr)
        return;
    if (const auto area = AtlasView->GetBodyArea())
        area->SaveAlignment();
}

KeyControlBase::KeyControlBase(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                               int32_t height, KeyCut cut)
    : Control(parent, name, top, left, width, height), cut_(cut) {
    // The rows must stay in the order of KeyHandle: the loop index selects the row, the place and
    // the slot in handles_, and the drag handlers later look handles up by those enum values.
    const struct {
        const char* name;
        uint16_t picture;
    } handles[HandleCount] = {{"RotateRight", RotatePicture},
                              {"ResizeLeft", HorizontalPicture},
                              {"ResizeRight", HorizontalPicture},
                              {"ResizeTop", VerticalPicture},
                              {"ResizeBottom", VerticalPicture}};
    const auto places = KeyHandleRects(width, height);
    for (int32_t i = 0; i < HandleCount; ++i) {
        auto* handle = new DragButton(this, handles[i].name, places[i].top, places[i].left, HandleSide, HandleSide,
                                      handles[i].picture, handles[i].picture);
        handle->SetLeftClickHandler(this, &KeyControlBase::OnHandleClick);
        if (i == HandleRotate) {
            handle->SetLeftDragHandler(this, &KeyControlBase::OnRotateDrag);
            handle->SetRightClickHandler(this, &KeyControlBase::OnRotateReset);
        } else {
            handle->SetLeftDragHandler(this, &KeyControlBase::OnStretchDrag);
            handle->SetRightClickHandler(this, &KeyControlBase::OnStretchReset);
        }
        // Handles start hidden; OnUpdate shows them while align mode is on.
        handle->Hide();
        AddChild(handle);
        handles_[size_t(i)] = handle;
    }
}

KeyControlBase::~KeyControlBase() {
    for (DragButton*& handle : handles_) {
        // Taken out of the child list before it is deleted, because the base destructor runs after
        // this one and must not find a freed handle there.
        RemoveChild(handle);
        delete handle;
        handle = nullptr;
    }
}

std::shared_ptr<BodyArea> KeyControlBase::CurrentArea() {
    return AtlasView != nullptr ? AtlasView->GetBodyArea() : nullptr;
}

// Returns a reference into the area so that callers can change the value in place. It is valid
// only while the caller holds the area's shared pointer; the two methods below work the same way.
double& KeyControlBase::TemplateTranslation(BodyArea& area, bool vertical) const {
    return KeyCutAxis(cut_, vertical, area.TX, area.TY, area.TZ);
}

double& KeyControlBase::TemplateScale(BodyArea& area, bool vertical) const {
    return KeyCutAxis(cut_, vertical, area.SX, area.SY, area.SZ);
}

double& KeyControlBase::ViewPan(BodyArea& area, bool vertical) const {
    return KeyCutAxis(cut_, vertical, area.KeyViewPan.x, area.KeyViewPan.y, area.KeyViewPan.z);
}

std::optional<MouseEventArgs> KeyControlBase::ToBodyEvent(const MouseEventArgs& event) {
    const auto area = CurrentArea();
    if (!area)
        return std::nullopt;
    // The rectangle is given in the parent's coordinates because the event's position is too.
    return KeyCutToBodyEvent(cut_, event, KeyRect{GetTop(), GetLeft(), GetWidth(), GetHeight()}, KeyCutValuesOf(*area));
}

void KeyControlBase::OnUpdate() {
    const bool align = AlignModeOn();
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    const auto places = KeyHandleRects(width, height);
    for (int32_t i = 0; i < HandleCount; ++i) {
        DragButton* handle = handles_[size_t(i)];
        if (!align) {
            handle->Hide();
            continue;
        }
        handle->Show();
        // Placed again on each update, since the layout can resize the key after the constructor
        // put the handles down.
        handle->SetTop(places[size_t(i)].top);
        handle->SetLeft(places[size_t(i)].left);
    }
    const auto area = CurrentArea();
    // Without a body area the scale passed is 0.0. DrawContent uses this stored matrix, so a
    // change of size or zoom shows up after the next update.
    viewTransform_ = KeyViewTransform(width, height, area ? KeyCutScale(width, height, KeyCutValuesOf(*area)) : 0.0);
}

void KeyControlBase::DrawContent() {
    const auto area = CurrentArea();
    if (!area)
        return;
    const KeyCutValues values = KeyCutValuesOf(*area);
    const double scale = KeyCutScale(GetWidth(), GetHeight(), values);
    // A scale of zero means the area has no usable extent. Leaving here, before the scissor and
    // matrix are pushed, keeps both stacks balanced.
    if (scale == 0.0)
        return;
    DrawBorder(GuiTheme.text);
    uint8_t clip = 0;
    PushScissor(*this, clip);
    glPushMatrix();
    // The pan is multiplied in after the view transform, so it acts on the points first and is
    // measured in body units, not in pixels.
    glMultMatrixd(glm::value_ptr(viewTransform_));
    const glm::dvec2 pan = KeyCutPan(cut_, values.pan);
    glTranslated(pan.x, pan.y, 0.0);
    glColor4ub(GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue, GuiTheme.guiAlpha);
    switch (cut_) {
    case KeyCut::Axial:
        // The axial drawing takes a slice, so the cursor's depth is converted first; the other two
        // cuts take the cursor's coordinate as it is.
        area->DrawAxial(area->GetSliceAtDepth(values.cursor.z));
        break;
    case KeyCut::Sagittal:
        area->DrawSagittal(values.cursor.x);
        break;
    case KeyCut::Coronal:
        area->DrawCoronal(values.cursor.y);
        break;
    }
    glPopMatrix();
    PopScissor(clip);
}

// Stops early if the event is already handled, if there is no area or if the mapping fails, and
// then leaves the event unchanged.
void KeyControlBase::ToArea(MouseEventArgs& event, const AreaHandler& axial, const AreaHandler& sagittal,
                            const AreaHandler& coronal, bool inBody) {
    const auto area = CurrentArea();
    if (event.handled || !area)
        return;
    std::optional<MouseEventArgs> body;
    if (inBody && !(body = ToBodyEvent(event)))
        return;
    // With inBody the handler works on a mapped copy, so of its changes only the handled flag is
    // carried back to the caller's event.
    MouseEventArgs& target = inBody ? *body : event;
    (cut_ == KeyCut::Axial ? axial : cut_ == KeyCut::Sagittal ? sagittal : coronal)(*area, target);
    // The axial cut takes every event it is handed; the other cuts say whether they used it.
    event.handled = event.handled || target.handled || cut_ == KeyCut::Axial;
}

void KeyControlBase::Hover(MouseEventArgs& event) {
    ToArea(event, &BodyArea::OnHoverAxial, &BodyArea::OnHoverSagittal, &BodyArea::OnHoverCoronal);
}

void KeyControlBase::Click(MouseEventArgs& event) {
    ToArea(event, &BodyArea::OnClickAxial, &BodyArea::OnClickSagittal, &BodyArea::OnClickCoronal);
}

void KeyControlBase::OnMouseMove(MouseEventArgs& event) {
    Hover(event);
    SaveKeyAlignment();
}

void KeyControlBase::OnLeftClick(MouseEventArgs& event) {
    Click(event);
    SaveKeyAlignment();
}

void KeyControlBase::OnRightClick(MouseEventArgs& event) {
    const auto area = CurrentArea();
    if (area && (AlignModeOn() || PanModeOn())) {
        // Both choices yield references, so the zeros land in the body area: align mode clears the
        // template's translation in this plane, pan mode the view's pan. The third axis keeps its
        // value.
        const bool align = AlignModeOn();
        (align ? TemplateTranslation(*area, false) : ViewPan(*area, false)) = 0.0;
        (align ? TemplateTranslation(*area, true) : ViewPan(*area, true)) = 0.0;
        if (cut_ != KeyCut::Axial)
            Hover(event);
    } else if (area && !event.handled) {
        ToArea(event, &BodyArea::OnContextClickAxial, &BodyArea::OnContextClickSagittal,
               &BodyArea::OnContextClickCoronal);
        // Set even if the area's handler did not use the click or the point could not be mapped.
        event.handled = true;
    }
    SaveKeyAlignment();
}

void KeyControlBase::OnLeftDrag(MouseEventArgs& event) {
    const auto area = CurrentArea();
    if (area && AlignModeOn()) {
        // The template moves by half the mouse distance. A drag of 10 right and 10 down adds 5 and
        // 5 in the axial cut, but 5 and -5 in the other two.
        TemplateTranslation(*area, false) += event.dx * 0.5;
        // The vertical axis of the sagittal and coronal cuts points up.
        TemplateTranslation(*area, true) += (cut_ == KeyCut::Axial ? event.dy : -event.dy) * 0.5;
        if (cut_ == KeyCut::Axial)
            Hover(event);
    } else if (area && PanModeOn()) {
        // Panning also goes at half speed, but takes dy with the same sign in each cut: 10 right
        // and 4 down add 5 and 2.
        ViewPan(*area, false) += event.dx * 0.5;
        ViewPan(*area, true) += event.dy * 0.5;
        if (cut_ == KeyCut::Axial)
            Hover(event);
    } else if (area) {
        // The cursor follows the mouse.
        Click(event);
        event.handled = true;
    }
    SaveKeyAlignment();
}

void KeyControlBase::OnRightDrag(MouseEventArgs& event) {
    // Nothing moves during the drag; its end counts as a right click, which resets the translation
    // or pan in those modes and otherwise goes to the context click.
    if (event.dragEnd)
        OnRightClick(event);
    SaveKeyAlignment();
}

void KeyControlBase::OnMouseWheel(MouseEventArgs& event) {
    // The wheel needs no point in the body: it goes to the area as it came.
    ToArea(event, StepSlice, &BodyArea::OnWheelSagittal, &BodyArea::OnWheelCoronal, false);
    SaveKeyAlignment();
}

void KeyControlBase::OnRotateDrag(DragButton*, MouseEventArgs* event) {
    const std::shared_ptr<VolumeTexture> volume = ShownVolume();
    if (volume) {
        // Both directions add up, one degree per unit: 10 right and 5 down give 15. The axial and
        // coronal keys turn by 15 and lower the total by 15; the sagittal key turns by -15 and
        // raises it by 15.
        const double d = event->dx + event->dy;
        // The sagittal key turns by -d, and its total counts the other way.
        const double angle = cut_ == KeyCut::Sagittal ? -d : d;
        rotationTotal_ -= float(angle);
        const glm::dvec3 axis = cut_ == KeyCut::Axial      ? glm::dvec3(0, 0, 1)
                                : cut_ == KeyCut::Sagittal ? glm::dvec3(1, 0, 0)
                                                           : glm::dvec3(0, 1, 0);
        // Multiplying from the left applies the new turn after the existing transform, so it goes
        // about the fixed body axis and not about one the volume has already turned.
        volume->SetTransform(glm::rotate(glm::dmat4(1.0), glm::radians(angle), axis) * volume->GetTransform());
    }
    SaveKeyAlignment();
}

void KeyControlBase::OnRotateReset(DragButton*, MouseEventArgs*) {
    const std::shared_ptr<VolumeTexture> volume = ShownVolume();
    if (volume) {
        const glm::dvec3 axis = cut_ == KeyCut::Axial      ? glm::dvec3(0, 0, 1)
                                : cut_ == KeyCut::Sagittal ? glm::dvec3(1, 0, 0)
                                                           : glm::dvec3(0, 1, 0);
        // The total already has the opposite sign of the turns made, so it is applied as it
        // stands: after a turn of 15 it is -15, and this turns the volume back.
        volume->SetTransform(glm::rotate(glm::dmat4(1.0), glm::radians(double(rotationTotal_)), axis) *
                             volume->GetTransform());
        // Cleared so that a second right click does not turn the volume again.
        rotationTotal_ = 0.0f;
    }
    SaveKeyAlignment();
}

void KeyControlBase::OnStretchDrag(DragButton* button, MouseEventArgs* event) {
    if (const auto area = CurrentArea()) {
        // Dragging a handle outward enlarges the template. The left handle moved by dx -30 and the
        // right one moved by dx 30 both add 0.2; the top and bottom handles do the same with dy.
        if (button == handles_[HandleLeft])
            TemplateScale(*area, false) -= event->dx * StretchPerUnit;
        else if (button == handles_[HandleRight])
            TemplateScale(*area, false) += event->dx * StretchPerUnit;
        else if (button == handles_[HandleTop])
            TemplateScale(*area, true) -= event->dy * StretchPerUnit;
        else if (button == handles_[HandleBottom])
            TemplateScale(*area, true) += event->dy * StretchPerUnit;
    }
    SaveKeyAlignment();
}

void KeyControlBase::OnStretchReset(DragButton* button, MouseEventArgs*) {
    if (const auto area = CurrentArea()) {
        // Opposite handles share one scale, so a right click on either resets that axis and leaves
        // the other alone.
        const bool vertical = button == handles_[HandleTop] || button == handles_[HandleBottom];
        TemplateScale(*area, vertical) = 1.0;
    }
    SaveKeyAlignment();
}

void KeyControlBase::OnHandleClick(DragButton*, MouseEventArgs*) {
    SaveKeyAlignment();
}
