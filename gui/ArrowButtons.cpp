/*
 * Draws the two arrow buttons from two textures shared per kind. A constructor loads its picture
 * on first need and sizes the button from it; DrawContent then only paints a tinted quad over the
 * button's current size.
 */
#include "gui/ArrowButtons.h"

#include <GL/glew.h>

#include <algorithm>

#include "gui/ClassPicture.h"
#include "gui/Projection.h"

namespace {

ClassPicture upPicture(124);
ClassPicture downPicture(125);

void SizeFromPicture(const ClassPicture& picture, int32_t width, int32_t height, Control& button) {
    // Zero takes the picture's size and a negative value becomes 0: for a picture 16 wide, width 0
    // and height -5 give 16 by 0.
    button.SetWidth(width == 0 ? picture.Width() : std::max(width, 0));
    button.SetHeight(height == 0 ? picture.Height() : std::max(height, 0));
}

// The picture over (0, 0)-(width, height), tinted with the text colour.
void DrawArrow(const ClassPicture& picture, int32_t width, int32_t height) {
    // Texture name 0 means there is no picture to draw, so the GL state is left untouched.
    const uint32_t name = picture.Get().name;
    if (name == 0)
        return;
    glColor4ub(GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue, GuiTheme.guiAlpha);
    glPushMatrix();
    EnableTexturing();
    glBindTexture(GL_TEXTURE_2D, name);
    glBegin(GL_QUADS);
    // Both texture axes run against the vertex axes: (1, 1) lies at the origin and (0, 0) at
    // (width, height).
    glTexCoord2i(1, 1);
    glVertex2i(0, 0);
    glTexCoord2i(1, 0);
    glVertex2i(0, height);
    glTexCoord2i(0, 0);
    glVertex2i(width, height);
    glTexCoord2i(0, 1);
    glVertex2i(width, 0);
    glEnd();
    ReleaseTexturing();
    glPopMatrix();
}

} // namespace

UpButton::UpButton(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : Button(parent, name, top, left, std::string()) {
    // Loaded before sizing, because a width or height of 0 reads the picture's dimensions.
    upPicture.LoadIfNeeded();
    SizeFromPicture(upPicture, width, height, *this);
}

void UpButton::DrawContent() {
    DrawArrow(upPicture, width_, height_);
}

const ClassPicture& UpButton::Picture() {
    return upPicture;
}

DownButton::DownButton(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height)
    : Button(parent, name, top, left, std::string()) {
    downPicture.LoadIfNeeded();
    SizeFromPicture(downPicture, width, height, *this);
}

void DownButton::DrawContent() {
    DrawArrow(downPicture, width_, height_);
}

const ClassPicture& DownButton::Picture() {
    return downPicture;
}
