#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "gui/RectanglePacker.h"

namespace {

// Width and height of count rectangles, drawn in that order from the generator.
std::vector<int32_t> RandomSizes(std::mt19937& random, int count, int widest, int tallest) {
    std::vector<int32_t> sizes;
    for (int i = 0; i < count; ++i) {
        sizes.push_back(std::uniform_int_distribution<int>(1, widest)(random));
        sizes.push_back(std::uniform_int_distribution<int>(1, tallest)(random));
    }
    return sizes;
}

struct Placed {
    int32_t id, x, y, width, height;
};

std::vector<std::vector<Placed>> Unpack(const std::vector<int32_t>& sizes,
                                        const std::vector<std::vector<int32_t>>& bins) {
    std::vector<std::vector<Placed>> out;
    for (const auto& bin : bins) {
        out.emplace_back();
        for (size_t i = 0; i + 3 < bin.size(); i += 4) {
            const int32_t id = bin[i];
            out.back().push_back({id, bin[i + 1], bin[i + 2], sizes[2 * id], sizes[2 * id + 1]});
        }
    }
    return out;
}

TEST(RectanglePackerTest, EdgeCases) {
    RectanglePacker packer;
    std::vector<std::vector<int32_t>> bins = {{1}};
    packer.Pack({}, bins, 64);
    EXPECT_TRUE(bins.empty()) << "no input opens no bin";

    packer.Pack({10, 10, 64, 5}, bins, 64);
    EXPECT_TRUE(bins.empty()) << "a side plus the gap beyond the bin";

    packer.Pack({63, 63, 63, 63, 63, 63}, bins, 64);
    ASSERT_EQ(bins.size(), 3u) << "side - 1 fits one per bin";
    for (const auto& bin : bins) {
        ASSERT_EQ(bin.size(), 4u);
        EXPECT_EQ(bin[1], 0);
        EXPECT_EQ(bin[2], 0);
        EXPECT_EQ(bin[3], 0);
    }

    packer.Pack({4, 4}, bins, 8);
    ASSERT_EQ(bins.size(), 1u);
    EXPECT_EQ(bins[0], (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(RectanglePackerTest, LargestFirstAndSplitTowardsTheLargerFreeArea) {
    RectanglePacker packer;
    std::vector<std::vector<int32_t>> bins;
    // Sorted by area: id 1 (20x10) first at the origin; the split leaves the bigger area below.
    packer.Pack({5, 5, 20, 10}, bins, 32);
    ASSERT_EQ(bins.size(), 1u);
    ASSERT_EQ(bins[0].size(), 8u);
    EXPECT_EQ(bins[0][0], 1);
    EXPECT_EQ(bins[0][1], 0);
    EXPECT_EQ(bins[0][2], 0);
    EXPECT_EQ(bins[0][4], 0);
}

TEST(RectanglePackerTest, SeededPropertiesHold) {
    std::mt19937 random(20240305);
    for (int round = 0; round < 200; ++round) {
        const int count = std::uniform_int_distribution<int>(1, 500)(random);
        const int side = std::uniform_int_distribution<int>(64, 256)(random);
        const std::vector<int32_t> sizes = RandomSizes(random, count, 40, 40);
        RectanglePacker packer;
        std::vector<std::vector<int32_t>> bins;
        packer.Pack(sizes, bins, side);
        ASSERT_FALSE(bins.empty()) << "round " << round;
        std::set<int32_t> seen;
        for (const auto& bin : Unpack(sizes, bins)) {
            for (const auto& r : bin) {
                EXPECT_TRUE(seen.insert(r.id).second) << "id " << r.id << " twice";
                EXPECT_GE(r.x, 0);
                EXPECT_GE(r.y, 0);
                EXPECT_LE(r.x + r.width + 1, side);
                EXPECT_LE(r.y + r.height + 1, side);
            }
            // With the gap grown onto each rectangle, no two overlap: at least one unit lies
            // between a rectangle and its neighbours to the right and below.
            for (size_t i = 0; i < bin.size(); ++i) {
                for (size_t j = i + 1; j < bin.size(); ++j) {
                    const Placed& a = bin[i];
                    const Placed& b = bin[j];
                    const bool apart = a.x + a.width + 1 <= b.x || b.x + b.width + 1 <= a.x ||
                                       a.y + a.height + 1 <= b.y || b.y + b.height + 1 <= a.y;
                    ASSERT_TRUE(apart) << "round " << round << ": ids " << a.id << " and " << b.id;
                }
            }
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(count)) << "round " << round;
    }
}

// The placements of seeded glyph-like sets, folded into one number: the atlas layout, and so
// every drawn text, stays as it was when the search is made quicker.
TEST(RectanglePackerTest, SeededPlacementsKeepTheirDigest) {
    std::mt19937 random(20261215);
    uint64_t digest = 1469598103934665603ull;
    const auto fold = [&](int64_t value) {
        digest ^= static_cast<uint64_t>(value);
        digest *= 1099511628211ull;
    };
    for (int round = 0; round < 60; ++round) {
        const int count = std::uniform_int_distribution<int>(1, 224)(random);
        const int side = std::uniform_int_distribution<int>(48, 200)(random);
        const std::vector<int32_t> sizes = RandomSizes(random, count, 24, 30);
        RectanglePacker packer;
        std::vector<std::vector<int32_t>> bins;
        packer.Pack(sizes, bins, side);
        fold(static_cast<int64_t>(bins.size()));
        for (const auto& bin : bins)
            for (int32_t value : bin)
                fold(value);
    }
    EXPECT_EQ(digest, 4507064139928127845ull);
}

// The atlas search steps over sides below LeastSide without packing: none of them may take
// every rectangle in one bin, and the least side itself is a real bound (area or extent).
TEST(RectanglePackerTest, NoBinBelowTheLeastSideTakesEveryRectangle) {
    EXPECT_EQ(RectanglePacker::LeastSide({}), 0);
    EXPECT_EQ(RectanglePacker::LeastSide({3, 3}), 4) << "its own side plus the gap";
    EXPECT_EQ(RectanglePacker::LeastSide({3, 3, 3, 3, 3, 3, 3, 3}), 8) << "four 4 x 4 areas";
    EXPECT_EQ(RectanglePacker::LeastSide({3, 3, 3, 3, 3, 3, 3, 3, 1, 1}), 9) << "one unit more than 8 x 8";
    EXPECT_EQ(RectanglePacker::LeastSide({40, 1, 1, 1}), 41) << "the widest rectangle";
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const int count = std::uniform_int_distribution<int>(1, 120)(random);
        const std::vector<int32_t> sizes = RandomSizes(random, count, 20, 20);
        const int32_t least = RectanglePacker::LeastSide(sizes);
        RectanglePacker packer;
        std::vector<std::vector<int32_t>> bins;
        for (int32_t side = 1; side < least; ++side) {
            packer.Pack(sizes, bins, side);
            ASSERT_NE(bins.size(), 1u) << "round " << round << ", side " << side;
        }
    }
}

// A bin limit stops the packing early; the bins it keeps are those of the whole packing, and it
// reports whether every rectangle found a place in them (the atlas asks for one bin).
TEST(RectanglePackerTest, ALimitKeepsTheFirstBinsOfTheWholePacking) {
    RectanglePacker packer;
    std::vector<std::vector<int32_t>> bins;
    EXPECT_FALSE(packer.Pack({10, 10, 64, 5}, bins, 64, 1)) << "a rectangle wider than the bin";
    EXPECT_TRUE(bins.empty());
    EXPECT_TRUE(packer.Pack({}, bins, 64, 1)) << "nothing to place";
    std::mt19937 random(11);
    int split = 0, whole = 0;
    for (int round = 0; round < 60; ++round) {
        const int count = std::uniform_int_distribution<int>(1, 150)(random);
        const int side = std::uniform_int_distribution<int>(48, 160)(random);
        const std::vector<int32_t> sizes = RandomSizes(random, count, 24, 24);
        std::vector<std::vector<int32_t>> all;
        packer.Pack(sizes, all, side);
        ASSERT_FALSE(all.empty());
        for (const size_t limit : {size_t{1}, size_t{2}}) {
            const bool placed = packer.Pack(sizes, bins, side, limit);
            EXPECT_EQ(placed, all.size() <= limit) << "round " << round << ", limit " << limit;
            ASSERT_EQ(bins.size(), std::min(all.size(), limit)) << "round " << round;
            for (size_t b = 0; b < bins.size(); ++b)
                EXPECT_EQ(bins[b], all[b]) << "round " << round << ", bin " << b;
        }
        (all.size() == 1 ? whole : split) += 1;
    }
    EXPECT_GT(split, 5) << "the rounds include packings over several bins";
    EXPECT_GT(whole, 5) << "and packings into one";
}

} // namespace
