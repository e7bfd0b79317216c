/*
 * Shows a colour variable and, when clicked, lends it to the shared picker, which writes into it
 * directly. The variable therefore changes before Save, and ColorChosen merely passes the news on.
 */
#include "gui/ColorSelector.h"

#include "gui/ColorExample.h"
#include "gui/ColorForm.h"
#include "gui/Font.h"

ColorSelector::ColorSelector(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height, ColorRGBA* boundColor)
    : Control(parent, name, top, left, width, height), bound_(boundColor) {}

ColorSelector::~ColorSelector() = default;

void ColorSelector::DrawContent() {
    DrawBorder(DefaultBorderColor.Rgb());
    // Without a variable only the border is drawn.
    if (bound_)
        FillColorSwatch(GetWidth(), GetHeight(), *bound_);
}

void ColorSelector::OnLeftClick(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    // Until a shared picker is set, the click is used up without effect.
    if (ColorForm* form = SharedColorForm())
        form->Open(bound_, this, &ColorSelector::ColorChosen);
    event.handled = true;
}

void ColorSelector::OnLeftDrag(MouseEventArgs& event) {
    OnLeftClick(event);
}

int32_t ColorSelector::GetFixedWidth() {
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 0;
}

int32_t ColorSelector::GetFixedHeight() {
    return GetFixedWidth();
}

// Static, so the selector arrives as the requester; one without a parent has nobody to tell.
void ColorSelector::ColorChosen(Control* requester, ColorRGBA*) {
    if (requester && requester->GetParent())
        requester->GetParent()->EventOccured(requester);
}
