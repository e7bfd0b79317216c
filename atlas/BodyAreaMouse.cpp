// The body area's mouse: the axial, 3-D, sagittal and coronal handlers with their mapping
// into body coordinates, the cursor helpers, the cut span look-ups and the cursor slice in
// the atlas view's saved state.
#include <tinyxml.h>

#include <algorithm>
#include <cmath>

#include "atlas/AtlasViewState.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "foundation/StringHelpers.h"
#include "gui/Control.h"
#include "gui/MouseEventArgs.h"
#include "platform/Cursors.h"
#include "platform/KeyState.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "render/SegmentManager.h"

namespace {

// A null KeyState reads as no key held. The test looks at the high bit alone; in the Windows
// key-state layout the low bit is the toggle, so a caps lock that is merely switched on does not
// count, but one held down does.
bool KeyDown(uint8_t key) {
    return KeyState != nullptr && (KeyState[key] & 0x80) != 0;
}

constexpr uint8_t ShiftKey = 16;
constexpr uint8_t ControlKey = 17;
constexpr uint8_t AltKey = 18;
constexpr uint8_t CapsLockKey = 20;

// The row must equal point.y exactly, while both ends of the span are exclusive. For a span of 10,
// 5, 20 (start, row, end), the point (15, 5) hits, but (10, 5) and (15, 6) miss. Where spans
// overlap, the entry that comes first in the list wins, and entries of the reserved structure are
// passed over.
Element* FindSpan(const SpanList& spans, const glm::dvec2& point) {
    for (const auto& entry : spans) {
        if (entry == nullptr || entry->element == nullptr || entry->element->id == ReservedStructureId)
            continue;
        for (const auto& span : entry->spans)
            if (double(span[1]) == point.y && double(span[0]) < point.x && point.x < double(span[2]))
                return entry->element;
    }
    return nullptr;
}

// The cut plane's coordinates of a body point: along the spans, then their row (the depth).
glm::dvec2 CutPlanePoint(const glm::dvec3& point, bool sagittal) {
    return sagittal ? glm::dvec2(point.y, point.z) : glm::dvec2(point.x, point.z);
}

} // namespace

// Takes a position in the slices list, not a slice number. Anything out of range, including the -1
// of a failed look-up, gives null, and a list entry may itself be null, so callers test the
// result.
BodyAreaSlice* BodyArea::SliceAt(int32_t index) const {
    return index >= 0 && size_t(index) < slices.size() ? slices[size_t(index)] : nullptr;
}

BodyAreaSlice* BodyArea::CursorSlice() const {
    // Two conversions are needed: the depth becomes a slice number, then the number becomes a
    // position in the list. Numbers may have gaps, so the two are not interchangeable.
    return SliceAt(GetNearestSliceIndex(GetSliceAtDepth(CursorPoint.z)));
}

// The index comes from the depth of the given point, but recentring moves CursorPoint.z and not
// that point. When no slice is found, the cursor goes to the number halfway between the lowest and
// highest slice, while the returned index still needs a range check such as SliceAt makes.
int32_t BodyArea::GetSliceIndexAtPoint(const glm::dvec3& point, bool recentre) {
    const int32_t index = GetNearestSliceIndex(GetSliceAtDepth(point.z));
    const BodyAreaSlice* slice = SliceAt(index);
    const int32_t n = slice != nullptr ? slice->sliceNumber : (GetMaxSlice() + GetMinSlice()) / 2;
    if (recentre) {
        const double t = thickness;
        // The middle of slice n is worked out before scaling and then taken through bodyTransform,
        // because CursorPoint is kept in transformed coordinates. With SliceStart 1, thickness 2
        // and n = 3 the depth going in is (3 - 1) * 2 + 1 = 5.
        CursorPoint.z =
            (bodyTransform * glm::dvec4(CursorPoint.x, CursorPoint.y, (n - SliceStart) * t + t / 2, 1.0)).z;
    }
    return index;
}

// The arguments are offsets from the centre of the volume: with ScaleX 200, an x of 10 puts the
// cursor at 110. The hover text belonged to the old position, so it is emptied.
void BodyArea::SetCurrentPoint(double x, double y, double z) {
    CursorPoint = glm::dvec3(ScaleX / 2 + x, ScaleY / 2 + y, ScaleZ / 2 + z);
    HoverText.clear();
}

void BodyArea::ShowAllStructures(bool left, bool right) {
    for (const BodyAreaSlice* slice : slices) {
        if (slice == nullptr)
            continue;
        for (const BezierObject* outline : slice->reservedObjects) {
            if (outline->element == nullptr)
                continue;
            outline->element->shownLeft = left;
            outline->element->shownRight = right;
            // Counts once per outline, not per element, so a structure drawn on several slices
            // raises the counter several times. Compare it for change and do not read it as a
            // number of structures.
            ++VisibilityCounter;
        }
    }
}

// Replaces the spans that FindSagittalSpan searches. Without an atlas view it returns before
// clearing, so the spans of the last cut stay in place. One map, new for this cut, is shared by
// the elements as they add their spans.
void BodyArea::BuildSagittalCut(float x) {
    if (AtlasView == nullptr)
        return;
    sagittalSpans.clear();
    SpanMap map;
    // Held until the function ends, so that the whole walk over the elements runs under one lock.
    ScopedLock lock(ElementLock());
    for (Element* element : AllElements())
        Element::CutSagittal(element, x, map, sagittalSpans);
}

// The counterpart of BuildSagittalCut at a fixed y, with its own span list, so that both cuts can
// be held at the same time.
void BodyArea::BuildCoronalCut(float y) {
    if (AtlasView == nullptr)
        return;
    coronalSpans.clear();
    SpanMap map;
    ScopedLock lock(ElementLock());
    for (Element* element : AllElements())
        Element::CutCoronal(element, y, map, coronalSpans);
}

// Searches what the last BuildSagittalCut left behind and builds nothing itself. The point is (y,
// z), as CutPlanePoint makes it; the coronal look-up takes (x, z).
Element* BodyArea::FindSagittalSpan(const glm::dvec2& point) const {
    return FindSpan(sagittalSpans, point);
}

Element* BodyArea::FindCoronalSpan(const glm::dvec2& point) const {
    return FindSpan(coronalSpans, point);
}

// Stores the slice number rather than the depth. Loading fails only on a null node: a missing
// element, a missing attribute or text that is no integer leaves n at 0, and the cursor still
// moves and the result is true.
bool BodyArea::SerializeState(bool save, TiXmlNode* node) {
    if (node == nullptr)
        return false;
    if (save) {
        auto* element = new TiXmlElement("BodyArea");
        element->SetAttribute("SliceNumber", GetSliceAtDepth(CursorPoint.z));
        // The TinyXML node takes ownership of the element here, so it must not be deleted.
        node->LinkEndChild(element);
        return true;
    }
    int32_t n = 0;
    if (const TiXmlElement* element = node->FirstChildElement("BodyArea")) {
        const char* text = element->Attribute("SliceNumber");
        if (text != nullptr && IsInteger(text))
            n = ToInt(text);
    }
    // The recentring of a point without a valid slice goes to n itself.
    const double t = thickness;
    CursorPoint.z = (bodyTransform * glm::dvec4(CursorPoint.x, CursorPoint.y, (n - SliceStart) * t + t / 2, 1.0)).z;
    return true;
}

// --- Axial view ---

void BodyArea::MapAxial(MouseEventArgs& event) {
    // Rewrites the event in place from view to body coordinates, so a caller that needs the raw
    // position must read it first, and a second call on the same event would map it twice.
    // MousePoint keeps the unmapped position.
    event.z = CursorPoint.z;
    MousePoint = glm::dvec3(event.x, event.y, CursorPoint.z);
    // Done after MousePoint is stored, so only the mapped event lies half a thickness below the
    // cursor depth: a cursor at 5 with thickness 2 sends 4 into the mapping.
    event.z -= thickness / 2;
    const glm::dvec3 body = ToBodyCoordinates(event.x, event.y, event.z);
    event.x = body.x;
    event.y = body.y;
    event.z = body.z;
}

void BodyArea::OnHoverAxial(MouseEventArgs& event) {
    // The right button is up, yet a stroke is unfinished: its release went elsewhere.
    if (!event.right && AtlasView != nullptr)
        if (const auto manager = AtlasView->ExistingSegmentManager())
            manager->DropStroke();
    // Highlights are cleared and MousePoint is updated even for an event that was handled
    // elsewhere; only the slice's own hover is skipped then.
    Element::ClearHighlights(true);
    MapAxial(event);
    if (event.handled)
        return;
    if (BodyAreaSlice* slice = CursorSlice())
        slice->OnHover(event);
    // Nothing took the hover, so the cursor shape goes back to 0, and the highlights are cleared
    // once more now that the slice has had its turn.
    if (!event.handled && AtlasView != nullptr) {
        SetMouseCursor(0);
        Element::ClearHighlights(true);
    }
}

void BodyArea::OnClickAxial(MouseEventArgs& event) {
    // Must come before MapAxial, which overwrites event.x and event.y with body coordinates. The
    // depth is kept, as an axial click moves within the slice.
    CursorPoint = glm::dvec3(event.x, event.y, CursorPoint.z);
    MapAxial(event);
    Control::SetFocus(AtlasView);
    if (BodyAreaSlice* slice = CursorSlice())
        slice->OnClick(event);
    HoverText.clear();
    // The callback receives the cursor in the view's coordinates, not the mapped position that the
    // slice was given.
    if (pointClick_ != nullptr)
        pointClick_(pointClickUserData_, CursorPoint.x, CursorPoint.y, CursorPoint.z);
    event.handled = true;
}

void BodyArea::OnContextClickAxial(MouseEventArgs& event) {
    // The cursor moves even if the event was already handled; only the slice's menu depends on
    // that flag.
    CursorPoint = glm::dvec3(event.x, event.y, CursorPoint.z);
    MapAxial(event);
    if (!event.handled) {
        // Recentring moves the cursor to the middle of its slice. The event was mapped earlier, so
        // its z still stems from the depth before that move.
        if (BodyAreaSlice* slice = SliceAt(GetSliceIndexAtPoint(CursorPoint, true)))
            slice->OnContextClick(event);
    }
    event.handled = true;
}

void BodyArea::OnDragAxial(MouseEventArgs& event) {
    // The raw movement pans; the mapping changes only the position.
    const double dx = event.dx;
    const double dy = event.dy;
    MapAxial(event);
    DrawSettings* settings = SharedDrawSettings.get();
    if (!event.handled && settings != nullptr && settings->Enabled2D) {
        // In draw or area-of-interest mode the drag belongs to the slice, which gets the mapped
        // position. Panning is left for the other modes and for an empty slice list. Either way
        // the event ends up handled, also with the 2-D view off.
        if ((settings->DrawModeEnabled || settings->AreaOfInterestEnabled) && !slices.empty()) {
            if (BodyAreaSlice* slice = CursorSlice())
                slice->OnDrag(event);
        } else {
            settings->TranslateX2D += float(dx);
            settings->TranslateY2D += float(dy);
        }
    }
    event.handled = true;
}

void BodyArea::OnRightDrag(MouseEventArgs& event) {
    // A drag never makes the manager: only a view that already has one contours.
    const auto manager = AtlasView != nullptr ? AtlasView->ExistingSegmentManager() : nullptr;
    if (manager == nullptr)
        return;
    event.z = CursorPoint.z;
    // Strokes land on the shown slice, in body coordinates, while the axial view is shown alone.
    const DrawSettings* settings = SharedDrawSettings.get();
    ContourSlice slice;
    slice.drawing = settings != nullptr && settings->Enabled2D && !settings->Enabled3D && !slices.empty();
    // The middle of the cursor's slice before bodyTransform: slice 4 with SliceStart 1 and
    // thickness 2 gives (4 - 1) * 2 + 1 = 7.
    slice.depth = (GetSliceAtDepth(CursorPoint.z) - SliceStart) * thickness + thickness / 2;
    slice.thickness = thickness;
    slice.high = glm::dvec2(ScaleX, ScaleY);
    // Set again on each drag and before the stroke, since the cursor may have changed slices in
    // between.
    manager->SetContourSlice(slice);
    // A copy, so that the caller's event keeps its view x and y. The stroke's z remains the cursor
    // depth; only x and y are mapped.
    MouseEventArgs stroke = event;
    const glm::dvec3 body = ToBodyCoordinates(event.x, event.y, CursorPoint.z);
    stroke.x = body.x;
    stroke.y = body.y;
    manager->OnContourDrag(stroke);
}

void BodyArea::OnWheel(MouseEventArgs& event) {
    DrawSettings* settings = SharedDrawSettings.get();
    if (settings == nullptr) {
        event.handled = true;
        return;
    }
    const double w = event.wheel;
    const bool shift = KeyDown(ShiftKey);
    if (KeyDown(ControlKey)) {
        // One degree per unit of wheel, five with shift, held within -90 to 90.
        settings->Rotate2DDegrees = float(std::clamp(settings->Rotate2DDegrees + w * (shift ? 5.0 : 1.0), -90.0, 90.0));
        return;
    }
    if (settings->WheelStepsSlices) {
        if (w > 0)
            SliceUp();
        else
            SliceDown();
    } else if (settings->Enabled2D && w != 0.0) {
        // The step is a fifth of the present zoom and depends on the wheel's sign, not its amount.
        // From 2.0 one step up gives 2.4, or 2.08 with shift. Because steps are proportional, a
        // step back down from 2.4 gives 1.92 and not 2.0.
        float step = (w > 0 ? 1.0f : -1.0f) * settings->Zoom2D / 5.0f;
        if (shift)
            step /= 5.0f;
        settings->Zoom2D = std::clamp(settings->Zoom2D + step, 0.5f, 32.0f);
    }
    event.handled = true;
}

// --- 3-D view ---

void BodyArea::OnHover3D(MouseEventArgs& event) {
    // A miss leaves the highlights and the event untouched, so an unhandled event tells the caller
    // that no structure was under the mouse.
    if (event.handled)
        return;
    glm::dvec3 point(0.0);
    Element* element = PickElement3D(point);
    if (element == nullptr)
        return;
    Element::ClearHighlights(false);
    Element::Highlight(element, true);
    event.handled = true;
}

// PickElement3D fills the point as well as naming the element. The cursor moves only on a hit, and
// it has already moved when OnClicked runs. The highlight is set last, so it survives the clearing
// before it.
void BodyArea::OnClick3D(MouseEventArgs& event) {
    if (event.handled)
        return;
    glm::dvec3 point(0.0);
    Element* element = PickElement3D(point);
    if (element == nullptr)
        return;
    CursorPoint = point;
    Element::OnClicked(element, event);
    Element::ClearHighlights(false);
    Element::Highlight(element, true);
    event.handled = true;
}

void BodyArea::OnContextClick3D(MouseEventArgs& event) {
    if (event.handled)
        return;
    glm::dvec3 point(0.0);
    Element* element = PickElement3D(point);
    if (element == nullptr)
        return;
    // Set before the menu opens, so the cursor already stands on the picked point by then.
    CursorPoint = point;
    OpenElementContextMenu(element);
    Element::ClearHighlights(false);
    Element::Highlight(element, true);
    event.handled = true;
}

void BodyArea::OnDrag3D(MouseEventArgs& event) {
    DrawSettings* settings = SharedDrawSettings.get();
    if (event.handled || settings == nullptr) {
        event.handled = true;
        return;
    }
    event.handled = true;
    Camera* camera = SharedCamera.get();
    // With stored matrices the drag acts on the camera and returns, leaving the translation and
    // rotation in the settings alone. Mode 0 turns, mode 1 rotates, and other modes just refresh
    // the view matrix.
    if (camera != nullptr && camera->useStoredMatrices) {
        const double a = float(0.1 * event.dx);
        const double b = float(0.1 * event.dy);
        if (camera->dragMode == 0)
            camera->Turn(a, b);
        else if (camera->dragMode == 1)
            camera->Rotate(glm::dvec3(a, b, 0.0));
        camera->UpdateViewMatrix();
        return;
    }
    if (KeyDown(ShiftKey) && KeyDown(ControlKey)) {
        // Keeps the pan within the largest size of the volume on either side. Vertical movement is
        // subtracted, so a positive dy lowers TranslateY3D.
        const double limit = largestSize;
        settings->TranslateX3D = float(std::clamp(settings->TranslateX3D + 2.0 * event.dx, -limit, limit));
        settings->TranslateY3D = float(std::clamp(settings->TranslateY3D - 2.0 * event.dy, -limit, limit));
        return;
    }
    // Half a degree per unit of movement. Unless clamped to 89 degrees either way, the angle wraps
    // into -90 to 270: from -80 a dy of -30 gives -95, which is stored as 265.
    double vertical = settings->Rotate3DVerticalDegrees + 0.5 * event.dy;
    if (settings->ClampRotate3DVerticalDegrees)
        vertical = std::clamp(vertical, -89.0, 89.0);
    if (vertical < -90.0)
        vertical += 360.0;
    if (vertical > 270.0)
        vertical -= 360.0;
    settings->Rotate3DVerticalDegrees = float(vertical);
    // Upside down beyond the poles: horizontal drags turn the other way.
    const bool upright = vertical >= -90.0 && vertical <= 90.0;
    // At 265 degrees a dx of 10 turns by -5 instead of 5.
    settings->Rotate3DHorizontalDegrees += float(upright ? 0.5 * event.dx : -0.5 * event.dx);
}

// --- Sagittal and coronal cuts of the key controls ---

glm::dvec3 BodyArea::MapCut(MouseEventArgs& event, bool sagittal, bool toCursor) {
    // A cut has one fixed axis, x for sagittal and y for coronal, and the cursor supplies it. The
    // event itself receives that value but stays in view coordinates; only the returned point is
    // in body coordinates.
    if (sagittal)
        event.x = CursorPoint.x;
    else
        event.y = CursorPoint.y;
    const glm::dvec3 point(event.x, event.y, event.z);
    // Clicks move the cursor, whereas a hover must only move MousePoint, or the cut would follow
    // the mouse.
    if (toCursor)
        CursorPoint = point;
    else
        MousePoint = point;
    return ToBodyCoordinates(point.x, point.y, point.z);
}

void BodyArea::OnHoverCut(MouseEventArgs& event, bool sagittal) {
    const glm::dvec3 point = MapCut(event, sagittal, false);
    const glm::dvec2 plane = CutPlanePoint(point, sagittal);
    // A span under the mouse takes the hover, with the event still in view coordinates. Failing
    // that, the slice at this depth gets a copy in body coordinates, and its handled flag is
    // carried back.
    if (Element* element = sagittal ? FindSagittalSpan(plane) : FindCoronalSpan(plane)) {
        Element::OnHover(element, event);
        return;
    }
    if (BodyAreaSlice* slice = SliceAt(GetNearestSliceIndex(GetSliceAtDepth(point.z)))) {
        MouseEventArgs body = event;
        body.x = point.x;
        body.y = point.y;
        body.z = point.z;
        slice->OnHover(body);
        event.handled = body.handled;
    }
}

void BodyArea::OnClickCut(MouseEventArgs& event, bool sagittal) {
    const glm::dvec3 point = MapCut(event, sagittal, true);
    // A plain click only places the cursor. One of these keys must be held for the click to reach
    // a structure or a slice as well.
    if (KeyDown(ControlKey) || KeyDown(ShiftKey) || KeyDown(AltKey) || KeyDown(CapsLockKey)) {
        const glm::dvec2 plane = CutPlanePoint(point, sagittal);
        MouseEventArgs body = event;
        body.x = point.x;
        body.y = point.y;
        body.z = point.z;
        if (Element* element = sagittal ? FindSagittalSpan(plane) : FindCoronalSpan(plane)) {
            for (const BezierObject* outline : element->outlines) {
                // Stops at the first outline whose click was taken, and skips them all if the
                // event arrived handled.
                if (body.handled)
                    break;
                // Outlines of a structure that is neither highlighted nor shown on a side are
                // skipped, except those on layer 0. The hit test then uses the body x and y.
                const bool takesPart =
                    element->highlighted || element->shownLeft || element->shownRight || outline->layer == 0;
                if (takesPart && outline->HitTest(float(point.x), float(point.y)))
                    Element::OnClicked(element, body);
            }
        } else if (BodyAreaSlice* slice = SliceAt(GetSliceIndexAtPoint(point, true))) {
            slice->OnClick(body);
        }
        event.handled = event.handled || body.handled;
    } else {
        HoverText.clear();
    }
    if (pointClick_ != nullptr) {
        pointClick_(pointClickUserData_, CursorPoint.x, CursorPoint.y, CursorPoint.z);
        event.handled = true;
    }
    event.handled = true;
}

// Moves the cursor as a click does, whatever lies there. The menus get a copy of the event in body
// coordinates, and the slice is asked only when no span matches.
void BodyArea::OnContextClickCut(MouseEventArgs& event, bool sagittal) {
    const glm::dvec3 point = MapCut(event, sagittal, true);
    MouseEventArgs body = event;
    body.x = point.x;
    body.y = point.y;
    body.z = point.z;
    if (Element* element = sagittal ? FindSagittalSpan(CutPlanePoint(point, sagittal))
                                    : FindCoronalSpan(CutPlanePoint(point, sagittal))) {
        for (BezierObject* outline : element->outlines)
            outline->OpenContextMenu(body);
    } else if (BodyAreaSlice* slice = SliceAt(GetSliceIndexAtPoint(point, true))) {
        slice->OnContextClick(body);
    }
    event.handled = true;
}

void BodyArea::OnWheelCut(MouseEventArgs& event, bool sagittal) {
    ++HighlightCounter;
    // A reference to the fixed axis of the cut, so the wheel moves the cut plane itself. It goes
    // by one unit per event, whatever the wheel's amount: x from 80 to 81 on a sagittal cut.
    double& cursor = sagittal ? CursorPoint.x : CursorPoint.y;
    cursor += event.wheel > 0 ? 1.0 : -1.0;
    HoverText.clear();
    event.handled = true;
}

// The flag passed by this and the following handlers picks the cut: true fixes x for sagittal,
// false fixes y for coronal.
void BodyArea::OnHoverSagittal(MouseEventArgs& event) {
    OnHoverCut(event, true);
}

void BodyArea::OnClickSagittal(MouseEventArgs& event) {
    OnClickCut(event, true);
}

void BodyArea::OnContextClickSagittal(MouseEventArgs& event) {
    OnContextClickCut(event, true);
}

void BodyArea::OnWheelSagittal(MouseEventArgs& event) {
    OnWheelCut(event, true);
}

void BodyArea::OnHoverCoronal(MouseEventArgs& event) {
    OnHoverCut(event, false);
}

void BodyArea::OnClickCoronal(MouseEventArgs& event) {
    OnClickCut(event, false);
}

void BodyArea::OnContextClickCoronal(MouseEventArgs& event) {
    OnContextClickCut(event, false);
}

void BodyArea::OnWheelCoronal(MouseEventArgs& event) {
    OnWheelCut(event, false);
}
