// Writers of the scrambled atlas tables (L.tss, snames2.tss, bocolors1.tss,
// avoidancestructures.tss, diaginfo2.tss, tumors.tss). Each writes exactly the records it is
// given and hands back the file's bytes; a count other than the records' (fewer, more, hostile)
// can be written instead, so readers' tests make short and damaged tables with these writers.
// The scrambler's seed and header are the data keys in force.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/atlasgen/ByteWriter.h"

namespace sample_atlas {

using Count = std::optional<int32_t>;

struct LayerEntry {
    int32_t structureId = 0;
    int32_t layer = 0;

    bool operator==(const LayerEntry&) const = default;
};

struct StructureNameEntry {
    int32_t id = 0;
    uint8_t searchable = 1;
    std::string name;
    std::string searchName;
    std::vector<std::string> alternativeNames;

    bool operator==(const StructureNameEntry&) const = default;
};

struct StructureColorEntry {
    int32_t structureId = 0;
    std::array<uint8_t, 4> rgba{}; // R, G, B, A in byte order

    bool operator==(const StructureColorEntry&) const = default;
};

struct DiagnosticGroupEntry {
    int32_t id = 0;
    std::string title;

    bool operator==(const DiagnosticGroupEntry&) const = default;
};

struct DiagnosticRecordEntry {
    int32_t structureId = 0;
    uint8_t flag = 0; // 1: left out of reports
    int32_t groupId = 0;
    std::string text;

    bool operator==(const DiagnosticRecordEntry&) const = default;
};

struct StructureListEntry {
    int32_t key = 0;
    std::vector<int32_t> ids;

    bool operator==(const StructureListEntry&) const = default;
};

struct DiagnosticInfoTables {
    std::vector<DiagnosticGroupEntry> groups;     // section 1
    std::vector<DiagnosticRecordEntry> records;   // section 2
    std::vector<StructureListEntry> relatedLists; // section 3
    std::vector<StructureListEntry> secondLists;  // section 4

    bool operator==(const DiagnosticInfoTables&) const = default;
};

struct TumorStructureEntry {
    int32_t structureId = 0;
    uint8_t firstSide = 0;
    uint8_t secondSide = 0;

    bool operator==(const TumorStructureEntry&) const = default;
};

struct TumorEntry {
    uint8_t forMale = 1;
    uint8_t forFemale = 1;
    int32_t bodyArea = 0;
    std::array<std::string, 4> texts; // text 2 is the cell type, 3 the T and 4 the N stage
    int32_t riskStructureId = 0;
    int32_t targetStructureId = 0;
    uint8_t midline = 0;
    uint8_t lateral = 0;
    std::vector<TumorStructureEntry> structures;

    bool operator==(const TumorEntry&) const = default;
};

// Header, 8 zero bytes (scrambled), count (scrambled), then id/layer pairs stored plain.
Bytes WriteLayerTable(const std::vector<LayerEntry>& entries, Count count = {});
// Header, 8 zero bytes, count, then records with every field scrambled.
Bytes WriteStructureNames(const std::vector<StructureNameEntry>& entries, Count count = {});
// Header, 8 zero bytes, count, then {id, R, G, B, A} entries.
Bytes WriteStructureColors(const std::vector<StructureColorEntry>& entries, Count count = {});
// Header, then scrambled ids; with terminate an id 0 ends the list (the file's only end mark
// besides its length).
Bytes WriteAvoidanceStructures(const std::vector<int32_t>& ids, bool terminate = true);
// Header, then the four sections, each a count and its entries; counts[i] replaces the count of
// section i + 1.
Bytes WriteDiagnosticInfo(const DiagnosticInfoTables& tables, const std::array<Count, 4>& counts = {});
// Header, count, records; each record's structure entries are scrambled as one block.
Bytes WriteTumors(const std::vector<TumorEntry>& entries, Count count = {});

} // namespace sample_atlas
