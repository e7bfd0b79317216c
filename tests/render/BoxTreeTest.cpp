/*
 * Checks the tree of boxes that tells which regions of a volume have values inside a window. Build
 * splits a box given in fractions of the volume and stores a value range in each node; Cull then
 * marks the nodes whose range misses the window, and can be called again with another one. The
 * largest test builds the same tree a second time with a plain recursive scan and compares the two
 * node by node. The others use tiny volumes whose ranges can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/BoxTree.h"

namespace {

// The result only points into the vector, so the vector must outlive it and must not be resized
// meanwhile.
BoxTreeVolume VolumeOf(const std::vector<float>& voxels, int32_t w, int32_t h, int32_t d, int32_t components = 1) {
    return BoxTreeVolume{voxels.data(), w, h, d, components};
}

// The expected depth is the whole part of log2(count / divisor), and -1 when the quotient is below
// 1: 512 / 8 = 64 gives 6, 100 / 4 = 25 gives 4, and 4 / 8 gives -1.
TEST(BoxTree, DepthOfAnAxis) {
    const struct {
        int32_t count, divisor, depth;
    } cases[] = {{512, 8, 6}, {100, 4, 4}, {4, 8, -1}, {2, 4, -1}, {8, 8, 0}, {16, 8, 1}, {0, 8, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(BoxTreeDepth(c.count, c.divisor), c.depth) << c.count << "/" << c.divisor;
}

// The tree as one scan per leaf over its voxels and margin finds it, built level by level.
struct PlainNode {
    std::array<std::array<float, 3>, 8> corners{};
    // An empty range, with the minimum above the maximum, so the first ordinary value read
    // replaces both.
    float minimum = FLT_MAX, maximum = -FLT_MAX;
    // Stays true when a node was split but all its children were dropped.
    bool leaf = true;
    std::array<std::unique_ptr<PlainNode>, 8> children;
};

// Clamping in double comes before the cast, so a value outside 0..count never reaches the narrower
// type.
int32_t Clamped(double value, int32_t count) {
    return static_cast<int32_t>(std::clamp(value, 0.0, static_cast<double>(count)));
}

// Takes the box in fractions of the volume. Each axis has its own level and depth and stops
// splitting when they meet, so a level must not start above its depth. The range of a leaf is
// scanned from the voxels, that of a split node is gathered from its children.
void BuildPlain(PlainNode& node, const BoxTreeVolume& volume, int32_t depthX, int32_t depthY, int32_t depthZ, float x0,
                float x1, float y0, float y1, float z0, float z1, int32_t levelX, int32_t levelY, int32_t levelZ) {
    for (int k = 0; k < 8; ++k)
        node.corners[static_cast<size_t>(k)] = {(k & 1) ? x1 : x0, (k & 2) ? y1 : y0, (k & 4) ? z1 : z0};
    // Every axis is split at least once from level 0, even where BoxTreeDepth gave -1 for a short
    // one.
    depthX = std::max(depthX, 1);
    depthY = std::max(depthY, 1);
    depthZ = std::max(depthZ, 1);
    const bool splitX = levelX != depthX, splitY = levelY != depthY, splitZ = levelZ != depthZ;
    if (!splitX && !splitY && !splitZ) {
        // The range starts one voxel before the box and ends one past it, the end being exclusive.
        // For 37 voxels and the box 0.25 to 0.5, 9.25 and 18.5 are cut to 9 and 18, which gives
        // start 8 and end 19, so voxels 8 to 18 are read. Clamping takes the margin away at the
        // volume's edges.
        const auto span = [](int32_t count, float lo, float hi, int32_t& start, int32_t& end) {
            start = Clamped(static_cast<double>(static_cast<int64_t>(static_cast<double>(count) * lo)) - 1.0, count);
            end = Clamped(static_cast<double>(static_cast<int64_t>(static_cast<double>(count) * hi)) + 1.0, count);
        };
        int32_t sx = 0, ex = 0, sy = 0, ey = 0, sz = 0, ez = 0;
        span(volume.width, x0, x1, sx, ex);
        span(volume.height, y0, y1, sy, ey);
        span(volume.depth, z0, z1, sz, ez);
        // The order, x fastest and z slowest, matters for zeros: 0 and -0 compare equal, so the
        // one met first stays as the extreme, and the comparison of the trees looks at its sign.
        for (int32_t z = sz; z < ez; ++z)
            for (int32_t y = sy; y < ey; ++y)
                for (int32_t x = sx; x < ex; ++x) {
                    const float v = volume.Value(static_cast<size_t>(x + (y + z * volume.height) * volume.width));
                    // The running extreme must be the first argument. Comparisons with NaN are
                    // false, and std::min and std::max then return their first argument, so a NaN
                    // voxel is passed over.
                    node.minimum = std::min(node.minimum, v);
                    node.maximum = std::max(node.maximum, v);
                }
        return;
    }
    const float midX = (x0 + x1) / 2, midY = (y0 + y1) / 2, midZ = (z0 + z1) / 2;
    // An axis that is no longer split takes one turn, and its child gets the full extent and the
    // same level on that axis.
    for (int z = 0; z < (splitZ ? 2 : 1); ++z)
        for (int y = 0; y < (splitY ? 2 : 1); ++y)
            for (int x = 0; x < (splitX ? 2 : 1); ++x) {
                auto child = std::make_unique<PlainNode>();
                BuildPlain(*child, volume, depthX, depthY, depthZ, splitX ? (x ? midX : x0) : x0,
                           splitX ? (x ? x1 : midX) : x1, splitY ? (y ? midY : y0) : y0, splitY ? (y ? y1 : midY) : y1,
                           splitZ ? (z ? midZ : z0) : z0, splitZ ? (z ? z1 : midZ) : z1, levelX + (splitX ? 1 : 0),
                           levelY + (splitY ? 1 : 0), levelZ + (splitZ ? 1 : 0));
                // The child's range is merged before the child may be dropped, so a region of one
                // value still counts in its parent.
                node.minimum = std::min(node.minimum, child->minimum);
                node.maximum = std::max(node.maximum, child->maximum);
                // Only a range of exactly one value is dropped. An empty range has FLT_MAX against
                // -FLT_MAX, which differ, so such a child is kept.
                if (child->minimum != child->maximum) {
                    node.leaf = false;
                    // Bit 0 of the slot is x, bit 1 is y and bit 2 is z, as with the corners. An
                    // unsplit axis leaves its bit at 0.
                    node.children[static_cast<size_t>(4 * z + 2 * y + x)] = std::move(child);
                }
            }
}

// Compares the bytes, because == would take 0 and -0 for the same value.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Same nodes, corners and extremes (to the sign of a zero); the count of nodes compared.
size_t ExpectSameTree(const BoxTreeNode& got, const PlainNode& expected, const std::string& path) {
    EXPECT_TRUE(SameBits(got.valueMinimum, expected.minimum)) << path << ": " << got.valueMinimum;
    EXPECT_TRUE(SameBits(got.valueMaximum, expected.maximum)) << path << ": " << got.valueMaximum;
    EXPECT_EQ(got.corners, expected.corners) << path;
    EXPECT_EQ(got.IsLeaf(), expected.leaf) << path;
    size_t nodes = 1;
    for (int slot = 0; slot < 8; ++slot) {
        const BoxTreeNode* child = got.Child(slot);
        const PlainNode* plain = expected.children[static_cast<size_t>(slot)].get();
        EXPECT_EQ(child != nullptr, plain != nullptr) << path << "/" << slot;
        // Once anything in the test has failed the descent stops, so one difference does not bring
        // a message for every node below it.
        if (child && plain && !testing::Test::HasFailure())
            nodes += ExpectSameTree(*child, *plain, path + "/" + std::to_string(slot));
    }
    return nodes;
}

// Odd-sized volumes of every component count, with NaN, infinities and zeros of both signs, and
// one large enough to be read in parts on several threads: the tree is the plain scan's.
TEST(BoxTree, MatchesOneScanPerLeaf) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        // The last case has up to eight boxes along axes of 5, 3 and 2 voxels, so its leaves are
        // smaller than a voxel and rely on the margin to have something to read.
        int32_t width, height, depth, components;
        int32_t depthX, depthY, depthZ; // 0: as volumes choose them
    } cases[] = {{37, 29, 23, 1, 0, 0, 0}, {37, 29, 23, 1, 3, 2, 4}, {37, 29, 23, 2, 0, 0, 0},
                 {21, 17, 13, 3, 2, 1, 3}, {21, 17, 13, 4, 1, 1, 1}, {131, 127, 129, 1, 0, 0, 0},
                 {5, 3, 2, 1, 3, 3, 3}};
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(0, 99);
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                                 std::to_string(c.depth) + "x" + std::to_string(c.components);
        SCOPED_TRACE(name);
        std::vector<float> voxels(static_cast<size_t>(c.width) * c.height * c.depth * c.components);
        for (size_t i = 0; i < voxels.size(); ++i) {
            // A corner of one value (dropped regions) beside noise and special values.
            const size_t voxel = i / static_cast<size_t>(c.components);
            const bool corner = static_cast<int32_t>(voxel % static_cast<size_t>(c.width)) < c.width / 2 &&
                                static_cast<int32_t>(voxel / static_cast<size_t>(c.width * c.height)) < c.depth / 2;
            // Of the rolls 0 to 99, 0 to 2 give NaN, 3 and 4 the two infinities, 5 to 14 zero, 15
            // to 24 negative zero, and the rest 0.25 to 0.99.
            const int roll = pick(random);
            voxels[i] = corner      ? 0.5f
                        : roll < 3  ? nan
                        : roll < 5  ? (roll == 3 ? inf : -inf)
                        : roll < 15 ? 0.0f
                        : roll < 25 ? -0.0f
                                    : static_cast<float>(roll) / 100.0f;
        }
        const BoxTreeVolume volume = VolumeOf(voxels, c.width, c.height, c.depth, c.components);
        const int32_t depthX = c.depthX ? c.depthX : BoxTreeDepth(c.width, 8);
        const int32_t depthY = c.depthY ? c.depthY : BoxTreeDepth(c.height, 8);
        const int32_t depthZ = c.depthZ ? c.depthZ : BoxTreeDepth(c.depth, 4);
        BoxTreeNode root;
        root.Build(volume, depthX, depthY, depthZ, 0, 1, 0, 1, 0, 1, 0, 0, 0);
        PlainNode plain;
        BuildPlain(plain, volume, depthX, depthY, depthZ, 0, 1, 0, 1, 0, 1, 0, 0, 0);
        // More than one node must have been compared, or two bare roots would pass as well.
        EXPECT_GT(ExpectSameTree(root, plain, name), 1u);
        EXPECT_FALSE(root.IsLeaf());
    }
}

// Corner 0 is the low end of each child's box and corner 7 the high end, both in fractions of the
// volume; the value ranges also take in the margin.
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

// All eight children have the range 0.25 to 0.25 and are dropped, which turns the root into a leaf
// that still carries that range.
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
    // The largest value, 0.4, lies below the window's lower end of 0.5.
    node.Cull(5, 0.5f, 1.0f);
    EXPECT_TRUE(node.culled);
    node.valueMinimum = 1.2f;
    node.valueMaximum = 1.5f;
    // Now the smallest value, 1.2, lies above the upper end of 1.0. Raising that end to 1.3 makes
    // the range and the window overlap, and the flag must be cleared again.
    node.Cull(5, 0.0f, 1.0f);
    EXPECT_TRUE(node.culled);
    node.Cull(5, 0.0f, 1.3f);
    EXPECT_FALSE(node.culled);

    // A node outside the voxel extent keeps an empty range and is culled by any window.
    const std::vector<float> voxels(8, 1.0f);
    BoxTreeNode outside;
    // The box 2..3 lies beyond the volume's 0..1, so both ends of the voxel range are clamped to 2
    // and nothing is read. At level 1 the node is a leaf at once.
    outside.Build(VolumeOf(voxels, 2, 2, 2), 0, 0, 0, 2, 3, 2, 3, 2, 3, 1, 1, 1);
    EXPECT_EQ(outside.valueMinimum, FLT_MAX);
    EXPECT_EQ(outside.valueMaximum, -FLT_MAX);
    // The windows include some of no width, such as 0 to 0, and the reversed 1 to 0.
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
    // With the margin, the low x half reads 0 to 0.5 and falls below 0.6, while the high half
    // reads 0.25 to 0.75 and reaches into the window. The root is therefore shown, but not with
    // all its leaves.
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
                // Alpha alternates between 0 and 0.05 along x, so the octant's nodes have a range
                // and are not dropped as regions of one value.
                v[3] = (x < w / 2 && y < h / 2 && z < d / 2) ? 0.05f * static_cast<float>(x % 2) : 1.0f;
            }
    BoxTreeNode root;
    // The depths are 2 on every axis (32 / 8 = 4 and 16 / 4 = 4), so the leaves measure 8 x 8 x 4
    // voxels.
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
    // This leaf reads x 0 to 8 with its margin, well short of the octant's end at 16. Its largest
    // alpha is 0.05, below the window's 0.1, although red is 1 throughout.
    EXPECT_EQ(inner->valueMaximum, 0.05f);
    EXPECT_TRUE(inner->culled);
    // Its far quarter touches the rest of the volume through the margin.
    ASSERT_NE(low->Child(7), nullptr);
    // This leaf reads x 7 to 16, and column 16 already has alpha 1.
    EXPECT_FALSE(low->Child(7)->culled);
    // Nodes away from the octant are alpha 1 only: dropped as regions of one value.
    ASSERT_NE(root.Child(7), nullptr);
    // The parent, slot 7 of the root, is kept because its own first child reaches back to voxel
    // (15, 15, 7) through the margin, where alpha is 0.05.
    EXPECT_EQ(root.Child(7)->Child(7), nullptr);

    // Three components use the largest.
    const std::vector<float> rgb{0.2f, 0.9f, 0.1f};
    EXPECT_EQ(VolumeOf(rgb, 1, 1, 1, 3).Value(0), 0.9f);
    // With two components the second one counts, even where the first is larger.
    const std::vector<float> la{0.2f, 0.7f};
    EXPECT_EQ(VolumeOf(la, 1, 1, 1, 2).Value(0), 0.7f);
}

} // namespace
