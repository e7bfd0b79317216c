// StructureNameRecord: the names of one structure, one per record of "snames2.tss" (or made for
// an element that has none), and the name tables filled by Element::LoadStructureNames on the
// main thread and read without a lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Element;

struct StructureNameRecord {
    int32_t id = 0;
    // False: the structure search skips the record.
    bool searchable = true;
    std::string name;
    // The text of web searches.
    std::string searchName;
    std::vector<std::string> alternativeNames;
    Element* element = nullptr;
};

// Structure id -> the first record of that id in the file. Never destroyed.
std::map<int32_t, StructureNameRecord*>& StructureNames();
// Every record in file order; owns them. Never destroyed.
std::vector<std::unique_ptr<StructureNameRecord>>& StructureNameRecords();

// The name of id's record; empty when there is none.
std::string GetStructureName(int32_t id);
// The search name of id's record; empty when there is none.
std::string GetStructureSearchName(int32_t id);

// Tests only: forgets every name record.
void ResetStructureNamesForTesting();
