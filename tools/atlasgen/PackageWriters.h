// Writers of the atlas's packaged and enciphered files: the body-area package "B<n>.zip" /
// "B<n>.zip.tiny", the element model file "Z<n>.zip.tiny", "Hierarchy.tss" and the rule file
// "I.tss". Each writes exactly the records given, or another count, and hands back the bytes;
// the keys are the data keys in force.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/atlasgen/ByteWriter.h"
#include "tools/atlasgen/TableWriters.h"

namespace sample_atlas {

struct GridPoint {
    float x = 0;
    float y = 0;

    bool operator==(const GridPoint&) const = default;
};

// One object record of the model data, coordinates in 512-grid units.
struct OutlineRecord {
    int32_t area = 0;
    int32_t slice = 0;
    int32_t layer = 0;
    int32_t kept = 0;
    int32_t structureId = 0;
    int32_t chainKey = 0;
    int32_t linkKey = 0;
    int32_t discarded = 0;
    std::string name;
    int32_t kind = 0; // 0 filled area, 3 open line, other values closed outline
    int32_t drawOrder = 0;
    std::vector<GridPoint> points;
    std::vector<std::array<GridPoint, 3>> triangles;

    bool operator==(const OutlineRecord&) const = default;
};

// The plain model data: int32 count, then the object records.
Bytes WriteModelData(const std::vector<OutlineRecord>& records, Count count = {});

struct BodyAreaPackage {
    Bytes bytes;
    bool tiny = false; // the ".zip.tiny" form (zlib stream, scrambled)
};

// A body-area package: header, then the scrambled model data, or with tiny its zlib stream
// (level 9). The loader inflates into five times the file's length; a tiny package that would
// not fit is written in the plain form instead.
BodyAreaPackage WriteBodyAreaPackage(const Bytes& modelData, bool tiny);
// Scrambles any payload behind the header (packages with damaged streams for readers' tests).
Bytes ScramblePackagePayload(const Bytes& payload);

struct ModelEntry {
    int32_t structureId = 0;
    std::string text; // legacy VTK poly-data text

    bool operator==(const ModelEntry&) const = default;
};

// uint32 count and {id, length, text} records, as one CompressedBuffer record, enciphered with
// AesCipher mode 1: key text = the first 32 characters of the ElementModelKey data key, vector
// text = GetSha256Hex of all of it.
Bytes WriteElementModelFile(const std::vector<ModelEntry>& models, Count count = {});
// The enciphering step alone, for fixtures whose inner layers are damaged.
Bytes EncipherElementModelBytes(Bytes plain);

struct HierarchyEntry {
    int32_t id = 0;
    int32_t parentId = 0;
    int32_t structureId = 0;
    uint32_t order = 0;
    std::string name;

    bool operator==(const HierarchyEntry&) const = default;
};

// int32 count and records through Poco's little-endian binary writer, deflated (zlib) and
// enciphered with "aes-256-cbc" from the HierarchyPassPhrase and HierarchySalt data keys.
// False (bytes empty) when the cipher cannot be made.
bool WriteHierarchyFile(const std::vector<HierarchyEntry>& items, Bytes& bytes, Count count = {});
// The plain content alone (count and records), and the deflating and enciphering step alone, for
// fixtures whose inner layers are damaged.
Bytes WriteHierarchyRecords(const std::vector<HierarchyEntry>& items, Count count = {});
bool EncipherHierarchyBytes(const Bytes& plain, Bytes& bytes);

struct LogicEntry {
    int64_t id = 0;
    std::string text;

    bool operator==(const LogicEntry&) const = default;
};

// Plain: uint32 count, then {int64 id, stream string} records.
Bytes WriteLogicFile(const std::vector<LogicEntry>& rules, Count count = {});

} // namespace sample_atlas
