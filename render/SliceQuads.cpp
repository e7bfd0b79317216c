/*
 * Draws one immediate-mode quad per call, each view function choosing which texture axis stays at
 * c; the 3-D texture and its state must already be set up by the caller.
 */
#include "render/SliceQuads.h"

#include <GL/glew.h>

namespace {

using Coordinate = double[3];

// Coordinates must follow the vertex order (x0,y0), (x0,y1), (x1,y1), (x1,y0).
void DrawQuad(const Coordinate (&coordinates)[4], double x0, double y0, double x1, double y1) {
    const double vertices[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord3d(coordinates[i][0], coordinates[i][1], coordinates[i][2]);
        glVertex2d(vertices[i][0], vertices[i][1]);
    }
    glEnd();
}

} // namespace

void DrawAxialQuad(double c, double a0, double a1, double b0, double b1, double x0, double y0, double x1, double y1) {
    const Coordinate coordinates[4] = {{a0, b0, c}, {a0, b1, c}, {a1, b1, c}, {a1, b0, c}};
    DrawQuad(coordinates, x0, y0, x1, y1);
}

// Here b1 goes with y0, the reverse of the axial quad, so b runs against y; the sagittal quad does
// the same.
void DrawCoronalQuad(double c, double a0, double a1, double b0, double b1, double x0, double y0, double x1, double y1) {
    const Coordinate coordinates[4] = {{a0, c, b1}, {a0, c, b0}, {a1, c, b0}, {a1, c, b1}};
    DrawQuad(coordinates, x0, y0, x1, y1);
}

void DrawSagittalQuad(double c, double a0, double a1, double b0, double b1, double x0, double y0, double x1,
                      double y1) {
    const Coordinate coordinates[4] = {{c, a0, b1}, {c, a0, b0}, {c, a1, b0}, {c, a1, b1}};
    DrawQuad(coordinates, x0, y0, x1, y1);
}
