#include "atlas/StructureNames.h"

#include <algorithm>

#include "atlas/Element.h"
#include "atlas/ScrambledTable.h"

namespace {

// The least a record takes in the file: id, searchable, two empty strings (size, length and
// the terminating zero each) and the count of alternative names.
constexpr int64_t SmallestNameRecord = 4 + 1 + 9 + 9 + 4;

void ReadStructureNames(ScrambledTableReader& reader) {
    int32_t count = 0;
    reader.Skip(8);
    reader.Int32(count);
    auto& records = StructureNameRecords();
    // A damaged count must not reserve more than the file can hold.
    if (count > 0)
        records.reserve(records.size() +
                        static_cast<size_t>(std::min<int64_t>(count, reader.Remaining() / SmallestNameRecord)));
    for (int32_t i = 0; i < count && reader.Good(); ++i) {
        auto record = std::make_unique<StructureNameRecord>();
        // A count beyond the records would otherwise add an empty record of id 0.
        if (!reader.Int32(record->id))
            break;
        reader.Bool(record->searchable);
        reader.String(record->name);
        reader.String(record->searchName);
        int32_t names = 0;
        reader.Int32(names);
        for (int32_t n = 0; n < names && reader.Good(); ++n) {
            std::string alternative;
            reader.String(alternative);
            if (reader.Good())
                record->alternativeNames.push_back(std::move(alternative));
        }
        records.push_back(std::move(record));
    }
}

} // namespace

std::map<int32_t, StructureNameRecord*>& StructureNames() {
    static auto* names = new std::map<int32_t, StructureNameRecord*>;
    return *names;
}

std::vector<std::unique_ptr<StructureNameRecord>>& StructureNameRecords() {
    static auto* records = new std::vector<std::unique_ptr<StructureNameRecord>>;
    return *records;
}

std::string GetStructureName(int32_t id) {
    const auto& names = StructureNames();
    const auto found = names.find(id);
    return found != names.end() ? found->second->name : std::string();
}

std::string GetStructureSearchName(int32_t id) {
    const auto& names = StructureNames();
    const auto found = names.find(id);
    return found != names.end() ? found->second->searchName : std::string();
}

std::string Element::GetStructureName(int32_t id) {
    return ::GetStructureName(id);
}

std::string Element::GetStructureSearchName(int32_t id) {
    return ::GetStructureSearchName(id);
}

void Element::LoadStructureNames() {
    auto& names = StructureNames();
    auto& records = StructureNameRecords();
    if (names.empty()) {
        ScrambledTableReader reader("snames2.tss");
        if (reader.IsOpen() && reader.Remaining() > 0) {
            ReadStructureNames(reader);
            // The first record of an id stays in the map.
            for (const auto& record : records)
                names.emplace(record->id, record.get());
        }
    }
    // Every call relinks, so elements made since the last call get their names; the element of
    // a repeated id ends up with its last record.
    for (const auto& record : records) {
        Element* element = Element::Lookup(record->id, true);
        ScopedLock lock(ElementLock());
        element->nameRecord = record.get();
        record->element = element;
    }
}

void ResetStructureNamesForTesting() {
    StructureNames().clear();
    StructureNameRecords().clear();
}
