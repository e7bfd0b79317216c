// The diagnostic information of "diaginfo2.tss": report groups, one text record per structure,
// and two kinds of structure lists attached to the records. Loaded once per run by the report
// form; read afterwards without change.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct DiagnosticGroup {
    int32_t id = 0;
    std::string title;
};

struct StructureList {
    int32_t key = 0;
    std::vector<int32_t> ids;
};

struct DiagnosticRecord {
    int32_t structureId = 0;
    // 1: reports leave the record out.
    uint8_t flag = 1;
    int32_t groupId = 0;
    std::string text;
    // Set when groupId is not 0 and names a loaded group.
    DiagnosticGroup* group = nullptr;
    // The section-3 list keyed by structureId: the drill report adds these structures.
    StructureList* relatedStructures = nullptr;
    // The section-4 list keyed by structureId.
    StructureList* secondStructureList = nullptr;
};

// The lists own the entries in file order; the maps point into them and keep the first entry of
// a key.
struct DiagnosticTableSet {
    std::map<int32_t, DiagnosticGroup*> groupMap;
    std::vector<std::unique_ptr<DiagnosticGroup>> groups;
    std::map<int32_t, DiagnosticRecord*> recordMap;
    std::vector<std::unique_ptr<DiagnosticRecord>> records;
    std::map<int32_t, StructureList*> relatedListMap;
    std::vector<std::unique_ptr<StructureList>> relatedLists;
    std::map<int32_t, StructureList*> secondListMap;
    std::vector<std::unique_ptr<StructureList>> secondLists;
    bool loaded = false;
};

// The program's diagnostic tables; never destroyed. Written only by LoadDiagnosticInfo, which
// publishes them under ElementLock (Element::Lookup reads them from any thread).
const DiagnosticTableSet& DiagnosticTables();

// Reads "diaginfo2.tss" once per run, also when the file is missing.
void LoadDiagnosticInfo();
// Null before the load and for ids without a record.
DiagnosticRecord* GetDiagnosticRecord(int32_t structureId);

// Tests only: forgets the tables and the loaded flag.
void ResetDiagnosticInfoForTesting();
