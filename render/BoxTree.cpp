#include "render/BoxTree.h"

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>

float BoxTreeVolume::Value(size_t voxel) const {
    switch (components) {
    case 2:
    case 4:
        return voxels[voxel * static_cast<size_t>(components) + static_cast<size_t>(components - 1)];
    case 3: {
        const float* v = voxels + voxel * 3;
        return std::max(v[0], std::max(v[1], v[2]));
    }
    default:
        return voxels[voxel];
    }
}

int32_t BoxTreeDepth(int32_t count, int32_t divisor) {
    int32_t quotient = divisor > 0 ? count / divisor : 0;
    if (quotient <= 0)
        return -1;
    int32_t depth = 0;
    while (quotient > 1) {
        quotient >>= 1;
        ++depth;
    }
    return depth;
}

namespace {

// [start, end) of the voxels under [lo, hi] with a one-voxel margin, within 0..count.
void VoxelSpan(int32_t count, float lo, float hi, int32_t& start, int32_t& end) {
    const auto clampTo = [count](double value) {
        return static_cast<int32_t>(std::clamp(value, 0.0, static_cast<double>(count)));
    };
    start = clampTo(static_cast<double>(static_cast<int64_t>(static_cast<double>(count) * lo)) - 1.0);
    end = clampTo(static_cast<double>(static_cast<int64_t>(static_cast<double>(count) * hi)) + 1.0);
}

} // namespace

void BoxTreeNode::Build(const BoxTreeVolume& volume, int32_t depthX, int32_t depthY, int32_t depthZ, float x0, float x1,
                        float y0, float y1, float z0, float z1, int32_t levelX, int32_t levelY, int32_t levelZ) {
    Clear();
    for (int k = 0; k < 8; ++k)
        corners[static_cast<size_t>(k)] = {(k & 1) ? x1 : x0, (k & 2) ? y1 : y0, (k & 4) ? z1 : z0};
    valueMinimum = FLT_MAX;
    valueMaximum = -FLT_MAX;
    depthX = std::max(depthX, 1);
    depthY = std::max(depthY, 1);
    depthZ = std::max(depthZ, 1);
    const bool splitX = levelX != depthX;
    const bool splitY = levelY != depthY;
    const bool splitZ = levelZ != depthZ;
    if (!splitX && !splitY && !splitZ) {
        if (!volume.voxels)
            return;
        int32_t sx = 0, ex = 0, sy = 0, ey = 0, sz = 0, ez = 0;
        VoxelSpan(volume.width, x0, x1, sx, ex);
        VoxelSpan(volume.height, y0, y1, sy, ey);
        VoxelSpan(volume.depth, z0, z1, sz, ez);
        const auto w = static_cast<size_t>(volume.width);
        const auto h = static_cast<size_t>(volume.height);
        for (int32_t z = sz; z < ez; ++z)
            for (int32_t y = sy; y < ey; ++y)
                for (int32_t x = sx; x < ex; ++x) {
                    const float v = volume.Value(static_cast<size_t>(x) +
                                                 (static_cast<size_t>(y) + static_cast<size_t>(z) * h) * w);
                    valueMinimum = std::min(valueMinimum, v);
                    valueMaximum = std::max(valueMaximum, v);
                }
        return;
    }
    const float midX = (x0 + x1) / 2, midY = (y0 + y1) / 2, midZ = (z0 + z1) / 2;
    for (int z = 0; z < (splitZ ? 2 : 1); ++z)
        for (int y = 0; y < (splitY ? 2 : 1); ++y)
            for (int x = 0; x < (splitX ? 2 : 1); ++x) {
                auto child = std::make_unique<BoxTreeNode>();
                child->Build(volume, depthX, depthY, depthZ, splitX ? (x ? midX : x0) : x0,
                             splitX ? (x ? x1 : midX) : x1, splitY ? (y ? midY : y0) : y0,
                             splitY ? (y ? y1 : midY) : y1, splitZ ? (z ? midZ : z0) : z0,
                             splitZ ? (z ? z1 : midZ) : z1, levelX + (splitX ? 1 : 0), levelY + (splitY ? 1 : 0),
                             levelZ + (splitZ ? 1 : 0));
                children[static_cast<size_t>(4 * z + 2 * y + x)] = std::move(child);
            }
    leaf = true;
    for (auto& child : children) {
        if (!child)
            continue;
        valueMinimum = std::min(valueMinimum, child->valueMinimum);
        valueMaximum = std::max(valueMaximum, child->valueMaximum);
        // A region of one value needs no box of its own.
        if (child->valueMinimum == child->valueMaximum)
            child.reset();
        else
            leaf = false;
    }
}

void BoxTreeNode::Cull(int32_t depth, float lower, float upper) {
    culled = lower > valueMaximum || valueMinimum > upper;
    if (leaf || culled || depth <= 0)
        return;
    for (auto& child : children)
        if (child)
            child->Cull(depth - 1, lower, upper);
    allVisible = true;
    for (auto& child : children) {
        if (!child)
            continue;
        allVisible = (!child->culled && child->leaf) || child->allVisible;
        if (!allVisible)
            break;
    }
}

void BoxTreeNode::Draw(int32_t depth) const {
    if (culled)
        return;
    if (!allVisible && !leaf && depth > 0) {
        for (const auto& child : children)
            if (child)
                child->Draw(depth - 1);
        return;
    }
    DrawBox();
}

void BoxTreeNode::DrawBox() const {
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {2, 6, 7, 3}, {0, 1, 5, 4}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    glBegin(GL_QUADS);
    for (const auto& face : faces)
        for (int corner : face) {
            const float* point = corners[static_cast<size_t>(corner)].data();
            glColor3fv(point);
            glVertex3fv(point);
        }
    glEnd();
}

void BoxTreeNode::Clear() {
    for (auto& child : children)
        child.reset();
    leaf = true;
}
