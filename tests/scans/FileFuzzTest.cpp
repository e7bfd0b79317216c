// The DICOM file reader on every fixture file and on seeded mutations of them: bit flips, cuts
// and length or size fields set to edge values. The sanitizers (with a 64 MiB allocation cap)
// report what goes wrong; every input must come back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ScansFileFuzz.h"
#include "ScansTestSupport.h"
#include "tools/dicom_fixtures/FixtureSets.h"

using namespace scans_test;

namespace {

constexpr int mutationCount = 2000;

std::vector<std::string> SeedCorpus() {
    std::vector<std::string> seeds;
    for (const auto& set : dicom_fixtures::FixtureSets()) {
        if (set.name.rfind("bench-", 0) == 0)
            continue;
        for (const std::string& file : FilesBelow(FixtureSet(set.name)))
            seeds.push_back(testing_support::ReadFileBytes(file));
    }
    return seeds;
}

// Offsets of explicit-VR element headers with a 16-bit length, and of the 32-bit lengths of
// OB/OW/UN/SQ elements and items: the fields a hostile file lies in.
std::vector<std::pair<size_t, int>> LengthFields(const std::string& bytes) {
    std::vector<std::pair<size_t, int>> fields;
    for (size_t i = 132; i + 12 <= bytes.size(); i += 2) {
        const std::string vr = bytes.substr(i + 4, 2);
        if (vr == "OB" || vr == "OW" || vr == "UN" || vr == "SQ")
            fields.push_back({i + 8, 4});
        else if (vr == "US" || vr == "IS" || vr == "DS" || vr == "UI" || vr == "CS")
            fields.push_back({i + 6, 2});
    }
    return fields;
}

std::string Mutate(const std::string& seed, std::mt19937& random) {
    static const uint32_t edges[] = {0, 1, 2, 0x7F, 0xFF, 0x7FFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
    std::string input = seed;
    const std::vector<std::pair<size_t, int>> fields = LengthFields(seed);
    const int steps = 1 + static_cast<int>(random() % 3);
    for (int step = 0; step < steps && !input.empty(); ++step) {
        switch (random() % 4) {
        case 0: { // bit flip
            const size_t position = random() % input.size();
            input[position] = static_cast<char>(input[position] ^ (1 << (random() % 8)));
            break;
        }
        case 1: // cut
            input.resize(random() % input.size());
            break;
        case 2: { // a byte of the header set to any value
            const size_t position = random() % std::min<size_t>(input.size(), 1024);
            input[position] = static_cast<char>(random());
            break;
        }
        default: { // a length or size field set to an edge value
            if (fields.empty())
                break;
            const auto [offset, width] = fields[random() % fields.size()];
            if (offset + static_cast<size_t>(width) > input.size())
                break;
            const uint32_t value = edges[random() % (sizeof edges / sizeof edges[0])];
            std::memcpy(input.data() + offset, &value, static_cast<size_t>(width));
            break;
        }
        }
    }
    return input;
}

void RunInput(const std::string& input) {
    FuzzScansFile(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

} // namespace

// Found by the fuzzer: pixel data stored as another VR is not DCMTK's pixel data object.
TEST(FileFuzz, ReadsPixelDataStoredWithAnotherVr) {
    for (const char* vr : {"OL", "OB", "UN", "OF"}) {
        std::string bytes = testing_support::ReadFileBytes(FilesBelow(FixtureSet("ct") + "/single").at(0));
        const size_t at = bytes.rfind(std::string("\xE0\x7F\x10\x00OW", 6));
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at + 4, 2, vr);
        RunInput(bytes);
    }
}

TEST(FileFuzz, ReadsEveryFixtureAndSeededMutations) {
    const std::vector<std::string> seeds = SeedCorpus();
    ASSERT_GT(seeds.size(), 200u);
    for (const std::string& seed : seeds)
        RunInput(seed);
    std::mt19937 random(20251214);
    for (int i = 0; i < mutationCount; ++i) {
        SCOPED_TRACE("mutation " + std::to_string(i));
        RunInput(Mutate(seeds[random() % seeds.size()], random));
    }
}
