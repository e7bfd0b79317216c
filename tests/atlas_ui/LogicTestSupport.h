// The logic engine's tests' helpers: an engine emptied before and after each test, statement
// shapes written as short texts, and I.tss files written with the sample-atlas writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "atlas_ui/LogicEngine.h"
#include "tools/atlasgen/PackageWriters.h"

// "And{1,2}[Not{3}]": the type, the terms in braces, the subclauses in brackets; "null" for none.
inline std::string ClauseShape(const Clause* clause) {
    if (!clause)
        return "null";
    static const char* const Names[] = {"None", "And", "Or", "Not", "Implies", "Equals"};
    const int32_t type = clause->GetType();
    std::string shape = type >= 0 && type <= 5 ? Names[type] : "?";
    shape += "{";
    for (size_t i = 0; i < clause->GetTerms().size(); ++i)
        shape += (i ? "," : "") + std::to_string(clause->GetTerms()[i]);
    shape += "}";
    if (!clause->GetSubclauses().empty()) {
        shape += "[";
        for (size_t i = 0; i < clause->GetSubclauses().size(); ++i)
            shape += (i ? "," : "") + ClauseShape(clause->GetSubclauses()[i].get());
        shape += "]";
    }
    return shape;
}

inline std::string ClauseShape(const std::shared_ptr<Clause>& clause) {
    return ClauseShape(clause.get());
}

class LogicEngineTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetLogicEngineForTesting(); }
    void TearDown() override { ResetLogicEngineForTesting(); }

    static Intelligence& Engine() { return *Intelligence::GetInstance(); }
    // The last accepted statement.
    static const Logic& Last() { return *Engine().GetStatements().back(); }
    std::string WriteLogicTable(const std::vector<sample_atlas::LogicEntry>& rules,
                                sample_atlas::Count count = {}) const {
        const sample_atlas::Bytes bytes = sample_atlas::WriteLogicFile(rules, count);
        return WriteRaw(std::string(bytes.begin(), bytes.end()));
    }
    std::string WriteRaw(const std::string& bytes) const {
        const std::string path = folder_ / "I.tss";
        testing_support::WriteFileBytes(path, bytes);
        return path;
    }

    testing_support::TempFolder folder_;
};
