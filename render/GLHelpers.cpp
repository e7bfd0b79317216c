#include "render/GLHelpers.h"

#include <GL/glew.h>

namespace GL {

void PopMatrix() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void PopAttrib() {
    glPopAttrib();
}

void PopClientAttrib() {
    glPopClientAttrib();
}

ScopedMatrix::ScopedMatrix() {
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    mode_ = mode;
    glPushMatrix();
}

ScopedMatrix::~ScopedMatrix() {
    GLint current = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &current);
    glMatrixMode(static_cast<GLenum>(mode_));
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(current));
}

ScopedAttrib::ScopedAttrib(uint32_t mask) {
    glPushAttrib(mask);
}

ScopedAttrib::~ScopedAttrib() {
    glPopAttrib();
}

ScopedClientAttrib::ScopedClientAttrib(uint32_t mask) {
    glPushClientAttrib(mask);
}

ScopedClientAttrib::~ScopedClientAttrib() {
    glPopClientAttrib();
}

} // namespace GL

void DrawFullScreenQuad(int32_t width, int32_t height) {
    glBegin(GL_QUADS);
    glTexCoord2i(0, 1);
    glVertex2i(0, 0);
    glTexCoord2i(1, 1);
    glVertex2i(width, 0);
    glTexCoord2i(1, 0);
    glVertex2i(width, height);
    glTexCoord2i(0, 0);
    glVertex2i(0, height);
    glEnd();
}
