// Where a volume program can leave a fragment of a proxy slice: the voxels' box in texture
// space, widened by a texel because linear filtering mixes the edge voxels with the texture's
// transparent black border. A program that discards that border draws nothing outside it, so
// slices beyond its depth range and pixels beyond its window rectangle may be skipped.
#pragma once

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <optional>

struct VoxelFootprint {
    // Eye-space z range of the widened box.
    double minimumZ = 0.0;
    double maximumZ = 0.0;
    // Window rectangle (x, y, width, height) that holds the box's projection, a pixel wider on
    // each side; none when a corner lies at or behind the eye.
    std::optional<std::array<int32_t, 4>> window;

    // The widened box's corners in eye space, and the view they project through.
    std::array<glm::dvec3, 8> corners{};
    glm::dmat4 projection{1.0};
    std::array<int32_t, 4> viewport{};

    // Whether every vertex of the triangle lies on one side beyond the depth range.
    bool Misses(const glm::vec4* triangle, const glm::dmat4& modelview) const;
    // The window rectangle of the part of the box between two eye-space depths (a proxy slice's
    // plane), a pixel wider on each side; empty when the slab misses the box, none without a
    // whole window.
    std::optional<std::array<int32_t, 4>> WindowBetween(double lowZ, double highZ) const;
    std::optional<std::array<int32_t, 4>> WindowOf(const glm::vec4* triangle, const glm::dmat4& modelview) const;
};

// objectToTexture maps the slices' object space to texture coordinates; texels is the 3-D
// texture's size. None when the matrices give no finite box.
std::optional<VoxelFootprint> FindVoxelFootprint(const glm::dmat4& objectToTexture, const glm::ivec3& texels,
                                                 const glm::dmat4& modelview, const glm::dmat4& projection,
                                                 const std::array<int32_t, 4>& viewport);
// The same for the part of the texture between low and high (texture coordinates), widened by
// a texel.
std::optional<VoxelFootprint> FindVoxelFootprint(const glm::dmat4& objectToTexture, const glm::ivec3& texels,
                                                 const glm::dvec3& low, const glm::dvec3& high,
                                                 const glm::dmat4& modelview, const glm::dmat4& projection,
                                                 const std::array<int32_t, 4>& viewport);
