/*
 * Works out which part of a proxy slice can touch the voxels. FindVoxelFootprint carries the
 * widened texture box into eye space and stores its corners, depth range and window rectangle.
 * Misses then tests a triangle against the depth range, and WindowOf turns a triangle's depths
 * into a tighter rectangle through WindowBetween. The model-view matrix given with a triangle must
 * be the one the footprint was built with, or the depths do not compare.
 */
#include "render/VoxelFootprint.h"

#include <algorithm>
#include <cmath>

// All three vertices must lie beyond the same end. With a range of -10 to -5, depths of -12, -7
// and -3 count one below and one above, so the triangle is not missed; a vertex exactly on a limit
// counts as inside.
bool VoxelFootprint::Misses(const glm::vec4* triangle, const glm::dmat4& modelview) const {
    int below = 0, above = 0;
    for (int i = 0; i < 3; ++i) {
        const double z = (modelview * glm::dvec4(triangle[i])).z;
        below += z < minimumZ ? 1 : 0;
        above += z > maximumZ ? 1 : 0;
    }
    return below == 3 || above == 3;
}

namespace {

// Corner pairs of a box's twelve edges, corners numbered by their bits x 1, y 2, z 4.
constexpr int Edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Window coordinates of eye-space points, a pixel wider on each side and clamped just outside
// the viewport (which no scissor needs to pass); none when one lies at or behind the eye.
template <class Points>
std::optional<std::array<int32_t, 4>> WindowRectangle(const Points& points, size_t count, const glm::dmat4& projection,
                                                      const std::array<int32_t, 4>& viewport) {
    double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
    for (size_t i = 0; i < count; ++i) {
        const glm::dvec4 clip = projection * glm::dvec4(points[i], 1.0);
        // The negated comparison also catches a NaN w. One such point gives up the whole
        // rectangle, because bounds made from the remaining points would be too small.
        if (!(clip.w > 1e-9) || !std::isfinite(clip.x) || !std::isfinite(clip.y))
            return std::nullopt;
        // Maps -1..1 onto the viewport: 0.5 in a viewport 800 wide that starts at 0 lands on 600.
        const double x = viewport[0] + (clip.x / clip.w + 1.0) * 0.5 * viewport[2];
        const double y = viewport[1] + (clip.y / clip.w + 1.0) * 0.5 * viewport[3];
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    // Without points the bounds are still inverted infinities, which the clamping below would turn
    // into a negative width.
    if (count == 0)
        return std::array<int32_t, 4>{viewport[0], viewport[1], 0, 0};
    // Clamping while still in double keeps far-off coordinates within the range of the integer
    // casts. In a viewport from 0 to 800, bounds of 100.4 and 200.2 become 99 and 202, width 103;
    // a box wholly to the left ends at -1 on both sides, width 0.
    const auto clamp = [](double value, double low, double size) {
        return std::clamp(value, low - 1.0, low + size + 1.0);
    };
    const double x0 = clamp(std::floor(left) - 1.0, viewport[0], viewport[2]);
    const double x1 = clamp(std::ceil(right) + 1.0, viewport[0], viewport[2]);
    const double y0 = clamp(std::floor(bottom) - 1.0, viewport[1], viewport[3]);
    const double y1 = clamp(std::ceil(top) + 1.0, viewport[1], viewport[3]);
    return std::array<int32_t, 4>{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

} // namespace

std::optional<std::array<int32_t, 4>> VoxelFootprint::WindowBetween(double lowZ, double highZ) const {
    if (!window)
        return std::nullopt;
    // The slab's part of the box is the hull of the corners inside it and the edges' crossings
    // of its two planes.
    std::array<glm::dvec3, 8 + 24> points;
    // At most 8 corners and 12 edges times 2 planes are added, so the count cannot pass the
    // array's 32 places.
    size_t count = 0;
    for (const glm::dvec3& corner : corners)
        if (corner.z >= lowZ && corner.z <= highZ)
            points[count++] = corner;
    for (const auto& edge : Edges) {
        const glm::dvec3& a = corners[size_t(edge[0])];
        const glm::dvec3& b = corners[size_t(edge[1])];
        for (const double z : {lowZ, highZ}) {
            // A positive product puts both ends on one side of the plane. Equal depths would
            // divide by zero below, and ends lying in the plane were already taken as corners.
            if ((a.z - z) * (b.z - z) > 0.0 || a.z == b.z)
                continue;
            // With a.z = -4, b.z = -8 and z = -5 the factor is 0.25, a quarter of the way from a
            // to b.
            points[count++] = a + (b - a) * ((z - a.z) / (b.z - a.z));
        }
    }
    return WindowRectangle(points.data(), count, projection, viewport);
}

std::optional<std::array<int32_t, 4>> VoxelFootprint::WindowOf(const glm::vec4* triangle,
                                                               const glm::dmat4& modelview) const {
    // The triangle gives only its depth range; the rectangle covers the box's whole section
    // between those depths, not the triangle's own outline.
    double low = INFINITY, high = -INFINITY;
    for (int i = 0; i < 3; ++i) {
        const double z = (modelview * glm::dvec4(triangle[i])).z;
        low = std::min(low, z);
        high = std::max(high, z);
    }
    return WindowBetween(low, high);
}

std::optional<VoxelFootprint> FindVoxelFootprint(const glm::dmat4& objectToTexture, const glm::ivec3& texels,
                                                 const glm::dmat4& modelview, const glm::dmat4& projection,
                                                 const std::array<int32_t, 4>& viewport) {
    return FindVoxelFootprint(objectToTexture, texels, glm::dvec3(0.0), glm::dvec3(1.0), modelview, projection,
                              viewport);
}

std::optional<VoxelFootprint> FindVoxelFootprint(const glm::dmat4& objectToTexture, const glm::ivec3& texels,
                                                 const glm::dvec3& low, const glm::dvec3& high,
                                                 const glm::dmat4& modelview, const glm::dmat4& projection,
                                                 const std::array<int32_t, 4>& viewport) {
    // A size of zero would divide by zero in the margin, and a singular matrix has no inverse to
    // lead texture coordinates back to object space.
    if (texels.x < 1 || texels.y < 1 || texels.z < 1 || glm::determinant(objectToTexture) == 0.0)
        return std::nullopt;
    const glm::dmat4 toEye = modelview * glm::inverse(objectToTexture);
    // Half a texel is where the filter stops reaching the voxels; a whole one leaves room for rounding.
    const glm::dvec3 margin = 1.0 / glm::dvec3(texels);
    VoxelFootprint footprint;
    footprint.minimumZ = INFINITY;
    footprint.maximumZ = -INFINITY;
    footprint.projection = projection;
    footprint.viewport = viewport;
    for (int corner = 0; corner < 8; ++corner) {
        // The bits must number the corners as Edges does: corner 5 has high x, low y and high z.
        // With 4 texels on an axis the margin is 0.25, so 0..1 becomes -0.25..1.25.
        const glm::dvec4 texture((corner & 1) != 0 ? high.x + margin.x : low.x - margin.x,
                                 (corner & 2) != 0 ? high.y + margin.y : low.y - margin.y,
                                 (corner & 4) != 0 ? high.z + margin.z : low.z - margin.z, 1.0);
        const glm::dvec4 eye = toEye * texture;
        if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z) || !(eye.w > 0.0))
            return std::nullopt;
        const glm::dvec3 point = glm::dvec3(eye) / eye.w;
        footprint.corners[size_t(corner)] = point;
        footprint.minimumZ = std::min(footprint.minimumZ, point.z);
        footprint.maximumZ = std::max(footprint.maximumZ, point.z);
    }
    // This may be none while the footprint is still returned, since the depth range stays usable
    // without a window.
    footprint.window = WindowRectangle(footprint.corners.data(), footprint.corners.size(), projection, viewport);
    return footprint;
}
