// The drill's scene object: a probe of a tube with a hemispherical cap at each end, cut by the
// slice planes into the slices' drill outlines.
#pragma once

#include <glm/vec3.hpp>

#include <memory>

#include "render/ComplexObject.h"
#include "render/Contour.h"
#include "render/Shapes.h"

class Probe : public ComplexObject {
  public:
    Probe(const glm::dvec3& start, const glm::dvec3& end, double radius, const Rgba& color);

    // Tube, end cap, start cap.
    void Draw2D() override;
    void Draw3D() override;
    // The cuts of the tube's, the start cap's and the end cap's walls with the plane, merged.
    std::shared_ptr<Contour> Cut(const glm::dvec3& planePoint, const glm::dvec3& planeNormal) const;

    glm::dvec3 start;
    glm::dvec3 end;
    double radius;
    std::shared_ptr<Tube> tube;
    std::shared_ptr<Hemisphere> endCap;
    std::shared_ptr<Hemisphere> startCap;
};

// One triangle-fan contour of a's, then b's, then c's points (a null contour adds none),
// bounds updated.
std::shared_ptr<Contour> MergeContours(const Contour* a, const Contour* b, const Contour* c);
