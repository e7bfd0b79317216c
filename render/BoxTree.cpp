/*
 * Builds a tree of boxes over a volume, each node holding the smallest and largest voxel value
 * under it, and draws the boxes whose range meets a wanted one. Build first finds the extremes of
 * every leaf in a LeafTable, then BuildFromLeaves walks down the halvings and combines them
 * upwards, dropping regions of a single value into uniformRegions. Cull marks nodes against a
 * value range and Draw reads those marks, so Cull comes first. Boxes are in texture coordinates,
 * and an axis that reaches its depth early stops splitting while the others go on.
 */
#include "render/BoxTree.h"

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <utility>
#include <vector>

#include "foundation/ParallelParts.h"

// Reduces a voxel to one number: the last component of two or four, the largest of three,
// otherwise the value itself. (0.1, 0.9, 0.3, 0.5) gives 0.5 and (0.1, 0.9, 0.3) gives 0.9. The
// argument counts voxels, not floats.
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

// Counts how often count / divisor can be halved before reaching 1, rounding down: 512 / 32 = 16
// gives 4, and 100 / 32 = 3 gives 1. A count below the divisor, or a divisor of 0 or less, gives
// -1, which Build raises to 1.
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
    // With 64 voxels, 0.25..0.5 gives [15, 33) and 0.5..1 gives [31, 64), so neighbours share
    // voxels 31 and 32. Clamping keeps the margin inside the volume at its ends.
    start = clampTo(static_cast<double>(static_cast<int64_t>(static_cast<double>(count) * lo)) - 1.0);
    end = clampTo(static_cast<double>(static_cast<int64_t>(static_cast<double>(count) * hi)) + 1.0);
}

using Span = std::pair<int32_t, int32_t>;

// The voxel spans of the leaves along one axis, in the order the tree's halving visits them.
void LeafSpans(int32_t count, float lo, float hi, int32_t level, int32_t depth, std::vector<Span>& spans) {
    // A start level already at or past the depth still yields one span, so no axis ends up without
    // leaves.
    if (level >= depth) {
        Span span;
        VoxelSpan(count, lo, hi, span.first, span.second);
        spans.push_back(span);
        return;
    }
    // The midpoint is computed in float exactly as BuildFromLeaves does it, which keeps these
    // spans in step with the boxes. Taking the lower half first makes a leaf's position in the
    // list follow from its path down the tree.
    const float mid = (lo + hi) / 2;
    LeafSpans(count, lo, mid, level + 1, depth, spans);
    LeafSpans(count, mid, hi, level + 1, depth, spans);
}

// Folds values into the running extremes exactly as one scan in voxel order would: a value
// replaces an extreme only when strictly beyond it, so NaN never enters and of equal values
// (0 and -0) the first one stays.
inline void Fold(float value, float& minimum, float& maximum) {
    // The argument order matters: std::min and std::max return their first argument when the
    // comparison is false, as it is for NaN. Swapped, a NaN would become the extreme.
    minimum = std::min(minimum, value);
    maximum = std::max(maximum, value);
}

} // namespace

// The smallest and largest value under every leaf of a tree, found in three passes over the
// axes (rows, then columns of row results, then planes) instead of one scan per leaf: the leaves'
// margins overlap, and the volume is read once, in parts on several threads.
struct BoxTreeNode::LeafTable {
    int32_t depthX = 0, depthY = 0, depthZ = 0;
    // The leaf count along z is not kept because Index does not need it.
    size_t countX = 0, countY = 0;
    std::vector<float> minimum, maximum;

    LeafTable(const BoxTreeVolume& volume, int32_t depthX, int32_t depthY, int32_t depthZ, float x0, float x1, float y0,
              float y1, float z0, float z1, int32_t levelX, int32_t levelY, int32_t levelZ)
        : depthX(depthX), depthY(depthY), depthZ(depthZ) {
        std::vector<Span> spansX, spansY, spansZ;
        LeafSpans(volume.width, x0, x1, levelX, depthX, spansX);
        LeafSpans(volume.height, y0, y1, levelY, depthY, spansY);
        LeafSpans(volume.depth, z0, z1, levelZ, depthZ, spansZ);
        countX = spansX.size();
        countY = spansY.size();
        const size_t leaves = countX * countY * spansZ.size();
        // Inverted extremes mean "no values seen". They remain when there are no voxels, and since
        // the two differ such a leaf is not mistaken for a uniform one.
        minimum.assign(leaves, FLT_MAX);
        maximum.assign(leaves, -FLT_MAX);
        if (!volume.voxels || volume.width <= 0 || volume.height <= 0 || volume.depth <= 0)
            return;
        const auto width = static_cast<size_t>(volume.width);
        const auto height = static_cast<size_t>(volume.height);
        const auto planes = static_cast<size_t>(volume.depth);
        const size_t perPlane = countX * countY;
        // Per plane z and leaf column (j, i): the extremes of the plane's voxels under that column.
        std::vector<float> planeMinimum(planes * perPlane, FLT_MAX), planeMaximum(planes * perPlane, -FLT_MAX);
        const size_t parts = ParallelPartCount(width * height * planes, size_t{1} << 20);
        // Each part handles its own range of z and writes only those planes' entries, so the
        // threads need no lock. The row buffers are local to a part for the same reason.
        RunParallelParts(planes, parts, 1, [&](size_t, size_t first, size_t last) {
            std::vector<float> row(volume.components == 1 ? 0 : width);
            std::vector<float> rowMinimum(height * countX), rowMaximum(height * countX);
            for (size_t z = first; z < last; ++z) {
                for (size_t y = 0; y < height; ++y) {
                    const size_t rowStart = (y + z * height) * width;
                    const float* values = volume.voxels + rowStart;
                    // With one component the row is read in place; otherwise it is reduced once
                    // here, so overlapping spans do not repeat the work.
                    if (volume.components != 1) {
                        for (size_t x = 0; x < width; ++x)
                            row[x] = volume.Value(rowStart + x);
                        values = row.data();
                    }
                    for (size_t i = 0; i < countX; ++i) {
                        float low = FLT_MAX, high = -FLT_MAX;
                        for (int32_t x = spansX[i].first; x < spansX[i].second; ++x)
                            Fold(values[x], low, high);
                        rowMinimum[y * countX + i] = low;
                        rowMaximum[y * countX + i] = high;
                    }
                }
                // Combines finished row results over each leaf's y span, so a row shared by two
                // leaves is not scanned again.
                for (size_t j = 0; j < countY; ++j)
                    for (size_t i = 0; i < countX; ++i) {
                        float low = FLT_MAX, high = -FLT_MAX;
                        for (int32_t y = spansY[j].first; y < spansY[j].second; ++y) {
                            const size_t at = static_cast<size_t>(y) * countX + i;
                            low = std::min(low, rowMinimum[at]);
                            high = std::max(high, rowMaximum[at]);
                        }
                        planeMinimum[z * perPlane + j * countX + i] = low;
                        planeMaximum[z * perPlane + j * countX + i] = high;
                    }
            }
        });
        // A leaf's z span can cross planes handled by different parts, so this pass runs after the
        // parallel work.
        for (size_t k = 0; k < spansZ.size(); ++k)
            for (size_t column = 0; column < perPlane; ++column) {
                float low = FLT_MAX, high = -FLT_MAX;
                for (int32_t z = spansZ[k].first; z < spansZ[k].second; ++z) {
                    low = std::min(low, planeMinimum[static_cast<size_t>(z) * perPlane + column]);
                    high = std::max(high, planeMaximum[static_cast<size_t>(z) * perPlane + column]);
                }
                minimum[k * perPlane + column] = low;
                maximum[k * perPlane + column] = high;
            }
    }

    // x varies fastest, then y, then z, matching how the last pass stores its columns. With 4
    // leaves along x and 2 along y, leaf (3, 1, 0) is at (0 * 2 + 1) * 4 + 3 = 7.
    size_t Index(size_t i, size_t j, size_t k) const { return (k * countY + j) * countX + i; }
};

// Depths are raised to at least 1, so a build starting at level 0 splits every axis at least once.
// Only when all start levels have reached their depths is the box scanned directly as a single
// leaf; both ways use the same spans and Fold.
void BoxTreeNode::Build(const BoxTreeVolume& volume, int32_t depthX, int32_t depthY, int32_t depthZ, float x0, float x1,
                        float y0, float y1, float z0, float z1, int32_t levelX, int32_t levelY, int32_t levelZ) {
    depthX = std::max(depthX, 1);
    depthY = std::max(depthY, 1);
    depthZ = std::max(depthZ, 1);
    if (levelX < depthX || levelY < depthY || levelZ < depthZ) {
        const LeafTable table(volume, depthX, depthY, depthZ, x0, x1, y0, y1, z0, z1, levelX, levelY, levelZ);
        BuildFromLeaves(table, x0, x1, y0, y1, z0, z1, levelX, levelY, levelZ, 0, 0, 0);
        return;
    }
    Clear();
    SetBox(x0, x1, y0, y1, z0, z1);
    valueMinimum = FLT_MAX;
    valueMaximum = -FLT_MAX;
    // Without voxels the node keeps inverted extremes, as an empty leaf in the table does.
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
            for (int32_t x = sx; x < ex; ++x)
                Fold(volume.Value(static_cast<size_t>(x) + (static_cast<size_t>(y) + static_cast<size_t>(z) * h) * w),
                     valueMinimum, valueMaximum);
}

// Bit 1 of the corner number picks high x, bit 2 high y and bit 4 high z, so corner 5 is (x1, y0,
// z1). CollectValuedBoxes and DrawBox rely on this numbering.
void BoxTreeNode::SetBox(float x0, float x1, float y0, float y1, float z0, float z1) {
    for (int k = 0; k < 8; ++k)
        corners[static_cast<size_t>(k)] = {(k & 1) ? x1 : x0, (k & 2) ? y1 : y0, (k & 4) ? z1 : z0};
}

// Fills this node from the table without touching a voxel. The leaf arguments are the index of the
// first table leaf under the node, and the levels say how many halvings each axis has had.
void BoxTreeNode::BuildFromLeaves(const LeafTable& table, float x0, float x1, float y0, float y1, float z0, float z1,
                                  int32_t levelX, int32_t levelY, int32_t levelZ, size_t leafX, size_t leafY,
                                  size_t leafZ) {
    Clear();
    SetBox(x0, x1, y0, y1, z0, z1);
    valueMinimum = FLT_MAX;
    valueMaximum = -FLT_MAX;
    const bool splitX = levelX < table.depthX;
    const bool splitY = levelY < table.depthY;
    const bool splitZ = levelZ < table.depthZ;
    // Leaves under the upper half along an axis start this many leaves further on.
    const auto half = [](bool split, int32_t level, int32_t depth) {
        // At level 0 of depth 3 there are 8 leaves along the axis and the upper half starts at 4;
        // at level 2 it starts 1 further on.
        return split ? size_t{1} << (depth - level - 1) : 0;
    };
    const size_t halfX = half(splitX, levelX, table.depthX);
    const size_t halfY = half(splitY, levelY, table.depthY);
    const size_t halfZ = half(splitZ, levelZ, table.depthZ);
    const float midX = (x0 + x1) / 2, midY = (y0 + y1) / 2, midZ = (z0 + z1) / 2;
    // An unsplit axis runs once with index 0 and passes its whole interval on, so a node has 2, 4
    // or 8 parts depending on how many axes still split.
    for (int z = 0; z < (splitZ ? 2 : 1); ++z)
        for (int y = 0; y < (splitY ? 2 : 1); ++y)
            for (int x = 0; x < (splitX ? 2 : 1); ++x) {
                const float cx0 = splitX ? (x ? midX : x0) : x0, cx1 = splitX ? (x ? x1 : midX) : x1;
                const float cy0 = splitY ? (y ? midY : y0) : y0, cy1 = splitY ? (y ? y1 : midY) : y1;
                const float cz0 = splitZ ? (z ? midZ : z0) : z0, cz1 = splitZ ? (z ? z1 : midZ) : z1;
                const int32_t childX = levelX + (splitX ? 1 : 0);
                const int32_t childY = levelY + (splitY ? 1 : 0);
                const int32_t childZ = levelZ + (splitZ ? 1 : 0);
                const size_t childLeafX = leafX + (x ? halfX : 0);
                const size_t childLeafY = leafY + (y ? halfY : 0);
                const size_t childLeafZ = leafZ + (z ? halfZ : 0);
                std::unique_ptr<BoxTreeNode> child;
                float low = FLT_MAX, high = -FLT_MAX;
                // One unfinished axis is enough to need another node; the finished ones just carry
                // their level along.
                if (childX < table.depthX || childY < table.depthY || childZ < table.depthZ) {
                    child = std::make_unique<BoxTreeNode>();
                    child->BuildFromLeaves(table, cx0, cx1, cy0, cy1, cz0, cz1, childX, childY, childZ, childLeafX,
                                           childLeafY, childLeafZ);
                    low = child->valueMinimum;
                    high = child->valueMaximum;
                } else {
                    // A leaf is made only when it is kept.
                    const size_t at = table.Index(childLeafX, childLeafY, childLeafZ);
                    low = table.minimum[at];
                    high = table.maximum[at];
                    if (low != high) {
                        child = std::make_unique<BoxTreeNode>();
                        child->SetBox(cx0, cx1, cy0, cy1, cz0, cz1);
                        child->valueMinimum = low;
                        child->valueMaximum = high;
                    }
                }
                // The extremes are taken in before the child may be dropped, so a uniform region
                // still counts in this node's range.
                valueMinimum = std::min(valueMinimum, low);
                valueMaximum = std::max(valueMaximum, high);
                // A region of one value needs no box of its own.
                if (low == high) {
                    // Merging works upwards: if every part of a child is 7, the child's own range
                    // is 7..7 and it becomes one larger region here, its subtree freed. The root
                    // has no parent to do this and always stays.
                    child.reset();
                    uniformRegions.push_back({{cx0, cx1, cy0, cy1, cz0, cz1}, low});
                }
                if (child) {
                    // Only a kept child clears the flag. A node made of uniform parts with
                    // different values, say 0 and 5, stays a leaf with range 0..5 and is drawn
                    // whole.
                    leaf = false;
                    // The slot uses the same bits as the corners; slots for the upper half of an
                    // unsplit axis stay null.
                    children[static_cast<size_t>(4 * z + 2 * y + x)] = std::move(child);
                }
            }
}

// A node is culled when its range lies wholly outside lower..upper: 10..20 is culled for lower 25,
// but kept for upper 10 because touching counts as inside. Nodes below the given depth or under a
// culled one are not visited and keep their earlier marks.
void BoxTreeNode::Cull(int32_t depth, float lower, float upper) {
    culled = lower > valueMaximum || valueMinimum > upper;
    if (leaf || culled || depth <= 0)
        return;
    for (auto& child : children)
        if (child)
            child->Cull(depth - 1, lower, upper);
    // This reads the children's marks, so it has to follow the loop that culls them.
    allVisible = true;
    for (auto& child : children) {
        if (!child)
            continue;
        allVisible = (!child->culled && child->leaf) || child->allVisible;
        if (!allVisible)
            break;
    }
}

// Goes down only while a finer answer exists; a leaf, a node marked allVisible or one at the depth
// limit draws its own box for everything below. A depth greater than the last Cull's would read
// marks that Cull did not renew.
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
    // Corners run counter-clockwise seen from outside the box on every face, which face culling
    // depends on; keep that order when editing.
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {2, 6, 7, 3}, {0, 1, 5, 4}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    glBegin(GL_QUADS);
    for (const auto& face : faces)
        for (int corner : face) {
            const float* point = corners[static_cast<size_t>(corner)].data();
            // The position doubles as the colour, so a pixel's interpolated colour is its texture
            // coordinate on the box's surface.
            glColor3fv(point);
            glVertex3fv(point);
        }
    glEnd();
}

// Resets structure only: corners and extremes keep their old values, so both builders set them
// right afterwards. The node counts as a leaf until a child is stored.
void BoxTreeNode::Clear() {
    for (auto& child : children)
        child.reset();
    uniformRegions.clear();
    leaf = true;
}
