/*
 * Reads the tumour table into memory, replacing the previous one. The record count and each
 * record's structure count are capped by the bytes left, so a damaged count cannot force a huge
 * allocation. Fields are read strictly in file order, because each read moves the keystream on.
 */
#include "atlas/TumorList.h"

#include <algorithm>

#include "atlas/ScrambledTable.h"
#include "foundation/Log.h"

int32_t SelectedTumorIndex = 0;

namespace {

// The least a record takes: two flags, body area, four empty strings, two ids, two flags and n.
constexpr int64_t SmallestTumorRecord = 1 + 1 + 4 + 4 * 9 + 4 + 4 + 1 + 1 + 4;
constexpr int64_t TumorStructureSize = 8;

// A stored count or n bounded by what the rest of the file can hold.
size_t CappedCount(int32_t stored, int64_t remaining, int64_t itemSize) {
    // With 400 bytes left and 8-byte items, a stored 1000 becomes 50.
    if (stored <= 0)
        return 0;
    return static_cast<size_t>(std::min<int64_t>(stored, remaining / itemSize));
}

void ReadTumorStructures(ScrambledTableReader& reader, TumorRecord& record, int32_t n) {
    record.structures.resize(CappedCount(n, reader.Remaining(), TumorStructureSize));
    if (record.structures.empty() || !reader.Good())
        return;
    // Zero-filled, so entries that a short block does not reach come out as zeros.
    std::vector<unsigned char> block(record.structures.size() * TumorStructureSize, 0);
    reader.Block(block.data(), block.size());
    for (size_t i = 0; i < record.structures.size(); ++i) {
        const unsigned char* entry = block.data() + i * TumorStructureSize;
        // The id takes bytes 0 to 3 and the sides bytes 4 and 5; bytes 6 and 7 are not used.
        record.structures[i] = {LittleEndianInt32(entry), entry[4], entry[5]};
    }
}

} // namespace

std::vector<std::unique_ptr<TumorRecord>>& TumorList() {
    static auto* list = new std::vector<std::unique_ptr<TumorRecord>>;
    return *list;
}

void LoadTumorList() {
    LogEnter("Initializing: Basic Load");
    ScrambledTableReader reader("tumors.tss");
    int32_t count = 0;
    reader.Int32(count);
    auto& list = TumorList();
    list.clear();
    list.resize(CappedCount(count, reader.Remaining(), SmallestTumorRecord));
    for (auto& entry : list) {
        // Each slot gets a record even after the stream has failed, so the list holds no null
        // pointers.
        entry = std::make_unique<TumorRecord>();
        TumorRecord& record = *entry;
        reader.Byte(record.forMale);
        reader.Byte(record.forFemale);
        reader.Int32(record.bodyArea);
        reader.String(record.text1);
        reader.String(record.text2);
        reader.String(record.text3);
        reader.String(record.text4);
        reader.Int32(record.riskStructureId);
        reader.Int32(record.targetStructureId);
        reader.Byte(record.midline);
        reader.Byte(record.lateral);
        int32_t n = 0;
        reader.Int32(n);
        ReadTumorStructures(reader, record, n);
    }
    SelectedTumorIndex = 0;
    LogLeave("Initializing: Basic Load");
}
