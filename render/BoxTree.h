// A tree of boxes over a volume's voxels: each node knows the smallest and largest value inside
// it (with a one-voxel margin) and splits into up to eight children; regions of one value are
// dropped. Culled against a value window, it is drawn as boxes coloured by their texture
// coordinates, the proxy geometry of the ray caster's depth passes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The voxels the tree reads, one value per voxel through a strided view of the interleaved
// list (no copy): one component its value, two or four the last (alpha), three the largest.
struct BoxTreeVolume {
    const float* voxels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t components = 1;

    float Value(size_t voxel) const;
};

// floor(log2(count / divisor)) with integer division first; -1 when the quotient is 0.
int32_t BoxTreeDepth(int32_t count, int32_t divisor);

class BoxTreeNode {
  public:
    BoxTreeNode() = default;
    ~BoxTreeNode() = default;
    BoxTreeNode(const BoxTreeNode&) = delete;
    BoxTreeNode& operator=(const BoxTreeNode&) = delete;

    void Build(const BoxTreeVolume& volume, int32_t depthX, int32_t depthY, int32_t depthZ, float x0, float x1,
               float y0, float y1, float z0, float z1, int32_t levelX, int32_t levelY, int32_t levelZ);
    // culled when the window misses the node's values; below the depth, whether every leaf is
    // visible (then the node is drawn as one box).
    void Cull(int32_t depth, float lower, float upper);
    // Boxes of the visible nodes (one GL_QUADS batch each), colours = texture coordinates.
    void Draw(int32_t depth) const;
    void Clear();

    bool IsLeaf() const { return leaf; }
    const BoxTreeNode* Child(int32_t slot) const { return children[static_cast<size_t>(slot)].get(); }

    // The tree's display list (root only; owned by the volume).
    uint32_t displayList = 0;
    bool leaf = true;
    // Slot = 4 x z half + 2 x y half + x half.
    std::array<std::unique_ptr<BoxTreeNode>, 8> children;
    // Corner k: x from bit 0, y from bit 1, z from bit 2.
    std::array<std::array<float, 3>, 8> corners{};
    float valueMinimum = 0.0f;
    float valueMaximum = 0.0f;
    // The child regions dropped for holding one value: box (x0, x1, y0, y1, z0, z1) and value.
    struct UniformRegion {
        std::array<float, 6> box{};
        float value = 0.0f;
    };
    std::vector<UniformRegion> uniformRegions;
    bool culled = false;
    bool allVisible = false;

  private:
    struct LeafTable;
    void SetBox(float x0, float x1, float y0, float y1, float z0, float z1);
    void BuildFromLeaves(const LeafTable& table, float x0, float x1, float y0, float y1, float z0, float z1,
                         int32_t levelX, int32_t levelY, int32_t levelZ, size_t leafX, size_t leafY, size_t leafZ);
    void DrawBox() const;
};
