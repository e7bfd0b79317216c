// Places rectangles into square bins by recursive guillotine splitting of free space; the
// font atlas uses it. Plain integer arithmetic, no GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An input rectangle, or a node of a bin's split tree.
struct PackRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Input: its index in the input; node: the placed rectangle's id, -1 while free.
    int32_t id = -1;
    int32_t firstChild = -1;
    int32_t secondChild = -1;
    bool rotated = false;
    bool packed = false;
};

class RectanglePacker {
  public:
    // sizes: width, height pairs. bins: per bin, four integers per placed rectangle (id, x, y,
    // rotated); empty when some rectangle cannot fit a bin of that side.
    void Pack(const std::vector<int32_t>& sizes, std::vector<std::vector<int32_t>>& bins, int32_t binSide);
    // The same, stopping once binLimit bins are full: bins holds at most binLimit bins, as Pack
    // would fill them. True when every rectangle was placed within them.
    bool Pack(const std::vector<int32_t>& sizes, std::vector<std::vector<int32_t>>& bins, int32_t binSide,
              size_t binLimit);

    // No square bin narrower than this takes all the rectangles of sizes: each one uses its
    // size plus the gap of the bin's area, and its own width and height plus the gap.
    static int32_t LeastSide(const std::vector<int32_t>& sizes);

    void Fill(int32_t node, bool allowRotation, int32_t gap);
    void Split(int32_t gap, int32_t rectangle, int32_t node);
    void AddPackToArray(int32_t node, std::vector<int32_t>& out) const;

  private:
    int32_t binSide_ = 0;
    int32_t packedCount_ = 0;
    std::vector<PackRect> rectangles_;
    std::vector<PackRect> nodes_;
    std::vector<int32_t> roots_;
    // Rectangles before this index are all packed; the least width, height and shorter side.
    size_t firstUnpacked_ = 0;
    int32_t leastWidth_ = 0, leastHeight_ = 0, leastShortSide_ = 0;
};
