// Analytic markers, tools and guides: a tube between two points, a hemisphere, a sphere and a
// tube along a poly line; the spline resampling of a path, plane cuts of a shape's wall and the
// flat convex hull the 2-D views fill.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/DisplayList.h"
#include "render/ComplexObject.h"
#include "render/Contour.h"

using Rgba = std::array<uint8_t, 4>;

// The tube and the hemisphere: a triangle-strip wall and a flat outline, each drawn from a
// display list recorded at the first draw.
class ListedShape : public ComplexObject {
  public:
    explicit ListedShape(const Rgba& color);
    // The flat outline as a filled fan in the full colour.
    void Draw2D() override;
    // The wall, opaque.
    void Draw3D() override;

    std::shared_ptr<Contour> contour;
    glDisplayListSimple flatList;
    glDisplayListSimple surfaceList;
    Rgba shapeColor;
};

class Tube : public ListedShape {
  public:
    Tube(const Rgba& color, const glm::dvec3& start, const glm::dvec3& end, double radius);

    glm::dvec3 start, centre, end;
    double radius;
};

class Hemisphere : public ListedShape {
  public:
    Hemisphere(const glm::dvec3& centre, const glm::dvec3& axisPoint, const Rgba& color, double radius);

    glm::dvec3 centre, axisPoint;
    double radius;
};

class Sphere : public ComplexObject {
  public:
    Sphere(const glm::dvec3& centre, const Rgba& color, float radius);
    void Draw2D() override;
    void Draw3D() override;

    std::shared_ptr<Contour> contour;
    Rgba shapeColor;
    glm::dvec3 centre;
    double radius;
};

// A six-sided capped tube along the points, drawn as an ordinary mesh.
class PolyLineTube : public ComplexObject {
  public:
    PolyLineTube(const std::vector<glm::dvec3>& points, float radius, const Rgba& color);
};

// A smooth path through the points: cardinal splines for two points, Kochanek splines for
// more, about two samples per unit of length; fewer than two points give nothing.
std::vector<glm::dvec3> ResampleSplinePath(const std::vector<glm::dvec3>& points);
// The points where the contour's consecutive point pairs (the last with the first) cross the
// plane; empty when the plane misses the contour's box.
std::shared_ptr<Contour> IntersectContourWithPlane(Contour& contour, const glm::dvec3& planePoint,
                                                   const glm::dvec3& planeNormal);
// The same for the wall of a Tube, Hemisphere or Sphere; null for other objects.
std::shared_ptr<Contour> IntersectShapeWithPlane(RenderObject& shape, const glm::dvec3& planePoint,
                                                 const glm::dvec3& planeNormal);
// Monotone chain, counter-clockwise; all-collinear points give their two ends.
std::vector<glm::dvec2> ConvexHull2D(std::vector<glm::dvec2> points);
