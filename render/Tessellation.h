// Filled outlines and region contours turned into triangles: the trapezoid triangulator first,
// the GLU tessellator when it gives nothing. Plain code that loader threads run; only the draw
// flag (recording into a display list on the GL thread) makes GL calls.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <vector>

// GL primitive kinds as the tessellator reports them (the GL enumerants).
constexpr int32_t TessTriangles = 0x0004;
constexpr int32_t TessTriangleStrip = 0x0005;
constexpr int32_t TessTriangleFan = 0x0006;
constexpr int32_t TessPolygon = 0x0009;

// One tessellated 2-D primitive.
struct TessPrimitive {
    int32_t kind = TessTriangles;
    std::vector<glm::vec2> vertices;

    // Whole triangles the primitive holds; callers only test a list's sum for being positive.
    int32_t TriangleCount() const;
    // True when a vertex is (0, 0) or has an infinite coordinate.
    bool HasInvalidVertex() const;
};

// One primitive of the contour tessellator (independent triangles only).
struct TessPrimitive3D {
    int32_t kind = TessTriangles;
    std::vector<glm::dvec3> vertices;
};

TessPrimitive MakeTrianglePrimitive(const std::vector<std::array<glm::vec2, 3>>& triangles);
// Draws each primitive with a vertex; the caller has enabled the client vertex array.
void DrawTessPrimitives(const std::vector<TessPrimitive>& primitives);

// Near-duplicate points removed; fewer than four points left give nothing.
std::vector<TessPrimitive> TessellateOutline(const std::vector<glm::vec2>& outline, bool draw);
std::vector<TessPrimitive> TessellateWithGlu(const std::vector<glm::vec2>& outline, bool draw);
// Independent triangles of the outline by the non-zero winding rule, always through GLU's full
// sweep: its shortcut for outlines that turn one way only would fan out a loop drawn twice round.
// Fewer than three points give nothing.
std::vector<TessPrimitive> TessellateOutlineTriangles(const std::vector<glm::vec2>& outline);
std::vector<TessPrimitive3D> TessellateContours(const std::vector<glm::dvec3>& points, bool draw);

// Whether two edges of the closed outline cross (edges sharing an end point are not compared).
bool OutlineCrossesItself(const std::vector<glm::vec2>& outline);
