/*
 * Draws a page line as a link and reacts to the pointer through the shared element highlight.
 * OnUpdate fetches the element record for the link number, hovering or clicking makes it the
 * highlighted one, and LinkColor reads that flag back when drawing. Moves and clicks do nothing
 * while AtlasView is null.
 */
#include "atlas_ui/URLLink.h"

#include <atomic>

#include "atlas/AtlasHooks.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "atlas_ui/ElementLink.h"
#include "atlas_ui/TextControl.h"
#include "gui/GuiState.h"
#include "platform/Cursors.h"

namespace {

std::atomic<int32_t> NextLinkNumber{1};

// Strips spaces and tabs only: "  a b\t" has first 2 and last 4, giving the three characters "a
// b".
std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

URLLink::URLLink(Control* parent, int32_t top, int32_t left, int32_t width, const std::string& text,
                 const std::string& address)
    : Label(parent, "URLLink", top, left, width, text, LabelAlignLeft), linkNumber_(NextLinkNumber.fetch_add(1)),
      address_(address) {}

void URLLink::OnUpdate() {
    if (element_ == nullptr)
        element_ = Element::Lookup(linkNumber_, true);
}

// ElementLock is released before Screen is taken, so this method never holds both.
ColorRGBA URLLink::LinkColor() {
    bool highlighted = false;
    if (element_ != nullptr) {
        ScopedLock lock(ElementLock());
        highlighted = element_->highlighted;
    }
    if (HoverControl.load() == this || highlighted) {
        ScopedLock lock(Screen);
        return textColor_;
    }
    return PageLinkColor;
}

void URLLink::DrawContent() {
    DrawText(LinkColor());
}

bool URLLink::Contains(const MouseEventArgs& event) {
    if (IsDisabled() || IsHidden() || event.handled)
        return false;
    const double right = GetLeft() + GetMeasuredWidth();
    return event.x >= GetLeft() && event.x <= right && event.y >= GetTop() && event.y <= GetBottom();
}

// Clearing has to come first, or it would remove the highlight just set.
void URLLink::HighlightAlone() {
    Element::ClearHighlights(false);
    Element::Highlight(element_, false);
    if (const auto& keyFormText = GetAtlasHooks().keyFormText)
        keyFormText(TrimBlanks(GetText()));
}

void URLLink::OnMouseMove(MouseEventArgs& event) {
    if (event.handled || AtlasView == nullptr)
        return;
    HighlightAlone();
    SetMouseCursor(11);
    event.handled = true;
}

void URLLink::OnLeftClick(MouseEventArgs& event) {
    if (event.handled || AtlasView == nullptr || !GetAtlasHooks().hoverText)
        return;
    HighlightAlone();
    // The click counts as handled even when the address is refused.
    OpenWebAddress(address_);
    event.handled = true;
}

// The empty overrides keep Label's handling from running and leave event.handled unchanged.
void URLLink::OnRightClick(MouseEventArgs&) {}

void URLLink::OnLeftDrag(MouseEventArgs&) {}

void URLLink::OnRightDrag(MouseEventArgs&) {}

void URLLink::OnMouseWheel(MouseEventArgs& event) {
    Control::OnMouseWheel(event);
}
