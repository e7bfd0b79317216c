#include "render/ClipPlanes.h"

#include <GL/glew.h>

void EnableClipPlane(int32_t number, ClipPlane& plane) {
    plane.number = number;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(plane.translation.x, plane.translation.y, plane.translation.z);
    glClipPlane(GL_CLIP_PLANE0 + number, plane.equation.data());
    glPopMatrix();
    glEnable(GL_CLIP_PLANE0 + number);
}

void EnableClipPlanes(ClipPlaneSet& planes) {
    for (size_t i = 0; i < planes.size(); ++i)
        EnableClipPlane(static_cast<int32_t>(i), planes[i]);
}

void DisableClipPlanes(ClipPlaneSet& planes) {
    for (auto& plane : planes) {
        if (plane.number >= 0)
            glDisable(GL_CLIP_PLANE0 + plane.number);
        plane.number = -1;
    }
}
