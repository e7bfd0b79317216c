// A segment: one named, coloured mesh object of the atlas view's segment list. Its mesh is made
// from the contours drawn into it: each one filled as a slab one slice thick on its slice. A new
// segment has no contour and so no mesh, and draws nothing.
//
// Threads: the name and the contours are guarded by their own locks; the hidden flag is atomic,
// so the row that binds it and the drawing may meet on different threads.
#pragma once

#include <glm/vec2.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "render/ComplexObject.h"

// One closed outline on a slice in body coordinates, its slab from depth - thickness / 2 to
// depth + thickness / 2, and its fill (counter-clockwise triangles).
struct SegmentContour {
    std::vector<glm::dvec2> outline;
    double depth = 0.0;
    double thickness = 1.0;
    std::vector<std::array<glm::dvec2, 3>> fill;
    // The fill's area.
    double Area() const;
};

class Segment : public ComplexObject {
  public:
    // A random opaque colour and the name "SegmentedObject n", n counting every segment made
    // in this process from 1 (never reset, so deleting one never reuses its number).
    Segment();
    ~Segment() override;

    void SetName(const std::string& name);
    std::string GetName();

    // The closed outline cut to the box [low, high], filled by the non-zero winding rule, added
    // as a slab on its slice; the mesh is then made again from every contour. False, adding
    // nothing, when fewer than three distinct points or no area are left.
    bool AddContour(const std::vector<glm::dvec2>& outline, double depth, double thickness, const glm::dvec2& low,
                    const glm::dvec2& high);
    std::vector<SegmentContour> GetContours();

    // Shown inverted by the row's "Visible" toggle; DrawAll leaves hidden segments out.
    std::atomic<bool> hidden{false};

  private:
    CriticalSection nameLock_;
    std::string name_;
    CriticalSection contourLock_;
    std::vector<SegmentContour> contours_;
};

// The closed outline cut to the box (each edge of the cut keeps its winding inside the box).
std::vector<glm::dvec2> ClipOutlineToBox(const std::vector<glm::dvec2>& outline, const glm::dvec2& low,
                                         const glm::dvec2& high);
// How often the closed outline winds around the point (counter-clockwise positive).
int32_t WindingNumber(const std::vector<glm::dvec2>& outline, const glm::dvec2& point);
