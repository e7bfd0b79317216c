/*
 * Paints a rectangle in one colour and reports a click on it to the parent, which can read the
 * colour from the sender.
 */
#include "gui/ColorExample.h"

#include <GL/glew.h>

void FillColorSwatch(int32_t width, int32_t height, const ColorRGBA& color) {
    // The colour's own alpha is left out, so a transparent colour still shows.
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
    glBegin(GL_QUADS);
    glVertex2i(0, 0);
    glVertex2i(0, height);
    glVertex2i(width, height);
    glVertex2i(width, 0);
    glEnd();
}

ColorExample::ColorExample(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                           int32_t height, const ColorRGBA& color, const std::string& toolTip)
    : Control(parent, name, top, left, width, height), color(color) {
    SetToolTip(toolTip);
}

ColorExample::~ColorExample() = default;

void ColorExample::DrawContent() {
    DrawBorder(DefaultBorderColor.Rgb());
    FillColorSwatch(GetWidth(), GetHeight(), color);
}

void ColorExample::OnLeftClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    NotifyParent();
    event.handled = true;
}

void ColorExample::OnLeftDrag(MouseEventArgs& event) {
    // Nothing happens while the button is held, so the parent is not notified during the movement.
    if (!event.left)
        OnLeftClick(event);
}
