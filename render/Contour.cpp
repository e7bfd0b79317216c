/*
 * Draws a list of points with one GL primitive, through 16-bit indices when there are some and
 * point by point otherwise, and measures the box around them.
 */
#include "render/Contour.h"

#include <GL/glew.h>

#include <algorithm>

Contour::Contour(int32_t kind) : primitive(kind) {}

void Contour::Draw2D() { Draw3D(); }

void Contour::Draw3D() {
    if (points.empty())
        return;
    if (!indices.empty()) {
        // The index list refers to the points, drawn from a client array of doubles.
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        // With a buffer still bound, GL would take the two data() pointers below as offsets into
        // it.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_DOUBLE, 0, points.data());
        glDrawElements(static_cast<GLenum>(primitive), static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT,
                       indices.data());
        glPopClientAttrib();
        return;
    }
    glBegin(static_cast<GLenum>(primitive));
    for (const auto& p : points)
        glVertex3d(p.x, p.y, p.z);
    glEnd();
}

void Contour::UpdateBounds() {
    if (points.empty())
        return;
    // Seeded with the origin: the single point (2, -1, 3) gives size (2, 1, 3) and centre (1,
    // -0.5, 1.5).
    glm::dvec3 low = glm::min(glm::dvec3(0.0), points.front());
    glm::dvec3 high = glm::max(glm::dvec3(0.0), points.front());
    for (const auto& p : points) {
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    boxCentre = (low + high) / 2.0;
    boxSize = high - low;
}
