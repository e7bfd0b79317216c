// A scene object that is a list of 3-D points drawn with one GL primitive: the walls of the
// analytic shapes and the cuts made through them.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

#include "render/ComplexObject.h"

class Contour : public ComplexObject {
  public:
    explicit Contour(int32_t primitive);

    // Same as Draw3D.
    void Draw2D() override;
    // Immediate mode with the primitive, or glDrawElements over the index list when it has one.
    void Draw3D() override;
    // The box over the points and the origin; nothing for no points.
    void UpdateBounds();

    std::vector<glm::dvec3> points;
    std::vector<uint16_t> indices;
    glm::dvec3 boxCentre{0.0};
    glm::dvec3 boxSize{0.0};
    int32_t primitive;
};
