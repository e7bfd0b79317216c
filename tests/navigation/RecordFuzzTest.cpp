// Seeded mutations of every record kind and list file: bit flips, truncations and size fields set
// to edge values. Each read fails or gives a record that survives its own rewrite.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "NavigationRecordFuzz.h"

namespace {

constexpr int mutationsPerKind = 20000;

// Offsets of the int32 fields that hold sizes: string headers (stored size = length + 1 followed
// by the length) and the voxel count before the voxel bytes.
std::vector<size_t> SizeFieldOffsets(const std::string& input) {
    std::vector<size_t> offsets;
    auto int32At = [&input](size_t offset) {
        int32_t value = 0;
        std::memcpy(&value, input.data() + offset, sizeof value);
        return value;
    };
    for (size_t offset = 1; offset + 8 <= input.size(); ++offset) {
        const int32_t stored = int32At(offset);
        if (stored >= 1 && stored < 64 && int32At(offset + 4) == stored - 1) {
            offsets.push_back(offset);
            offsets.push_back(offset + 4);
        }
    }
    // The list count and the voxel counts of the seeds (12 and 9 voxel bytes).
    offsets.push_back(1);
    for (size_t offset = 1; offset + 4 <= input.size(); ++offset) {
        const int32_t value = int32At(offset);
        if ((value == 12 || value == 9) && input.size() - offset - 4 <= 13)
            offsets.push_back(offset);
    }
    return offsets;
}

std::string Mutate(const std::string& seed, const std::vector<size_t>& sizeFields, std::mt19937& random) {
    static const int32_t edges[] = {-1, 0, 1, 2, -5, 0x7FFFFFFF, INT32_MIN, 1048576, 1048577, 300, 1000000};
    std::string input = seed;
    const int steps = 1 + static_cast<int>(random() % 3);
    for (int step = 0; step < steps && input.size() > 1; ++step) {
        switch (random() % 3) {
        case 0: { // bit flip after the selector byte
            const size_t position = 1 + random() % (input.size() - 1);
            input[position] = static_cast<char>(input[position] ^ (1 << (random() % 8)));
            break;
        }
        case 1: // truncation
            input.resize(1 + random() % input.size());
            break;
        default: { // a size field set to an edge value
            const size_t offset = sizeFields[random() % sizeFields.size()];
            if (offset + 4 > input.size())
                break;
            const int32_t value = edges[random() % (sizeof edges / sizeof edges[0])];
            std::memcpy(input.data() + offset, &value, sizeof value);
            break;
        }
        }
    }
    return input;
}

TEST(RecordFuzz, SeededMutationsOfEveryKind) {
    for (int kind = 0; kind < navigation_fuzz::KindCount; ++kind) {
        const std::string seed = navigation_fuzz::SeedInput(kind);
        ASSERT_TRUE(FuzzNavigationRecords(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()));
        const std::vector<size_t> sizeFields = SizeFieldOffsets(seed);
        std::mt19937 random(static_cast<uint32_t>(1234 + kind));
        int failures = 0;
        for (int i = 0; i < mutationsPerKind && failures < 5; ++i) {
            const std::string input = Mutate(seed, sizeFields, random);
            if (!FuzzNavigationRecords(reinterpret_cast<const uint8_t*>(input.data()), input.size())) {
                ++failures;
                ADD_FAILURE() << "kind " << kind << ", mutation " << i;
            }
        }
    }
}

} // namespace
