// The logic engine "Intelligence": the rule statements read from I.tss, normalised, parsed,
// expanded over their definitions, and evaluated against the ids of the shown structures.
//
// Threads: the loader ("Logic loader", an owned worker) reads the file and copies the records
// under the record-store lock, builds the statements, the index and the clause trees without a
// lock, and as its very last step stores the loaded flag (release). The main thread reads the
// statements only after it has seen the flag (acquire); from then on nothing changes them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "atlas_ui/Logic.h"

// One statement as I.tss holds it: uint32 count, then {int64 id, stream string} records,
// little-endian.
struct LogicRecord {
    int64_t id = 0;
    std::string text;
};

// Refills the record store from the file: false when it cannot be opened or holds no count.
// Reading stops at the first record that is not whole; the complete ones before it stay.
bool ReadLogicFile(const std::string& path);
// A copy of the record store.
std::vector<LogicRecord> CopyLogicRecords();

class Intelligence {
  public:
    static std::shared_ptr<Intelligence> GetInstance();

    // Normalises the text and keeps the statement when it parses; false when dropped.
    bool AddStatement(int64_t id, const std::string& text);
    // Cuts the definition references that would loop or nest too deep, then expands every
    // statement's sides.
    void ExpandAll();
    // Every applying rule, in statement order. Main thread, after the loaded flag was seen.
    std::vector<LogicResult> Evaluate(std::vector<int64_t> facts);

    const std::vector<std::shared_ptr<Logic>>& GetStatements() const { return statements_; }
    const std::map<int64_t, std::shared_ptr<Logic>>& GetIndex() const { return index_; }
    // The normalised text AddStatement parses.
    static std::string NormaliseStatement(const std::string& text);

  private:
    friend void ResetLogicEngineForTesting();

    // Marks the references to cut as kept terms and logs them.
    void CutDefinitionReferences();

    std::vector<std::shared_ptr<Logic>> statements_;
    std::map<int64_t, std::shared_ptr<Logic>> index_;
};

// Reads the table, adds and expands every statement, then sets the loaded flag (when there
// were records). Runs on the loader.
void LoadLogicStatements(const std::string& path);
// Starts the loader for NativePath(AtlasTablePath("I.tss")) once; later calls do nothing.
void StartLogicLoader();
// Waits for the loader to end (nothing when none runs).
void StopLogicLoader();
// The loaded flag: true once the statements are complete.
bool LogicStatementsLoaded();

// Tests only: joins the loader, empties the store, the statements and the index and clears the
// flag, so the loader may start again.
void ResetLogicEngineForTesting();
