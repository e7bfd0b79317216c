#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "render/BoxTree.h"

namespace {

BoxTreeVolume VolumeOf(const std::vector<float>& voxels, int32_t w, int32_t h, int32_t d, int32_t components = 1) {
    return BoxTreeVolume{voxels.data(), w, h, d, components};
}

TEST(BoxTree, DepthOfAnAxis) {
    const struct {
        int32_t count, divisor, depth;
    } cases[] = {{512, 8, 6}, {100, 4, 4}, {4, 8, -1}, {2, 4, -1}, {8, 8, 0}, {16, 8, 1}, {0, 8, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(BoxTreeDepth(c.count, c.divisor), c.depth) << c.count << "/" << c.divisor;
}

TEST(BoxTree, OneLevelSplitsIntoEightHalves) {
    // 4 x 4 x 4 voxels, value = x index: no child is of one value.
    std::vector<float> voxels(64);
    for (size_t i = 0; i < voxels.size(); ++i)
        voxels[i] = static_cast<float>(i % 4);
    BoxTreeNode root;
    root.Build(VolumeOf(voxels, 4, 4, 4), 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0);
    EXPECT_FALSE(root.IsLeaf());
    EXPECT_EQ(root.valueMinimum, 0.0f);
    EXPECT_EQ(root.valueMaximum, 3.0f);
    for (int slot = 0; slot < 8; ++slot) {
        const BoxTreeNode* child = root.Child(slot);
        ASSERT_NE(child, nullptr) << slot;
        EXPECT_TRUE(child->IsLeaf());
        const float x0 = (slot & 1) ? 0.5f : 0.0f, y0 = (slot & 2) ? 0.5f : 0.0f, z0 = (slot & 4) ? 0.5f : 0.0f;
        EXPECT_EQ(child->corners[0], (std::array<float, 3>{x0, y0, z0})) << slot;
        EXPECT_EQ(child->corners[7], (std::array<float, 3>{x0 + 0.5f, y0 + 0.5f, z0 + 0.5f})) << slot;
        // The half and a one-voxel margin: x 0..2 for the low half, 1..3 for the high one.
        EXPECT_EQ(child->valueMinimum, (slot & 1) ? 1.0f : 0.0f) << slot;
        EXPECT_EQ(child->valueMaximum, (slot & 1) ? 3.0f : 2.0f) << slot;
    }
}

TEST(BoxTree, RegionsOfOneValueAreDropped) {
    const std::vector<float> voxels(64, 0.25f);
    BoxTreeNode root;
    root.Build(VolumeOf(voxels, 4, 4, 4), 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0);
    EXPECT_TRUE(root.IsLeaf());
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(root.Child(slot), nullptr);
    EXPECT_EQ(root.valueMinimum, 0.25f);
    EXPECT_EQ(root.valueMaximum, 0.25f);
}

TEST(BoxTree, CullByTheWindow) {
    BoxTreeNode node;
    node.valueMinimum = 0.1f;
    node.valueMaximum = 0.4f;
    node.Cull(5, 0.5f, 1.0f);
    EXPECT_TRUE(node.culled);
    node.valueMinimum = 1.2f;
    node.valueMaximum = 1.5f;
    node.Cull(5, 0.0f, 1.0f);
    EXPECT_TRUE(node.culled);
    node.Cull(5, 0.0f, 1.3f);
    EXPECT_FALSE(node.culled);

    // A node outside the voxel extent keeps an empty range and is culled by any window.
    const std::vector<float> voxels(8, 1.0f);
    BoxTreeNode outside;
    outside.Build(VolumeOf(voxels, 2, 2, 2), 0, 0, 0, 2, 3, 2, 3, 2, 3, 1, 1, 1);
    EXPECT_EQ(outside.valueMinimum, FLT_MAX);
    EXPECT_EQ(outside.valueMaximum, -FLT_MAX);
    for (float lower : {-1.0f, 0.0f, 1.0f})
        for (float upper : {0.0f, 1.0f, 2.0f}) {
            outside.Cull(5, lower, upper);
            EXPECT_TRUE(outside.culled) << lower << " " << upper;
        }
}

TEST(BoxTree, AllVisibleWhenEveryLeafIsShown) {
    std::vector<float> voxels(64);
    for (size_t i = 0; i < voxels.size(); ++i)
        voxels[i] = static_cast<float>(i % 4) / 4.0f;
    BoxTreeNode root;
    root.Build(VolumeOf(voxels, 4, 4, 4), 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0);
    root.Cull(5, 0.0f, 1.0f);
    EXPECT_TRUE(root.allVisible);
    root.Cull(5, 0.6f, 1.0f);
    EXPECT_FALSE(root.culled);
    EXPECT_FALSE(root.allVisible);
    EXPECT_TRUE(root.Child(0)->culled);
    EXPECT_FALSE(root.Child(1)->culled);
}

TEST(BoxTree, RgbaFollowsTheAlpha) {
    // 32 x 32 x 16 RGBA voxels: red 1 everywhere; alpha 0 or 0.05 in the low octant, 1 elsewhere.
    const int32_t w = 32, h = 32, d = 16;
    std::vector<float> voxels(static_cast<size_t>(w * h * d) * 4);
    for (int32_t z = 0; z < d; ++z)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                float* v = &voxels[static_cast<size_t>(x + (y + z * h) * w) * 4];
                v[0] = 1.0f;
                v[3] = (x < w / 2 && y < h / 2 && z < d / 2) ? 0.05f * static_cast<float>(x % 2) : 1.0f;
            }
    BoxTreeNode root;
    root.Build(VolumeOf(voxels, w, h, d, 4), BoxTreeDepth(w, 8), BoxTreeDepth(h, 8), BoxTreeDepth(d, 4), 0, 1, 0, 1, 0,
               1, 0, 0, 0);
    EXPECT_EQ(root.valueMinimum, 0.0f);
    EXPECT_EQ(root.valueMaximum, 1.0f);
    root.Cull(5, 0.1f, 1.0f);
    const BoxTreeNode* low = root.Child(0);
    ASSERT_NE(low, nullptr);
    // The octant's inner quarter (its margin stays inside the octant) holds only low alpha.
    const BoxTreeNode* inner = low->Child(0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->valueMaximum, 0.05f);
    EXPECT_TRUE(inner->culled);
    // Its far quarter touches the rest of the volume through the margin.
    ASSERT_NE(low->Child(7), nullptr);
    EXPECT_FALSE(low->Child(7)->culled);
    // Nodes away from the octant are alpha 1 only: dropped as regions of one value.
    ASSERT_NE(root.Child(7), nullptr);
    EXPECT_EQ(root.Child(7)->Child(7), nullptr);

    // Three components use the largest.
    const std::vector<float> rgb{0.2f, 0.9f, 0.1f};
    EXPECT_EQ(VolumeOf(rgb, 1, 1, 1, 3).Value(0), 0.9f);
    const std::vector<float> la{0.2f, 0.7f};
    EXPECT_EQ(VolumeOf(la, 1, 1, 1, 2).Value(0), 0.7f);
}

} // namespace
