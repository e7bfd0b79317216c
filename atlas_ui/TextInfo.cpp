/*
 * Builds a left-aligned label with a white highlight and sends wheel events straight to Control,
 * bypassing Label.
 */
#include "atlas_ui/TextInfo.h"

TextInfo::TextInfo(Control* parent, int32_t top, int32_t left, int32_t width, const std::string& text)
    : Label(parent, "Label", top, left, width, text, LabelAlignLeft) {
    SetHighlightColor(ColorRGBA{255, 255, 255, 255});
}

void TextInfo::OnMouseWheel(MouseEventArgs& event) {
    Control::OnMouseWheel(event);
}
