// Plane geometry the tessellation tests compare results with.
#pragma once

#include <glm/vec2.hpp>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "render/Tessellation.h"

namespace polygon_checks {

// Shoelace sum, positive for anticlockwise polygons and negative for clockwise ones. The modulo
// closes the outline from the last point to the first: the unit square from (0,0) through (1,0)
// sums to 2 and gives 1. An empty polygon gives 0.
inline double SignedArea(const std::vector<glm::vec2>& polygon) {
    double sum = 0.0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const glm::vec2& a = polygon[i];
        const glm::vec2& b = polygon[(i + 1) % polygon.size()];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return sum / 2.0;
}

// The absolute value drops the orientation, so overlapping or flipped triangles add up instead of
// cancelling.
inline double TriangleArea(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c) {
    return std::fabs((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                     (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x)) /
           2.0;
}

// Area of the triangles of GLU's or the triangulator's primitives, by kind.
inline double PrimitivesArea(const std::vector<TessPrimitive>& primitives) {
    double area = 0.0;
    for (const auto& p : primitives) {
        const auto& v = p.vertices;
        // The bounds add to k rather than subtract from the unsigned size, so short lists yield no
        // triangle. Other kinds add nothing.
        if (p.kind == TessTriangles)
            for (size_t k = 0; k + 2 < v.size(); k += 3)
                area += TriangleArea(v[k], v[k + 1], v[k + 2]);
        else if (p.kind == TessTriangleStrip)
            for (size_t k = 0; k + 2 < v.size(); ++k)
                area += TriangleArea(v[k], v[k + 1], v[k + 2]);
        else if (p.kind == TessTriangleFan)
            for (size_t k = 1; k + 1 < v.size(); ++k)
                area += TriangleArea(v[0], v[k], v[k + 1]);
    }
    return area;
}

// Even-odd point-in-polygon test.
inline bool Inside(const std::vector<glm::vec2>& polygon, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const double xi = polygon[i].x, yi = polygon[i].y, xj = polygon[j].x, yj = polygon[j].y;
        // The first condition holds only when the edge's ends differ in y, so the division is
        // never by zero.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// A polygon whose every point sees the origin: n angles with gaps below half a turn, radii
// between 1 and 10; clockwise when asked.
inline std::vector<glm::vec2> StarPolygon(std::mt19937& random, int32_t n, bool clockwise) {
    auto unit = [&random] { return random() / 4294967296.0; };
    std::vector<glm::vec2> polygon;
    for (int32_t k = 0; k < n; ++k) {
        // Each point stays within the first 0.8 of its slot, so angles rise and the polygon runs
        // anticlockwise. Gaps stay below 1.8/n of a turn, which is under half a turn from n = 4
        // up.
        const double angle = (k + 0.8 * unit()) / n * 2.0 * M_PI;
        const double radius = 1.0 + 9.0 * unit();
        polygon.emplace_back(static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle)));
    }
    if (clockwise)
        std::vector<glm::vec2>(polygon.rbegin(), polygon.rend()).swap(polygon);
    return polygon;
}

} // namespace polygon_checks
