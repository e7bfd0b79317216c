/*
 * Serialises the atlas tables field by field into a ScrambledTableWriter and returns its bytes.
 * The fields carry no names or tags, so the order of the calls is the file format, and moving one
 * shifts what follows. Variable parts are preceded by their length, except in the avoidance list,
 * which relies on an end mark. A Count argument replaces just the leading number of a table or
 * section, while the records are still written in full.
 */
#include "tools/atlasgen/TableWriters.h"

namespace sample_atlas {

namespace {

// Tests whether a count is present, not its value, so an explicit 0 is honoured. Three entries
// with a count of 5 write 5 and then three records.
int32_t CountOf(size_t size, Count count) {
    return count ? *count : static_cast<int32_t>(size);
}

// The 8 bytes after the header of L.tss, snames2.tss and bocolors1.tss are read and ignored.
void PutUnusedField(ScrambledTableWriter& writer) {
    writer.Int32(0);
    writer.Int32(0);
}

// Shared by the last two sections of WriteDiagnosticInfo, which have the same layout. The override
// applies to the number of lists; the length before the ids is the true one.
void PutStructureLists(ScrambledTableWriter& writer, const std::vector<StructureListEntry>& lists, Count count) {
    writer.Int32(CountOf(lists.size(), count));
    for (const StructureListEntry& list : lists) {
        writer.Int32(list.key);
        writer.Int32(static_cast<int32_t>(list.ids.size()));
        for (int32_t id : list.ids)
            writer.Int32(id);
    }
}

} // namespace

Bytes WriteLayerTable(const std::vector<LayerEntry>& entries, Count count) {
    ScrambledTableWriter writer;
    PutUnusedField(writer);
    writer.Int32(CountOf(entries.size(), count));
    for (const LayerEntry& entry : entries) {
        // The pairs bypass the scrambling applied to the count above, so the two kinds of call
        // must not be mixed up.
        writer.PlainInt32(entry.structureId);
        writer.PlainInt32(entry.layer);
    }
    return writer.Data();
}

Bytes WriteStructureNames(const std::vector<StructureNameEntry>& entries, Count count) {
    ScrambledTableWriter writer;
    PutUnusedField(writer);
    writer.Int32(CountOf(entries.size(), count));
    for (const StructureNameEntry& entry : entries) {
        writer.Int32(entry.id);
        writer.Byte(entry.searchable);
        writer.String(entry.name);
        writer.String(entry.searchName);
        // Written even when it is 0, since the next record starts right after the alternatives.
        writer.Int32(static_cast<int32_t>(entry.alternativeNames.size()));
        for (const std::string& alternative : entry.alternativeNames)
            writer.String(alternative);
    }
    return writer.Data();
}

Bytes WriteStructureColors(const std::vector<StructureColorEntry>& entries, Count count) {
    ScrambledTableWriter writer;
    PutUnusedField(writer);
    writer.Int32(CountOf(entries.size(), count));
    for (const StructureColorEntry& entry : entries) {
        writer.Int32(entry.structureId);
        for (uint8_t channel : entry.rgba)
            writer.Byte(channel);
    }
    return writer.Data();
}

// There is no count here, so an id of 0 inside the list would look like the end mark and hide the
// ids after it.
Bytes WriteAvoidanceStructures(const std::vector<int32_t>& ids, bool terminate) {
    ScrambledTableWriter writer;
    for (int32_t id : ids)
        writer.Int32(id);
    if (terminate)
        writer.Int32(0);
    return writer.Data();
}

Bytes WriteDiagnosticInfo(const DiagnosticInfoTables& tables, const std::array<Count, 4>& counts) {
    ScrambledTableWriter writer;
    // The sections follow one another without markers, so the start of one is known just from the
    // counts and lengths before it.
    writer.Int32(CountOf(tables.groups.size(), counts[0]));
    for (const DiagnosticGroupEntry& group : tables.groups) {
        writer.Int32(group.id);
        writer.String(group.title);
    }
    writer.Int32(CountOf(tables.records.size(), counts[1]));
    for (const DiagnosticRecordEntry& record : tables.records) {
        writer.Int32(record.structureId);
        writer.Byte(record.flag);
        writer.Int32(record.groupId);
        writer.String(record.text);
    }
    PutStructureLists(writer, tables.relatedLists, counts[2]);
    PutStructureLists(writer, tables.secondLists, counts[3]);
    return writer.Data();
}

Bytes WriteTumors(const std::vector<TumorEntry>& entries, Count count) {
    ScrambledTableWriter writer;
    writer.Int32(CountOf(entries.size(), count));
    for (const TumorEntry& entry : entries) {
        writer.Byte(entry.forMale);
        writer.Byte(entry.forFemale);
        writer.Int32(entry.bodyArea);
        for (const std::string& text : entry.texts)
            writer.String(text);
        writer.Int32(entry.riskStructureId);
        writer.Int32(entry.targetStructureId);
        writer.Byte(entry.midline);
        writer.Byte(entry.lateral);
        writer.Int32(static_cast<int32_t>(entry.structures.size()));
        // With no structures the count 0 ends the record and no block is written.
        if (entry.structures.empty())
            continue;
        // Entries are gathered unscrambled first, because the block must reach the scrambler as
        // one piece and not field by field.
        ByteWriter block;
        for (const TumorStructureEntry& structure : entry.structures) {
            block.Int32(structure.structureId);
            block.Byte(structure.firstSide);
            block.Byte(structure.secondSide);
            // Two zero bytes fill an entry up to 8 bytes (4 + 1 + 1 + 2), so three structures make
            // a block of 24 bytes.
            block.Byte(0);
            block.Byte(0);
        }
        writer.Block(block.Data());
    }
    return writer.Data();
}

} // namespace sample_atlas
