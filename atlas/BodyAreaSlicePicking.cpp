// The axial view's structure picking on one slice: models of the layer first, then the
// layer's outlines, from the top layer down; and the routing of clicks and drags to the
// structures, the free-hand drawing and the area being drawn.
#include <glm/geometric.hpp>

#include <algorithm>

#include "atlas/BezierObject.h"
#include "atlas/AtlasViewState.h"
#include "atlas/BodyArea.h"
#include "atlas/BodyAreaSlice.h"
#include "atlas/Element.h"
#include "gui/MouseEventArgs.h"
#include "platform/KeyState.h"
#include "render/DrawSettings.h"

namespace {

// How far the ends of a pick segment are pushed along it for the inside test.
constexpr double FarDistance = 1000000.0;

// The top bit of a key's byte means it is held; without a key table no key counts as down.
bool KeyDown(uint8_t key) {
    return KeyState != nullptr && (KeyState[key] & 0x80) != 0;
}

// Any one of these keys suspends the area tool in OnClick and OnDrag; key 16 also turns free-hand
// drawing into erasing.
bool ModifierDown() {
    return KeyDown(16) || KeyDown(17) || KeyDown(18);
}

// A highlighted element counts as shown even with both sides hidden.
bool Shown(const Element& element) {
    return element.highlighted || element.shownLeft || element.shownRight;
}

} // namespace

Element* PickLayerElements(int32_t layer, const glm::dvec3& a, const glm::dvec3& b) {
    ScopedLock lock(ElementLock());
    const auto& layers = ElementLayers();
    // PickStructure counts down from a number that may lie beyond the element layers, so an index
    // out of range simply finds nothing.
    if (layer < 0 || size_t(layer) >= layers.size())
        return nullptr;
    // Normalizing the zero vector of equal ends would give NaN, so the z axis stands in. Otherwise
    // the direction runs from b to a: with a at z 1 and b at z -1, farA lands at 1000001 and farB
    // at -1000001.
    const glm::dvec3 along = a == b ? glm::dvec3(0.0, 0.0, 1.0) : glm::normalize(a - b);
    const glm::dvec3 farA = a + along * FarDistance;
    const glm::dvec3 farB = b - along * FarDistance;
    for (Element* element : layers[size_t(layer)]) {
        // Layer 1 is tested even while hidden.
        if (element == nullptr || (!Shown(*element) && layer != 1))
            continue;
        // A short segment wholly inside a model crosses none of its surface, so the inside test
        // with the far ends follows. The first match in list order wins, not the nearest.
        if (Element::SegmentHitsModels(element, a, b) || Element::SegmentInsideModel(element, farA, a, b, farB))
            return element;
    }
    return nullptr;
}

void BodyAreaSlice::PickStructure(MouseEventArgs& event, PickAction action) {
    const double half = (owner != nullptr ? owner->thickness : 1.0) / 2;
    // Models can lie on layers for which this slice has no outlines, so the count starts at
    // MaxLayer or higher.
    const int32_t n = std::max(int32_t(layers.size()), MaxLayer);
    // The segment spans the slice's thickness around the event's depth: thickness 1 at z 5 gives
    // 5.5 down to 4.5.
    const glm::dvec3 top(event.x, event.y, event.z + half);
    const glm::dvec3 bottom(event.x, event.y, event.z - half);
    const auto act = [&](Element* element) {
        switch (action) {
        case PickAction::Hover:
            Element::OnHover(element, event);
            break;
        case PickAction::Click:
            Element::OnClicked(element, event);
            break;
        case PickAction::ContextMenu:
            OpenElementContextMenu(element);
            break;
        }
        event.handled = true;
    };
    // The handled flag set by act is what ends this loop after an outline hit, since the break
    // there leaves just the inner loop. An event that arrives handled picks nothing.
    for (int32_t i = n; i >= 0 && !event.handled; --i) {
        if (Element* element = PickLayerElements(i, top, bottom)) {
            act(element);
            break;
        }
        if (size_t(i) >= layers.size() || layers[size_t(i)] == nullptr)
            continue;
        for (BezierObject* outline : layers[size_t(i)]->objects) {
            const Element* element = outline->element;
            // Outlines of layer 0 can be hit even when their element is hidden.
            const bool takesPart = outline->layer == 0 || (element != nullptr && Shown(*element));
            if (takesPart && outline->HitTest(float(event.x), float(event.y))) {
                act(outline->element);
                break;
            }
        }
    }
}

void BodyAreaSlice::OnHover(MouseEventArgs& event) {
    PickStructure(event, PickAction::Hover);
    const DrawSettings* settings = SharedDrawSettings.get();
    // With the button up, OnDrag closes the free-hand piece. It also marks the event handled, so
    // the highlights are not cleared below.
    if (settings != nullptr && settings->DrawModeEnabled && !event.left)
        OnDrag(event);
    if (!event.handled)
        Element::ClearHighlights(false);
}

void BodyAreaSlice::OnClick(MouseEventArgs& event) {
    const DrawSettings* settings = SharedDrawSettings.get();
    const bool area = settings != nullptr && settings->AreaOfInterestEnabled;
    if (!area || ModifierDown()) {
        // Only erasing acts on a click; otherwise the click picks a structure even in draw mode.
        // OnDrag calls back into OnClick only while draw mode is off, so the two cannot call each
        // other endlessly.
        if (settings != nullptr && settings->DrawModeEnabled && (settings->DrawModeErase || KeyDown(16))) {
            OnDrag(event);
            return;
        }
        PickStructure(event, PickAction::Click);
        if (!event.handled)
            Element::ClearHighlights(false);
        return;
    }
    if (areaDrawing != nullptr)
        AreaInput(event);
    event.handled = true;
}

// Callers check areaDrawing first. A move with the button up and unchanged does nothing here.
void BodyAreaSlice::AreaInput(MouseEventArgs& event) {
    if (event.left)
        areaDrawing->AddPoint(float(event.x), float(event.y));
    else if (event.leftChanged)
        FinalizeDrawnElement();
}

void BodyAreaSlice::OnContextClick(MouseEventArgs& event) {
    PickStructure(event, PickAction::ContextMenu);
}

void BodyAreaSlice::OnDrag(MouseEventArgs& event) {
    const DrawSettings* settings = SharedDrawSettings.get();
    const bool area = settings != nullptr && settings->AreaOfInterestEnabled;
    if (!area || ModifierDown()) {
        if (settings != nullptr && settings->DrawModeEnabled) {
            const float x = float(event.x);
            const float y = float(event.y);
            // Ending the piece keeps the next stroke from being joined to this one. The release
            // event itself, with leftChanged set, still adds or erases at its position.
            if (!event.left && !event.leftChanged)
                drawing.EndPiece();
            else if (settings->DrawModeErase || KeyDown(16))
                drawing.EraseAt(x, y);
            else
                drawing.AddPoint(x, y);
            event.handled = true;
            return;
        }
        OnClick(event);
        event.handled = true;
        return;
    }
    if (areaDrawing != nullptr) {
        AreaInput(event);
        event.handled = true;
        return;
    }
    // Without an area drawing the first event of a drag is a click.
    if (event.dragStart) {
        MouseEventArgs click = event;
        OnClick(click);
    }
    event.handled = true;
}
