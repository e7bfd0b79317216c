/*
 * Fills the diagnostic tables from "diaginfo2.tss" in one forward pass: groups, then records, then
 * two runs of structure lists. Each stage looks up what the earlier ones left in the maps, so
 * records need the groups and lists need the records to be there already. The whole set is built
 * in a local object without the lock and moved into the shared one under ElementLock, so a lookup
 * finds either the old contents or the finished tables.
 */
#include "atlas/DiagnosticInfo.h"

#include "atlas/Element.h"
#include "atlas/ScrambledTable.h"
#include "foundation/Log.h"

namespace {

constexpr size_t ReservedRecords = 1024;
constexpr size_t ReservedListIds = 5;

// Allocated on first use and never freed, so lookups made while other statics are being destroyed
// at exit still find a live set.
DiagnosticTableSet& Tables() {
    static auto* tables = new DiagnosticTableSet;
    return *tables;
}

void ReadGroups(ScrambledTableReader& reader, DiagnosticTableSet& tables) {
    int32_t count = 0;
    reader.Int32(count);
    for (int32_t i = 0; i < count && reader.Good(); ++i) {
        auto group = std::make_unique<DiagnosticGroup>();
        if (!reader.Int32(group->id))
            break;
        reader.String(group->title);
        // The map takes the raw pointer before the move below; the group stays at the same heap
        // address when its ownership passes to the vector.
        tables.groupMap.emplace(group->id, group.get());
        tables.groups.push_back(std::move(group));
    }
}

void ReadRecords(ScrambledTableReader& reader, DiagnosticTableSet& tables) {
    int32_t count = 0;
    reader.Int32(count);
    for (int32_t i = 0; i < count && reader.Good(); ++i) {
        auto record = std::make_unique<DiagnosticRecord>();
        if (!reader.Int32(record->structureId))
            break;
        reader.Byte(record->flag);
        reader.Int32(record->groupId);
        reader.String(record->text);
        if (record->groupId != 0) {
            const auto group = tables.groupMap.find(record->groupId);
            if (group != tables.groupMap.end())
                record->group = group->second;
        }
        tables.recordMap.emplace(record->structureId, record.get());
        tables.records.push_back(std::move(record));
    }
}

// Sections 3 and 4; attach names the record field the lists fill. The id loop stops at the
// end of the data, whatever n says.
void ReadStructureLists(ScrambledTableReader& reader, DiagnosticTableSet& tables,
                        std::map<int32_t, StructureList*>& map, std::vector<std::unique_ptr<StructureList>>& lists,
                        StructureList* DiagnosticRecord::*attach) {
    int32_t count = 0;
    reader.Int32(count);
    for (int32_t i = 0; i < count && reader.Good(); ++i) {
        auto list = std::make_unique<StructureList>();
        list->ids.reserve(ReservedListIds);
        int32_t n = 0;
        if (!reader.Int32(list->key))
            break;
        reader.Int32(n);
        for (int32_t j = 0; j < n && reader.Good(); ++j) {
            int32_t id = 0;
            if (reader.Int32(id))
                list->ids.push_back(id);
        }
        const auto record = tables.recordMap.find(list->key);
        if (record != tables.recordMap.end())
            record->second->*attach = list.get();
        // The list is kept and entered in the map even when no record has its key.
        map.emplace(list->key, list.get());
        lists.push_back(std::move(list));
    }
}

} // namespace

const DiagnosticTableSet& DiagnosticTables() {
    return Tables();
}

void LoadDiagnosticInfo() {
    if (Tables().loaded)
        return;
    LogEnter("Diagnostic Information: Initializing");
    DiagnosticTableSet loaded;
    loaded.records.reserve(ReservedRecords);
    ScrambledTableReader reader("diaginfo2.tss");
    ReadGroups(reader, loaded);
    ReadRecords(reader, loaded);
    ReadStructureLists(reader, loaded, loaded.relatedListMap, loaded.relatedLists,
                       &DiagnosticRecord::relatedStructures);
    ReadStructureLists(reader, loaded, loaded.secondListMap, loaded.secondLists,
                       &DiagnosticRecord::secondStructureList);
    LogLeave("Diagnostic Information: Initializing");
    // Set before the move, so the flag is published together with the tables it describes.
    loaded.loaded = true;
    // Moving keeps every entry where it is, so the maps' pointers stay valid.
    ScopedLock lock(ElementLock());
    Tables() = std::move(loaded);
}

// The pointer outlives the lock because the tables own the record and keep it until the whole set
// is replaced.
DiagnosticRecord* GetDiagnosticRecord(int32_t structureId) {
    ScopedLock lock(ElementLock());
    const auto& records = Tables().recordMap;
    const auto found = records.find(structureId);
    return found != records.end() ? found->second : nullptr;
}

void ResetDiagnosticInfoForTesting() {
    ScopedLock lock(ElementLock());
    // Assigning an empty set frees the entries, so pointers from earlier lookups must not be used
    // afterwards.
    Tables() = DiagnosticTableSet{};
}
