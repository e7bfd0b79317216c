/*
 * Sets GL clip planes and fills the hole they cut in closed objects. A corner quad from
 * ClipPlaneCorners goes through SetupClipPlaneCap, which stores it with its plane equation in a
 * record. DrawClippedWithCap counts faces in the stencil buffer, paints the quad where the count
 * is off, then draws the clipped object. The caller must clear the stencil buffer before that
 * call.
 */
#include "render/ClipPlanes.h"

#include <GL/glew.h>

#include <glm/geometric.hpp>

#include "render/GLHelpers.h"

// glClipPlane transforms the equation with the modelview matrix of the moment, so the translation
// is needed just for that call and the plane stays put when the matrix changes later.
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

std::array<ClipPlaneRecord, ClipPlaneCount> ClipPlanes{};

int32_t CountEnabledClipPlanes() {
    int32_t count = 0;
    for (const ClipPlaneRecord& record : ClipPlanes)
        count += record.enabled ? 1 : 0;
    return count;
}

std::array<double, 4> PlaneFromPoints(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    glm::vec3 normal = glm::cross(c - b, b - a);
    const float length = glm::length(normal);
    // Written as a negated test so that a NaN length also gives the plane that keeps everything.
    if (!(length > 1.1920929e-7f))
        return {0.0, 0.0, 0.0, 1.0};
    normal /= length;
    return {normal.x, normal.y, normal.z, -glm::dot(normal, c)};
}

std::array<glm::vec3, 4> ClipPlaneCorners(int32_t axis, int32_t side, float f) {
    const float a = side == 1 ? 1.0f : 0.0f;
    const float b = side == 1 ? 0.0f : 1.0f;
    switch (axis) {
    case 0:
        return {glm::vec3(f, b, 1), glm::vec3(f, a, 1), glm::vec3(f, a, 0), glm::vec3(f, b, 0)};
    case 1:
        // A and B swap against row x: with them as in row x the normal would point down the
        // axis and side 0 would keep the part below the fraction.
        return {glm::vec3(a, f, 1), glm::vec3(b, f, 1), glm::vec3(b, f, 0), glm::vec3(a, f, 0)};
    case 2:
        return {glm::vec3(1, a, f), glm::vec3(1, b, f), glm::vec3(0, b, f), glm::vec3(0, a, f)};
    default:
        return {};
    }
}

void SetupClipPlaneCap(const std::array<glm::vec3, 4>& corners, ClipPlaneRecord& record) {
    record.corners = corners;
    // Axis 0, side 0, fraction 0.25 gives the normal (1, 0, 0) and d = -0.25, which keeps x >=
    // 0.25; side 1 gives (-1, 0, 0) and 0.25.
    record.plane = PlaneFromPoints(corners[2], corners[1], corners[0]);
    glClearStencil(127);
}

void DrawClipPlaneCapQuad(const ClipPlaneRecord& record) {
    glBegin(GL_TRIANGLE_FAN);
    // This order makes the fan's counter-clockwise side face the half that is cut away.
    for (int i : {0, 3, 2, 1}) {
        const glm::vec3& corner = record.corners[static_cast<size_t>(i)];
        glColor3f(corner.x, corner.y, corner.z);
        glVertex3f(corner.x, corner.y, corner.z);
    }
    glEnd();
}

void DrawClippedWithCap(const ClipPlaneRecord& record, uint32_t displayList) {
    if (!record.enabled)
        return;
    const auto plane = static_cast<GLenum>(record.glPlane);
    GL::ScopedAttrib outer(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_TRANSFORM_BIT);
    {
        GL::ScopedMatrix matrix;
        GL::ScopedAttrib polygon(GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT);
        glEnable(GL_STENCIL_TEST);
        glClipPlane(plane, record.plane.data());
        glEnable(plane);
        // Counting: a pixel whose front face was cut away keeps its back face's count only.
        glDepthMask(GL_FALSE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glStencilFuncSeparate(GL_FRONT_AND_BACK, GL_ALWAYS, 0, ~0u);
        glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
        glCallList(displayList);
        // The cap lies in the plane itself, so rounding could clip parts of it if the plane stayed
        // on.
        glDisable(plane);
        // Cap where the count shows the inside.
        glEnable(GL_DEPTH_TEST);
        // Depth is written for the cap with the test on, because GL writes none while it is off;
        // the clipped object is then tested against the cap.
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glStencilFunc(GL_NOTEQUAL, 127, ~0u);
        DrawClipPlaneCapQuad(record);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(plane);
    glCallList(displayList);
    glDisable(plane);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
}
