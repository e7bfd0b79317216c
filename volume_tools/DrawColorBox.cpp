/*
 * Draws a box in immediate mode, passing each corner through one helper that sends its position as
 * its colour too, so under smooth shading the faces blend between the corner colours.
 */
#include "volume_tools/DrawColorBox.h"

#include <GL/glew.h>

namespace {

void Corner(float x, float y, float z) {
    // A vertex takes the colour current when it is sent, so the colour goes first: corner (0.5, 1,
    // 0) gets colour (0.5, 1, 0).
    glColor3f(x, y, z);
    glVertex3f(x, y, z);
}

} // namespace

void DrawColorBox(float sx, float sy, float sz) {
    glBegin(GL_QUADS);
    // z = 0, seen from -z.
    Corner(0, 0, 0);
    Corner(0, sy, 0);
    Corner(sx, sy, 0);
    Corner(sx, 0, 0);
    // z = sz.
    Corner(0, 0, sz);
    Corner(sx, 0, sz);
    Corner(sx, sy, sz);
    Corner(0, sy, sz);
    // y = sy.
    Corner(0, sy, 0);
    Corner(0, sy, sz);
    Corner(sx, sy, sz);
    Corner(sx, sy, 0);
    // y = 0.
    Corner(0, 0, 0);
    Corner(sx, 0, 0);
    Corner(sx, 0, sz);
    Corner(0, 0, sz);
    // x = 0.
    Corner(0, 0, 0);
    Corner(0, 0, sz);
    Corner(0, sy, sz);
    Corner(0, sy, 0);
    // x = sx.
    Corner(sx, 0, 0);
    Corner(sx, sy, 0);
    Corner(sx, sy, sz);
    Corner(sx, 0, sz);
    glEnd();
}
