/*
 * Turns outlines and contours into lists of triangle primitives, and draws such lists. An outline
 * is first cleared of near-duplicates and given to the trapezoid triangulator; when that yields
 * nothing, for instance because edges cross, a GLU run takes over. In a GLU run the callbacks fill
 * one GluRun object, passed to them as polygon data, whose finished primitives become the result.
 * Outline runs and contour runs each hold a lock of their own while GLU works.
 */
#include "render/Tessellation.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "foundation/Locks.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "render/TrapezoidTriangulator.h"

namespace {

// What one GLU run collects. Handed to GLU as polygon data, so the callbacks need no globals;
// each wrapper still runs one polygon at a time, as the callers expect.
template <typename Primitive> struct GluRun {
    bool draw = false;
    // Kept from OnBegin to OnEnd, because GLU names the kind at the start of a primitive and not
    // at its end.
    int32_t kind = 0;
    Primitive current;
    // GLU keeps the addresses of combined vertices until the polygon ends: a deque never moves
    // what it already holds.
    std::deque<std::array<double, 3>> combined;
    std::vector<Primitive> results;
};

template <typename Primitive> void Append(Primitive& primitive, const double* point);
// Narrows to float and drops z, which RunGluOnOutline sets to 0 for plane outlines.
template <> void Append(TessPrimitive& primitive, const double* point) {
    primitive.vertices.emplace_back(static_cast<float>(point[0]), static_cast<float>(point[1]));
}
template <> void Append(TessPrimitive3D& primitive, const double* point) {
    primitive.vertices.emplace_back(point[0], point[1], point[2]);
}

template <typename Primitive> void GLAPIENTRY OnBegin(GLenum kind, void* data) {
    auto& run = *static_cast<GluRun<Primitive>*>(data);
    if (run.draw)
        glBegin(kind);
    run.kind = static_cast<int32_t>(kind);
    run.current.vertices.clear();
}

// The vertex is an address that RunGlu gave to gluTessVertex or that OnCombine returned; both
// point to three doubles.
template <typename Primitive> void GLAPIENTRY OnVertex(void* vertex, void* data) {
    auto& run = *static_cast<GluRun<Primitive>*>(data);
    if (!vertex) {
        Log("WTF?!!@#!%$!");
        return;
    }
    const auto* point = static_cast<const double*>(vertex);
    Append(run.current, point);
    if (run.draw)
        glVertex3dv(point);
}

// Stores the primitive collected since OnBegin; one that received no vertex is dropped.
template <typename Primitive> void GLAPIENTRY OnEnd(void* data) {
    auto& run = *static_cast<GluRun<Primitive>*>(data);
    if (run.draw)
        glEnd();
    if (!run.current.vertices.empty()) {
        run.current.kind = run.kind;
        run.results.push_back(std::move(run.current));
        // A moved-from primitive has no dependable content, so the next one starts from a fresh
        // object.
        run.current = Primitive{};
    }
}

// GLU asks for a new vertex where edges cross or points merge. Only the position is kept; the
// neighbours' data and weights are ignored because no other attribute is interpolated.
template <typename Primitive>
void GLAPIENTRY OnCombine(GLdouble coordinates[3], void* [4], GLfloat[4], void** out, void* data) {
    auto& run = *static_cast<GluRun<Primitive>*>(data);
    run.combined.push_back({coordinates[0], coordinates[1], coordinates[2]});
    *out = run.combined.back().data();
}

// An error is logged and does not stop the run: RunGlu still returns the primitives finished so
// far.
void GLAPIENTRY OnError(GLenum code, void*) {
    Log(FormatString("* %d|tessError %d %s", 458, static_cast<int>(code),
                     reinterpret_cast<const char*>(gluErrorString(code))));
}

// GLU reports strips and fans unless an edge-flag callback is present.
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}

using Callback = void(GLAPIENTRY*)();

// Runs GLU over one contour of double points (kept in place by the caller).
template <typename Primitive>
std::vector<Primitive> RunGlu(std::vector<std::array<double, 3>>& points, bool draw, bool trianglesOnly) {
    // Must outlive gluTessEndPolygon: the callbacks write into it, and GLU holds addresses inside
    // its deque until then.
    GluRun<Primitive> run;
    run.draw = draw;
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return {};
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&OnBegin<Primitive>));
    if (trianglesOnly)
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&OnEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&OnVertex<Primitive>));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&OnEnd<Primitive>));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&OnCombine<Primitive>));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&OnError));
    gluTessProperty(tess, GLU_TESS_TOLERANCE, 0.001);
    // A region counts as inside when the contour winds round it a non-zero number of times, so a
    // loop drawn twice the same way (winding 2) is filled; the odd rule would leave it empty.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessBeginPolygon(tess, &run);
    gluTessBeginContour(tess);
    // A given normal spares GLU from deriving one from the points and makes it work in the x-y
    // plane, so z does not affect which regions are filled.
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    // Each address serves both as the coordinates and as the data handed back to OnVertex, so the
    // list must not grow or move before the polygon ends.
    for (auto& point : points)
        gluTessVertex(tess, point.data(), point.data());
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    // A member of a local object is not moved implicitly on return; without the move the whole
    // list would be copied.
    return std::move(run.results);
}

// Created on first use. It differs from the contour lock, so an outline run and a contour run can
// go on at the same time while two outline runs cannot.
CriticalSection& OutlineRunLock() {
    static CriticalSection lock;
    return lock;
}

CriticalSection& ContourRunLock() {
    static CriticalSection lock;
    return lock;
}

// Twice the signed area of the triangle a, b, p: positive when p lies left of a to b. With a (0,
// 0), b (2, 0) and p (1, 3) it is 2 * 3 - 0 * 1 = 6. The differences are formed in double so that
// close floats lose no digits before the products.
float Side(const glm::vec2& a, const glm::vec2& b, const glm::vec2& p) {
    return static_cast<float>((static_cast<double>(b.x) - a.x) * (static_cast<double>(p.y) - a.y) -
                              (static_cast<double>(b.y) - a.y) * (static_cast<double>(p.x) - a.x));
}

// An empty result means the outline was refused or the triangulation failed, and is the caller's
// signal to use GLU.
std::vector<TessPrimitive> TessellateWithTrapezoids(const std::vector<glm::vec2>& outline) {
    // The triangulator joins given points and makes no new ones, while crossing edges need a
    // vertex where they meet.
    if (OutlineCrossesItself(outline))
        return {};
    TrapezoidTriangulator triangulator;
    triangulator.points.reserve(outline.size());
    for (const auto& point : outline)
        triangulator.points.push_back({point.x, point.y});
    // Contour entries equal outline positions, so the indices in the resulting triangles can be
    // used on the outline directly.
    for (size_t i = 0; i < outline.size(); ++i)
        triangulator.outerContour.push_back(static_cast<int32_t>(i));
    triangulator.Triangulate();
    if (triangulator.triangles.empty())
        return {};
    TessPrimitive primitive;
    primitive.vertices.reserve(triangulator.triangles.size() * 3);
    for (const auto& triangle : triangulator.triangles)
        for (int32_t index : triangle)
            primitive.vertices.push_back(outline[index]);
    return {std::move(primitive)};
}

} // namespace

// Seven vertices make two independent triangles (7 / 3, the rest ignored), but five in a strip,
// fan or polygon (7 - 2).
int32_t TessPrimitive::TriangleCount() const {
    const auto n = static_cast<int32_t>(vertices.size());
    switch (kind) {
    case TessTriangles:
        return n / 3;
    case TessTriangleStrip:
    case TessTriangleFan:
    case TessPolygon:
        return n > 2 ? n - 2 : 0;
    default:
        return 0;
    }
}

bool TessPrimitive::HasInvalidVertex() const {
    for (const auto& v : vertices) {
        if (v.x == 0.0f && v.y == 0.0f)
            return true;
        if (std::isinf(v.x) || std::isinf(v.y))
            return true;
    }
    return false;
}

TessPrimitive MakeTrianglePrimitive(const std::vector<std::array<glm::vec2, 3>>& triangles) {
    TessPrimitive primitive;
    primitive.vertices.reserve(triangles.size() * 3);
    for (const auto& triangle : triangles)
        primitive.vertices.insert(primitive.vertices.end(), triangle.begin(), triangle.end());
    return primitive;
}

void DrawTessPrimitives(const std::vector<TessPrimitive>& primitives) {
    for (const auto& primitive : primitives) {
        if (primitive.vertices.empty())
            continue;
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        // With a buffer bound, glVertexPointer would read the address as an offset into it. The
        // attribute push above lets the pop restore the caller's binding and array pointer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexPointer(2, GL_FLOAT, 0, primitive.vertices.data());
        glDrawArrays(static_cast<GLenum>(primitive.kind), 0, static_cast<GLsizei>(primitive.vertices.size()));
        glPopClientAttrib();
    }
}

bool OutlineCrossesItself(const std::vector<glm::vec2>& outline) {
    const size_t n = outline.size();
    if (n < 4)
        return false;
    // Every edge, the closing one included, swept by its left end: only edges whose x ranges
    // overlap can cross, so long outlines do not pay for every pair.
    struct Edge {
        glm::vec2 a, b;
        float minX, maxX, minY, maxY;
    };
    std::vector<Edge> edges(n);
    for (size_t i = 0; i < n; ++i) {
        const glm::vec2& a = outline[i];
        const glm::vec2& b = outline[(i + 1) % n];
        edges[i] = {a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    }
    // The order by left end lets the inner loop stop at the first edge that starts right of e: for
    // e spanning x 0 to 2, an edge starting at 3 ends the search, since the later ones start no
    // further left.
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.minX < r.minX; });
    for (size_t i = 0; i < n; ++i) {
        const Edge& e = edges[i];
        for (size_t j = i + 1; j < n && edges[j].minX <= e.maxX; ++j) {
            const Edge& f = edges[j];
            if (f.maxY < e.minY || f.minY > e.maxY)
                continue;
            if (e.a == f.a || e.a == f.b || e.b == f.a || e.b == f.b)
                continue;
            // Two edges cross when each one's ends lie on different sides of the other. For (0,
            // 0)-(2, 2) and (0, 2)-(2, 0) the sides are 4 and -4, then -4 and 4. A zero counts as
            // not negative.
            const bool fSplit = (Side(e.a, e.b, f.a) < 0.0f) != (Side(e.a, e.b, f.b) < 0.0f);
            const bool eSplit = (Side(f.a, f.b, e.a) < 0.0f) != (Side(f.a, f.b, e.b) < 0.0f);
            if (eSplit && fSplit)
                return true;
        }
    }
    return false;
}

std::vector<TessPrimitive> TessellateOutline(const std::vector<glm::vec2>& outline, bool draw) {
    std::vector<glm::vec2> points = outline;
    constexpr float NearlyTheSame = 1.1920929e-7f;
    // Compares every pair, not just neighbours, so a closing point that repeats the first goes
    // too. The earlier point stays, and j waits after an erase because the next point has moved
    // into its place.
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size();) {
            const glm::vec2 d = points[j] - points[i];
            if (std::sqrt(d.x * d.x + d.y * d.y) < NearlyTheSame)
                points.erase(points.begin() + static_cast<std::ptrdiff_t>(j));
            else
                ++j;
        }
    if (points.size() < 4)
        return {};
    auto primitives = TessellateWithTrapezoids(points);
    if (!primitives.empty())
        return primitives;
    return TessellateWithGlu(points, draw);
}

namespace {

// One GLU run over a plane outline, under the outline runs' lock.
std::vector<TessPrimitive> RunGluOnOutline(const std::vector<glm::vec2>& outline, bool draw, bool trianglesOnly) {
    if (outline.size() < 3)
        return {};
    ScopedLock lock(OutlineRunLock());
    std::vector<std::array<double, 3>> points;
    points.reserve(outline.size());
    for (const auto& point : outline)
        points.push_back({point.x, point.y, 0.0});
    return RunGlu<TessPrimitive>(points, draw, trianglesOnly);
}

} // namespace

// Neither removes duplicates nor asks for four points, unlike TessellateOutline, and GLU may
// answer with strips and fans.
std::vector<TessPrimitive> TessellateWithGlu(const std::vector<glm::vec2>& outline, bool draw) {
    return RunGluOnOutline(outline, draw, false);
}

std::vector<TessPrimitive> TessellateOutlineTriangles(const std::vector<glm::vec2>& outline) {
    // The edge-flag callback both keeps the output to triangles and turns the shortcut off.
    return RunGluOnOutline(outline, false, true);
}

std::vector<TessPrimitive3D> TessellateContours(const std::vector<glm::dvec3>& contour, bool draw) {
    std::vector<glm::dvec3> unique;
    unique.reserve(contour.size());
    for (const auto& point : contour) {
        bool seen = false;
        // Exact comparison of all three coordinates; the first occurrence stays, so the contour's
        // order is kept.
        for (const auto& kept : unique)
            if (kept == point) {
                seen = true;
                break;
            }
        if (!seen)
            unique.push_back(point);
    }
    if (unique.size() < 4)
        return {};
    ScopedLock lock(ContourRunLock());
    std::vector<std::array<double, 3>> points;
    points.reserve(unique.size());
    for (const auto& point : unique)
        points.push_back({point.x, point.y, point.z});
    return RunGlu<TessPrimitive3D>(points, draw, true);
}
