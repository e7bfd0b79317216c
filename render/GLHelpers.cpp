/*
 * Ties GL state changes to C++ scopes: constructors push or record state, and destructors put it
 * back. Each guard therefore needs the same context current at both ends, and nested guards must
 * end in reverse order.
 */
#include "render/GLHelpers.h"

#include <GL/glew.h>

#include <algorithm>

namespace GL {

void PopMatrix() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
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
    // The scope may have switched modes, so the pushed stack is selected for the pop and the mode
    // found here is then put back.
    glGetIntegerv(GL_MATRIX_MODE, &current);
    glMatrixMode(static_cast<GLenum>(mode_));
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(current));
}

ScissorState::ScissorState() : enabled_(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE) {
    glGetIntegerv(GL_SCISSOR_BOX, box_.data());
}

ScissorState::~ScissorState() {
    Restore();
}

void ScissorState::Narrow(const std::optional<std::array<int32_t, 4>>& window) const {
    if (!window) {
        Restore();
        return;
    }
    const std::array<int32_t, 4>& w = *window;
    int32_t x0 = w[0], y0 = w[1], x1 = w[0] + w[2], y1 = w[1] + w[3];
    // Intersects with the caller's saved box, not the last window, so successive calls do not
    // accumulate.
    if (enabled_) {
        x0 = std::max(x0, box_[0]);
        y0 = std::max(y0, box_[1]);
        x1 = std::min(x1, box_[0] + box_[2]);
        y1 = std::max(std::min(y1, box_[1] + box_[3]), y0);
        // Keeps the width from going negative, which glScissor rejects: box x 0 to 100 with window
        // x 150 to 200 gives x1 100, raised to 150, so width 0.
        x1 = std::max(x1, x0);
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, x1 - x0, y1 - y0);
    narrowed_ = true;
}

void ScissorState::Restore() const {
    if (!narrowed_)
        return;
    glScissor(box_[0], box_[1], box_[2], box_[3]);
    if (!enabled_)
        glDisable(GL_SCISSOR_TEST);
    narrowed_ = false;
}

ScopedAttrib::ScopedAttrib(uint32_t mask) {
    PushAttrib(mask);
}

ScopedAttrib::~ScopedAttrib() {
    PopAttrib();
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
