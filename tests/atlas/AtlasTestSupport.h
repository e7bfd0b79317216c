// A test's own program folder for the atlas tables: WorkingDirectory points at it while the test
// runs, every table loaded before is forgotten, and the atlas hooks are empty. Tables are
// written with the sample-atlas writers, so a fixture is a few records, optionally damaged.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "atlas/AtlasHooks.h"
#include "atlas/AvoidanceStructures.h"
#include "atlas/BezierColorTable.h"
#include "atlas/DiagnosticInfo.h"
#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "atlas/TumorList.h"
#include "foundation/Paths.h"
#include "tools/atlasgen/ByteWriter.h"

inline void ForgetAtlasTables() {
    GetAtlasHooks() = AtlasHooks{};
    ResetStructureNamesForTesting();
    ResetElementTableForTesting();
    ResetDiagnosticInfoForTesting();
    ResetAvoidanceStructuresForTesting();
    ResetBezierObjectColorsForTesting();
    TumorList().clear();
    SelectedTumorIndex = 0;
}

class AtlasTablesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ForgetAtlasTables();
        previousFolder_ = WorkingDirectory;
        UseProgramFolder(folder_.Path());
    }
    void TearDown() override {
        ForgetAtlasTables();
        WorkingDirectory = previousFolder_;
    }

    static void UseProgramFolder(const std::string& folder) { WorkingDirectory = folder; }
    std::string TablePath(const std::string& name) const { return folder_ / ("Oculent/Tess/" + name); }
    void WriteTable(const std::string& name, const sample_atlas::Bytes& bytes) const {
        testing_support::WriteFileBytes(TablePath(name), std::string(bytes.begin(), bytes.end()));
    }
    void WriteTable(const std::string& name, const std::string& bytes) const {
        testing_support::WriteFileBytes(TablePath(name), bytes);
    }

    testing_support::TempFolder folder_;

  private:
    std::string previousFolder_;
};

inline std::string AsString(const sample_atlas::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Replaces the scrambled int32 at offset whose plain value was before by after: the scrambler
// XORs, so the keystream byte stays where it is.
inline void ReplaceScrambledInt32(std::string& bytes, size_t offset, int32_t before, int32_t after) {
    const auto change = static_cast<uint32_t>(before) ^ static_cast<uint32_t>(after);
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(bytes[offset + i] ^ static_cast<char>(change >> (8 * i)));
}
