// Damaged and hostile body-area packages: records with extreme outline and triangle counts or
// name sizes, packages cut at every length and garbled by random flips (fixed seeds). A load
// never crashes, never allocates above 64 MiB (the ASan build runs these tests with
// max_allocation_size_mb=64), and keeps every object stored before the damage.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "BodyAreaTestSupport.h"

namespace {

using namespace sample_atlas;
using HostileBodyAreaTest = AtlasViewTest;

const std::vector<OutlineRecord>& Records() {
    static const std::vector<OutlineRecord> records = {SquareRecord(1, 0, 7, 0), SquareRecord(1, 1, 8, 0),
                                                       SquareRecord(2, 0, 7, 0)};
    return records;
}

// Structure ids of the placed objects, slice by slice.
std::vector<int32_t> PlacedIds(const BodyArea& area) {
    std::vector<int32_t> ids;
    for (const BodyAreaSlice* slice : area.slices)
        for (const BezierObject* object : slice->objects)
            ids.push_back(object->structureId);
    return ids;
}

void PutInt(Bytes& bytes, size_t at, int32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

// Offset of a record's field in the model data: the count, then the records before it.
size_t RecordStart(size_t index) {
    const std::vector<OutlineRecord> before(Records().begin(), Records().begin() + long(index));
    return WriteModelData(before).size();
}

TEST_F(HostileBodyAreaTest, ExtremeSizesEndTheLoadAndKeepTheObjectsBefore) {
    WriteRows({{3, 2.0, 1, 20, 256.0, 256.0, 40.0}});
    const size_t second = RecordStart(1);
    const size_t nameSize = second + 32;
    const size_t pointCount = nameSize + 8 + Records()[1].name.size() + 1 + 8;
    struct Case {
        std::string what;
        size_t at;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"P 0x7FFFFFFF", pointCount, 0x7FFFFFFF},     {"P -1", pointCount, -1},
        {"T 0x7FFFFFFF", pointCount + 4, 0x7FFFFFFF}, {"T -1", pointCount + 4, -1},
        {"name size 1048577", nameSize, 1048577},     {"layer 0x7FFFFFFF", second + 8, 0x7FFFFFFF},
    };
    for (const Case& hostile : cases) {
        SCOPED_TRACE(hostile.what);
        Bytes data = WriteModelData(Records());
        PutInt(data, hostile.at, hostile.value);
        WritePackage(3, data, false);
        view_->LoadScene(3);
        EXPECT_EQ(PlacedIds(Area()), std::vector<int32_t>{7});
    }
}

TEST_F(HostileBodyAreaTest, CutAndFlippedPackagesKeepTheObjectsBeforeTheDamage) {
    WriteRows({{3, 2.0, 1, 20, 256.0, 256.0, 40.0}});
    const Bytes data = WriteModelData(Records());
    const std::string valid = AsString(WriteBodyAreaPackage(data, false).bytes);
    constexpr size_t Header = 10;
    WriteProgramFile("Oculent/Tess/B3.zip", valid);
    view_->LoadScene(3);
    ASSERT_EQ(PlacedIds(Area()), (std::vector<int32_t>{7, 8, 7}));

    std::vector<std::pair<std::string, std::string>> variants;
    for (size_t length = 0; length < valid.size(); ++length)
        variants.emplace_back("cut at " + std::to_string(length), valid.substr(0, length));
    std::mt19937 random(31);
    for (int i = 0; i < 300; ++i) {
        std::string bytes = valid;
        for (int f = 0, flips = 1 + int(random() % 3); f < flips; ++f) {
            const size_t at = Header + random() % (bytes.size() - Header);
            bytes[at] = char(bytes[at] ^ (1 + random() % 255));
        }
        variants.emplace_back("flips " + std::to_string(i), bytes);
    }
    for (const auto& [what, bytes] : variants) {
        SCOPED_TRACE(what);
        WriteProgramFile("Oculent/Tess/B3.zip", bytes);
        view_->LoadScene(3);
        const std::vector<int32_t> ids = PlacedIds(Area());
        EXPECT_LE(ids.size(), Records().size() + 2);
        // Model data intact up to here (the stream scrambler keeps byte positions).
        size_t intact = 0;
        while (intact < bytes.size() && intact < valid.size() && bytes[intact] == valid[intact])
            ++intact;
        if (intact < Header + 4)
            continue; // the count itself is damaged
        for (size_t k = 0; k < Records().size() && Header + RecordStart(k + 1) <= intact; ++k) {
            ASSERT_LT(k, ids.size());
            EXPECT_EQ(ids[k], Records()[k].structureId) << k;
        }
    }
}

TEST_F(HostileBodyAreaTest, FlippedTinyPackagesLoadNothingOrWholeObjects) {
    WriteRows({{3, 2.0, 1, 20, 256.0, 256.0, 40.0}});
    const std::string valid = AsString(WriteBodyAreaPackage(WriteModelData(Records()), true).bytes);
    std::mt19937 random(97);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        std::string bytes = valid;
        const size_t at = 10 + random() % (bytes.size() - 10);
        bytes[at] = char(bytes[at] ^ (1 + random() % 255));
        WriteProgramFile("Oculent/Tess/B3.zip.tiny", bytes);
        view_->LoadScene(3);
        for (const BodyAreaSlice* slice : Area().slices)
            for (const BezierObject* object : slice->objects)
                EXPECT_GE(object->outline.size(), 2u);
    }
}

} // namespace
