/*
 * Draws a line that is white whatever the theme's text colour is, though its alpha follows the
 * theme; a height of 9 puts it at 4.
 */
#include "gui/HR.h"

#include <GL/glew.h>

HR::HR(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : Control(parent, name, top, left, width, height) {}

bool HR::Contains(const MouseEventArgs&) {
    return false;
}

void HR::DrawContent() {
    const int32_t middle = GetHeight() / 2;
    glColor4ub(255, 255, 255, GuiTheme.guiAlpha);
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    glVertex2i(0, middle);
    glVertex2i(GetWidth(), middle);
    glEnd();
}
