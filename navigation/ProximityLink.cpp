/*
 * Shows one search hit as a row of two labels and turns mouse input on it into actions on the
 * element. The constructor resolves the id to element_ once; without an element the row still has
 * its labels, but recolouring, hover and left click do nothing. Colour, visibility and highlight
 * go through the ElementHooks table, whose entries may be unset and are tested before each call.
 * OnUpdate recolours the name from the current state, so the mouse handlers leave the label alone.
 */
#include "navigation/ProximityLink.h"

#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/RootControl.h"
#include "gui/Spacer.h"
#include "navigation/NavigationToolLinks.h"
#include "navigation/ProximitySearch.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "render/AtlasViewLink.h"
#include "render/ElementHooks.h"

namespace {

constexpr ColorRGBA White{255, 255, 255, 255};
// A structure that is switched off.
constexpr ColorRGBA LightBlue{128, 128, 255, 255};

bool ShiftHeld() {
    // The high bit of a key's entry means it is down. Without a key table Shift counts as not
    // held, so a click navigates.
    return KeyState && (KeyState[VK_SHIFT] & 0x80) != 0;
}

std::string StructureName(int32_t id) {
    const auto& name = GetElementHooks().structureName;
    return name ? name(id) : std::string();
}

} // namespace

ProximityLink::ProximityLink(Control* parent, const std::string& name, int32_t elementId, double distance)
    : Panel(parent, name, 0, 0, 0, 0), elementId_(elementId), distance_(distance) {
    if (elementId_ != 0)
        element_ = LookupElement(elementId_, true);
    distanceLabel_ = new Label(this, "LabelDistance", 0, 0, 100, FormatProximityDistance(distance_), LabelAlignLeft);
    distanceLabel_->SetTextColor(ProximityBandColor(distance_));
    structureLabel_ = new Label(this, "LabelElementInfo", 0, 0, 0, StructureName(elementId_), LabelAlignLeft);
    auto* row = new HorizontalLayout();
    row->AddControl(distanceLabel_);
    row->AddControl(DefaultSpacer());
    row->AddControl(structureLabel_);
    SetLayout(row);
    row->AttachItems();
    ArrangeDefault();
}

ProximityLink::~ProximityLink() {
    if (layout_)
        layout_->ReleaseItems(true);
}

Control* ProximityLink::FindControlAt(const MouseEventArgs& event) {
    return !IsHidden() && Contains(event) ? this : nullptr;
}

void ProximityLink::OnUpdate() {
    if (!element_ || !structureLabel_)
        return;
    const ElementHooks& hooks = GetElementHooks();
    const bool highlighted = hooks.isHighlighted && hooks.isHighlighted(*element_);
    // Hover and highlight win over the visibility colour. Otherwise one visible side is enough for
    // the element's own colour; light blue is left for an element visible on neither side, or when
    // no colour hook is set.
    if (HoverControl.load() == this || highlighted) {
        structureLabel_->SetTextColor(White);
        return;
    }
    const bool shown =
        (hooks.leftVisible && hooks.leftVisible(*element_)) || (hooks.rightVisible && hooks.rightVisible(*element_));
    structureLabel_->SetTextColor(shown && hooks.color ? hooks.color(*element_) : LightBlue);
}

void ProximityLink::HighlightElement() {
    const ElementHooks& hooks = GetElementHooks();
    if (hooks.clearHighlights)
        hooks.clearHighlights(false);
    if (hooks.highlight)
        hooks.highlight(element_, true);
    SetKeyFormStructureText(StructureName(elementId_));
}

void ProximityLink::ToggleShown() {
    const ElementHooks& hooks = GetElementHooks();
    const bool left = hooks.leftVisible && hooks.leftVisible(*element_);
    const bool right = hooks.rightVisible && hooks.rightVisible(*element_);
    // A structure shown on one side only counts as shown: left on and right off gives show =
    // false, so this toggle hides both sides and the next shows both. Callers must have checked
    // element_, which is dereferenced here.
    const bool show = !left && !right;
    if (hooks.setShown)
        hooks.setShown(*element_, show, show);
    if (hooks.raiseSceneChangeCounter)
        hooks.raiseSceneChangeCounter();
}

void ProximityLink::OnMouseMove(MouseEventArgs& event) {
    if (event.handled || !Contains(event) || !element_ || !GetAtlasViewLink())
        return;
    HighlightElement();
    event.handled = true;
}

void ProximityLink::OnLeftClick(MouseEventArgs& event) {
    if (event.handled || !Contains(event) || !RootControl::Instance() || !element_ || !GetAtlasViewLink())
        return;
    HighlightElement();
    if (ShiftHeld())
        ToggleShown();
    else
        NavigateToStructure(elementId_);
    NotifyParent();
    event.handled = true;
}

void ProximityLink::OnRightClick(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    // If the hook is unset or returns false, the event stays unhandled and the parent is not
    // notified.
    const auto& open = GetElementHooks().openContextMenu;
    // Menus are placed in the window: the root's pointer, not the event in the parent's units.
    if (!open || !open(CurrentMouseEvent, element_))
        return;
    NotifyParent();
    event.handled = true;
}

void ProximityLink::OnLeftDrag(MouseEventArgs& event) {
    if (!event.handled && Contains(event) && !event.left && event.leftChanged)
        OnLeftClick(event);
}

void ProximityLink::OnRightDrag(MouseEventArgs& event) {
    if (!event.handled && Contains(event) && !event.right && event.rightChanged)
        OnRightClick(event);
}

void ProximityLink::EventOccured(Control* sender) {
    // Events from the name label take the same Shift choice as OnLeftClick, but neither highlight
    // the element nor notify the parent.
    if (sender != structureLabel_ || !element_ || !RootControl::Instance())
        return;
    if (ShiftHeld())
        ToggleShown();
    else
        NavigateToStructure(elementId_);
}
