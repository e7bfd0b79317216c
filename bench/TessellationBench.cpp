// Filling atlas outlines: 1000 seeded star-shaped outlines of 50 to 500 points through the
// front end (its trapezoid path), through the system's GLU wrapper, and through a bare GLU
// tessellator collecting nothing, in the same run.
#include <GL/glu.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "render/Tessellation.h"

namespace {

// The fixed seed gives the same outlines in every run, so times and triangle counts can be
// compared between runs.
std::vector<std::vector<glm::vec2>> Outlines() {
    std::mt19937 random(1000);
    // Divides the 32-bit output by 2^32, which gives values from 0 up to but not including 1.
    auto unit = [&random] { return random() / 4294967296.0; };
    std::vector<std::vector<glm::vec2>> outlines;
    for (int i = 0; i < 1000; ++i) {
        // The remainder is 0 to 450, so n is 50 to 500.
        const int n = 50 + static_cast<int>(random() % 451);
        std::vector<glm::vec2> outline;
        for (int k = 0; k < n; ++k) {
            // The jitter stays below one step, so the angles strictly increase and the outline
            // never crosses itself. With n = 100 a step is 3.6 degrees: point 1 lies between 3.6
            // and 6.48 degrees, and point 2 starts at 7.2.
            const double angle = (k + 0.8 * unit()) / n * 2.0 * M_PI;
            const double radius = 100.0 + 60.0 * unit();
            outline.emplace_back(static_cast<float>(256 + radius * std::cos(angle)),
                                 static_cast<float>(256 + radius * std::sin(angle)));
        }
        outlines.push_back(std::move(outline));
    }
    return outlines;
}

// Empty callbacks with the signatures GLU expects: the tessellator still reports its primitives,
// but nothing is stored or counted.
void GLAPIENTRY Ignore() {}
void GLAPIENTRY IgnoreVertex(void*) {}
void GLAPIENTRY IgnoreKind(GLenum) {}

template <typename Run> double Milliseconds(Run run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    const auto outlines = Outlines();
    size_t triangles = 0;
    // Summing the counts, which are printed later, also keeps the tessellation's result in use.
    const double frontEnd = Milliseconds([&] {
        for (const auto& outline : outlines)
            for (const auto& p : TessellateOutline(outline, false))
                triangles += static_cast<size_t>(p.TriangleCount());
    });
    size_t gluTriangles = 0;
    const double wrapper = Milliseconds([&] {
        for (const auto& outline : outlines)
            for (const auto& p : TessellateWithGlu(outline, false))
                gluTriangles += static_cast<size_t>(p.TriangleCount());
    });
    using Callback = void(GLAPIENTRY*)();
    const double bare = Milliseconds([&] {
        // Declared outside the loop, so its memory is reused from one outline to the next.
        std::vector<std::array<double, 3>> points;
        for (const auto& outline : outlines) {
            points.clear();
            // GLU takes double coordinates, so the float points are widened first. The vector must
            // be complete before the loop below passes pointers into it, since GLU may read them
            // until gluTessEndPolygon and a later push_back could move them.
            for (const auto& p : outline)
                points.push_back({p.x, p.y, 0.0});
            // Made and deleted per outline, so the set-up cost is part of the measured time.
            GLUtesselator* tess = gluNewTess();
            gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<Callback>(&IgnoreKind));
            gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<Callback>(&IgnoreVertex));
            // No combine callback is set; GLU needs one only where edges cross or points merge,
            // which these outlines avoid.
            gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<Callback>(&Ignore));
            gluTessBeginPolygon(tess, nullptr);
            gluTessBeginContour(tess);
            for (auto& p : points)
                gluTessVertex(tess, p.data(), p.data());
            gluTessEndContour(tess);
            gluTessEndPolygon(tess);
            gluDeleteTess(tess);
        }
    });
    std::printf("tessellation: 1000 outlines of 50-500 points\n");
    std::printf("  oculent TessellateOutline (trapezoid path): %8.1f ms, %zu triangles\n", frontEnd, triangles);
    std::printf("  oculent TessellateWithGlu:                  %8.1f ms, %zu triangles\n", wrapper, gluTriangles);
    std::printf("  bare GLU tessellator:                       %8.1f ms\n", bare);
    return 0;
}
