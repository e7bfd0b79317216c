/*
 * Turns a body area's extents, pan, zoom and cursor into the geometry of a key cut, and mouse
 * positions back into body coordinates. KeyCutValuesOf copies the values out of the area first;
 * the other functions work on plain numbers and share no state. A scale of 0 from KeyCutScale
 * marks a cut that cannot be mapped.
 */
#include "atlas_ui/KeyCutGeometry.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <algorithm>

#include "atlas/BodyArea.h"

KeyCutValues KeyCutValuesOf(const BodyArea& area) {
    KeyCutValues values;
    values.extent = {area.ScaleX, area.ScaleY, area.ScaleZ};
    values.pan = area.KeyViewPan;
    values.zoom = area.KeyViewZoom;
    values.cursor = area.CursorPoint;
    return values;
}

double KeyCutScale(int32_t width, int32_t height, const KeyCutValues& values) {
    const glm::dvec3& e = values.extent;
    // Written so that NaN extents fail too.
    if (!(e.x > 0.0 && e.y > 0.0 && e.z > 0.0))
        return 0.0;
    // A 256 by 256 control with zoom 1 and a largest extent of 400 gives 256 / 400 = 0.64 pixels
    // per body unit.
    return double(std::max(width, height)) * values.zoom / std::max({e.x, e.y, e.z});
}

glm::dmat4 KeyViewTransform(int32_t width, int32_t height, double scale) {
    const glm::dmat4 identity(1.0);
    return glm::translate(identity, glm::dvec3(width / 2.0, height / 2.0, 0.0)) *
           glm::scale(identity, glm::dvec3(scale, scale, 1.0));
}

glm::dvec2 KeyCutPan(KeyCut cut, const glm::dvec3& pan) {
    switch (cut) {
    case KeyCut::Axial:
        return {pan.x, pan.y};
    case KeyCut::Sagittal:
        return {pan.y, pan.z};
    case KeyCut::Coronal:
        break;
    }
    return {pan.x, pan.z};
}

double& KeyCutAxis(KeyCut cut, bool vertical, double& x, double& y, double& z) {
    switch (cut) {
    case KeyCut::Axial:
        return vertical ? y : x;
    case KeyCut::Sagittal:
        return vertical ? z : y;
    case KeyCut::Coronal:
        break;
    }
    return vertical ? z : x;
}

std::optional<MouseEventArgs> KeyCutToBodyEvent(KeyCut cut, const MouseEventArgs& event, const KeyRect& rect,
                                                const KeyCutValues& values) {
    const double scale = KeyCutScale(rect.width, rect.height, values);
    // A zero scale would leave the view transform without an inverse.
    if (scale == 0.0)
        return std::nullopt;
    const double mx = event.x - rect.width / 2.0 - rect.left;
    // z grows upwards while the event's y grows downwards, so the sagittal and coronal cuts flip
    // it.
    const double my =
        cut == KeyCut::Axial ? event.y - rect.height / 2.0 - rect.top : rect.height / 2.0 - (event.y - rect.top);
    // Only the scale part of the inverse is used, as the centre is already subtracted: 64 pixels
    // at scale 0.64 give u = 100.
    const glm::dmat4 inv = glm::inverse(KeyViewTransform(rect.width, rect.height, scale));
    const double u = inv[0][0] * mx + inv[0][1] * my;
    const double v = inv[1][0] * mx + inv[1][1] * my;
    const glm::dvec3& e = values.extent;
    const glm::dvec3& pan = values.pan;
    MouseEventArgs body;
    switch (cut) {
    case KeyCut::Axial:
        body.x = e.x / 2 + u - pan.x;
        body.y = e.y / 2 + v - pan.y;
        body.z = values.cursor.z;
        break;
    case KeyCut::Sagittal:
        body.x = values.cursor.x;
        body.y = e.y / 2 + u - pan.y;
        // The flipped vertical axis also turns the sign of the pan, so pan.z is added where pan.y
        // is subtracted.
        body.z = e.z / 2 + v + pan.z;
        break;
    case KeyCut::Coronal:
        body.x = e.x / 2 + u - pan.x;
        body.y = values.cursor.y;
        body.z = e.z / 2 + v + pan.z;
        break;
    }
    return body;
}

std::array<KeyRect, HandleCount> KeyHandleRects(int32_t width, int32_t height) {
    constexpr int32_t Side = 32;
    // Entries follow KeyHandle and give top before left: in a 256 square the right handle is at
    // top 112, left 224.
    return {{{0, width - Side, Side, Side},
             {height / 2 - 16, 0, Side, Side},
             {height / 2 - 16, width - Side, Side, Side},
             {0, width / 2 - 16, Side, Side},
             {height - Side, width / 2 - 16, Side, Side}}};
}
