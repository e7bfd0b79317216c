/*
 * Packs rectangles into square bins, largest area first, by cutting each free space into a placed
 * rectangle and two smaller free spaces. Pack checks and sorts the input, then opens bins one at a
 * time; Fill walks a bin's tree, choosing a rectangle for each free node and letting Split cut the
 * rest. The nodes of all bins share one vector and refer to each other by index, since it grows
 * during the walk. At the end AddPackToArray flattens each tree into the output.
 */
#include "gui/RectanglePacker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Reserved to the right of and below each rectangle, so neighbours in a bin never touch.
constexpr int32_t Gap = 1;

// Widened before multiplying, so large sides do not overflow 32 bits.
int64_t Area(int32_t width, int32_t height) { return static_cast<int64_t>(width) * height; }

} // namespace

// A lower bound, which Pack may still exceed: four 9 x 9 rectangles count as 10 x 10 each, area
// 400, so the result is 20. Empty input gives 0.
int32_t RectanglePacker::LeastSide(const std::vector<int32_t>& sizes) {
    int64_t area = 0;
    int32_t side = 0;
    for (size_t k = 0; k + 1 < sizes.size(); k += 2) {
        const int64_t width = int64_t{sizes[k]} + Gap, height = int64_t{sizes[k + 1]} + Gap;
        area += width * height;
        side = static_cast<int32_t>(std::max<int64_t>({side, width, height}));
    }
    // The floating-point root is only a first guess; the loops bring it down to the floor and then
    // up to the ceiling in exact integers. Area 401 starts at 20 and ends at 21.
    auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(area)));
    while (root * root > area)
        --root;
    while (root * root < area)
        ++root;
    return static_cast<int32_t>(std::max<int64_t>(side, root));
}

void RectanglePacker::Pack(const std::vector<int32_t>& sizes, std::vector<std::vector<int32_t>>& bins,
                           int32_t binSide) {
    Pack(sizes, bins, binSide, SIZE_MAX);
}

bool RectanglePacker::Pack(const std::vector<int32_t>& sizes, std::vector<std::vector<int32_t>>& bins, int32_t binSide,
                           size_t binLimit) {
    binSide_ = binSide;
    packedCount_ = 0;
    rectangles_.clear();
    nodes_.clear();
    roots_.clear();
    bins.clear();
    const size_t count = sizes.size() / 2;
    for (size_t k = 0; k < count; ++k) {
        const int32_t width = sizes[2 * k];
        const int32_t height = sizes[2 * k + 1];
        // The gap has to fit too, so a bin of side 256 takes sides up to 255. The bins were
        // cleared above, so this return leaves them empty.
        if (width + Gap > binSide_ || height + Gap > binSide_)
            return false;
        PackRect rectangle;
        rectangle.width = width;
        rectangle.height = height;
        rectangle.id = static_cast<int32_t>(k);
        rectangles_.push_back(rectangle);
    }
    // Equal areas keep their input order, so the same input gives the same layout.
    std::stable_sort(rectangles_.begin(), rectangles_.end(), [](const PackRect& a, const PackRect& b) {
        return Area(a.width, a.height) > Area(b.width, b.height);
    });
    firstUnpacked_ = 0;
    leastWidth_ = leastHeight_ = leastShortSide_ = 0;
    // These minima cover all rectangles and are not raised as some get packed, so they remain
    // lower bounds for those left, and Fill's early return never gives up a usable space.
    for (size_t r = 0; r < rectangles_.size(); ++r) {
        const PackRect& rectangle = rectangles_[r];
        leastWidth_ = r == 0 ? rectangle.width : std::min(leastWidth_, rectangle.width);
        leastHeight_ = r == 0 ? rectangle.height : std::min(leastHeight_, rectangle.height);
        const int32_t shortSide = std::min(rectangle.width, rectangle.height);
        leastShortSide_ = r == 0 ? shortSide : std::min(leastShortSide_, shortSide);
    }
    // A bin's filling does not depend on the bins after it, so the first binLimit come out as
    // they would without the limit.
    while (packedCount_ < static_cast<int32_t>(rectangles_.size()) && roots_.size() < binLimit) {
        PackRect bin;
        bin.width = binSide_;
        bin.height = binSide_;
        nodes_.push_back(bin);
        const auto root = static_cast<int32_t>(nodes_.size() - 1);
        roots_.push_back(root);
        const int32_t before = packedCount_;
        Fill(root, false, Gap);
        // Every rectangle fits an empty bin, so a bin that takes none cannot happen; stop
        // rather than open bins for ever should it.
        if (packedCount_ == before) {
            bins.clear();
            return false;
        }
    }
    bins.resize(roots_.size());
    for (size_t b = 0; b < roots_.size(); ++b)
        AddPackToArray(roots_[b], bins[b]);
    return packedCount_ == static_cast<int32_t>(rectangles_.size());
}

// Places the first unpacked rectangle that fits, which is the largest by area, then recurses into
// the first child and loops on to the second. With rotation allowed, a rectangle that fits only
// when turned has its sides swapped.
void RectanglePacker::Fill(int32_t node, bool allowRotation, int32_t gap) {
    while (node != -1) {
        // A free space smaller than every rectangle takes none: skip the search.
        const PackRect& space = nodes_[static_cast<size_t>(node)];
        if (std::min(space.width, space.height) < leastShortSide_ + gap ||
            (!allowRotation && (space.width < leastWidth_ + gap || space.height < leastHeight_ + gap)))
            return;
        int32_t chosen = -1;
        for (size_t r = firstUnpacked_; r < rectangles_.size(); ++r) {
            PackRect& rectangle = rectangles_[r];
            if (rectangle.packed)
                continue;
            const PackRect& free = nodes_[static_cast<size_t>(node)];
            if (rectangle.width + gap <= free.width && rectangle.height + gap <= free.height) {
                chosen = static_cast<int32_t>(r);
                break;
            }
            if (allowRotation && rectangle.height + gap <= free.width && rectangle.width + gap <= free.height) {
                std::swap(rectangle.width, rectangle.height);
                rectangle.rotated = !rectangle.rotated;
                chosen = static_cast<int32_t>(r);
                break;
            }
        }
        if (chosen == -1)
            return;
        ++packedCount_;
        // Split appends to nodes_ and may move its storage, so references into it end here and the
        // node is looked up by index again below.
        Split(gap, chosen, node);
        // Rectangles can be packed out of order: with 0 and 2 packed the index stays at 1, and
        // jumps to 3 once 1 is packed.
        while (firstUnpacked_ < rectangles_.size() && rectangles_[firstUnpacked_].packed)
            ++firstUnpacked_;
        Fill(nodes_[static_cast<size_t>(node)].firstChild, allowRotation, gap);
        node = nodes_[static_cast<size_t>(node)].secondChild;
    }
}

// Cuts the space left around a placed rectangle in one of two ways. For 39 x 19 with gap 1 in a
// 100 x 100 space, a is 40 and b is 20: one cut leaves 40 x 80 and 60 x 100, the other 60 x 20 and
// 100 x 80.
void RectanglePacker::Split(int32_t gap, int32_t rectangle, int32_t node) {
    PackRect& placed = rectangles_[static_cast<size_t>(rectangle)];
    // A copy, because the push_backs below can move the node.
    const PackRect free = nodes_[static_cast<size_t>(node)];
    const int32_t a = placed.width + gap;
    const int32_t b = placed.height + gap;
    PackRect belowNarrow, rightFull, rightNarrow, belowFull;
    belowNarrow.x = free.x, belowNarrow.y = free.y + b, belowNarrow.width = a, belowNarrow.height = free.height - b;
    rightFull.x = free.x + a, rightFull.y = free.y, rightFull.width = free.width - a, rightFull.height = free.height;
    rightNarrow.x = free.x + a, rightNarrow.y = free.y, rightNarrow.width = free.width - a, rightNarrow.height = b;
    belowFull.x = free.x, belowFull.y = free.y + b, belowFull.width = free.width, belowFull.height = free.height - b;
    const int64_t areaA = Area(belowNarrow.width, belowNarrow.height);
    const int64_t areaB = Area(rightFull.width, rightFull.height);
    const int64_t areaC = Area(rightNarrow.width, rightNarrow.height);
    const int64_t areaD = Area(belowFull.width, belowFull.height);
    PackRect first, second;
    // The cut with the largest single piece wins, and that piece becomes the first child, so it is
    // filled first. In the example 8000 beats 6000, so 100 x 80 comes first and 60 x 20 second.
    if (std::max(areaC, areaD) >= std::max(areaA, areaB)) {
        first = areaC > areaD ? rightNarrow : belowFull;
        second = areaC > areaD ? belowFull : rightNarrow;
    } else {
        first = areaA > areaB ? belowNarrow : rightFull;
        second = areaA > areaB ? rightFull : belowNarrow;
    }
    nodes_.push_back(first);
    nodes_.push_back(second);
    PackRect& target = nodes_[static_cast<size_t>(node)];
    // The node stops being free space: it keeps its corner, takes the placed size without the gap,
    // and its id marks it as used.
    target.firstChild = static_cast<int32_t>(nodes_.size() - 2);
    target.secondChild = static_cast<int32_t>(nodes_.size() - 1);
    target.width = placed.width;
    target.height = placed.height;
    target.id = placed.id;
    target.rotated = placed.rotated;
    placed.packed = true;
}

// Writes a node before its children, recursing into the first and looping on the second; a node
// with id -1 is still free and ends its branch. The record 3, 40, 0, 0 puts input rectangle 3 at x
// 40, y 0, not rotated.
void RectanglePacker::AddPackToArray(int32_t node, std::vector<int32_t>& out) const {
    if (node == -1 || nodes_[static_cast<size_t>(node)].id == -1)
        return;
    while (node != -1) {
        const PackRect& current = nodes_[static_cast<size_t>(node)];
        if (current.id == -1)
            return;
        out.push_back(current.id);
        out.push_back(current.x);
        out.push_back(current.y);
        out.push_back(current.rotated ? 1 : 0);
        if (current.firstChild != -1)
            AddPackToArray(current.firstChild, out);
        node = current.secondChild;
    }
}
