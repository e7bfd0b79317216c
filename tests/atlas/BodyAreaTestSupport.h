// A test's own atlas view: AtlasView is set while the test runs, and every program-wide record
// of the body area is forgotten afterwards. Fixture packages are made with the sample-atlas
// writers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AtlasTestSupport.h"
#include "atlas/AtlasViewState.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "foundation/ProgramSwitches.h"
#include "tools/atlasgen/PackageWriters.h"
#include "tools/atlasgen/SampleAtlasFixture.h"
#include "tools/atlasgen/SettingsWriters.h"

class AtlasViewTest : public AtlasTablesTest {
  protected:
    void SetUp() override {
        AtlasTablesTest::SetUp();
#ifdef OCULENT_ATLAS_TESTS_WITHOUT_MODELS
        IgnoreModels = true;
#endif
        view_ = new DataSynk;
        AtlasView = view_;
    }
    void TearDown() override {
        AtlasView = nullptr;
        delete view_;
        DeleteAllBezierObjects();
        SharedDrawSettings.reset();
        SharedCamera.reset();
        AtlasVolumeSet.reset();
        NoBodyArea = false;
        IgnoreModels = false;
        AtlasTablesTest::TearDown();
    }

    // The sample atlas as the program folder, with its structure colour table.
    void UseSampleAtlas() {
        UseProgramFolder(sample_atlas::SampleAtlasFixture::Get().ProgramFolder());
        ResetBezierObjectColorsForTesting();
        LoadBezierObjectColors();
    }

    BodyArea& Area() const { return *view_->GetBodyArea(); }

    // Every structure shown or hidden on both sides, whether or not it has outlines on a slice.
    static void ShowEveryStructure(bool shown) {
        for (Element* element : AllElements())
            element->shownLeft = element->shownRight = shown;
        ++VisibilityCounter;
    }

    void WriteProgramFile(const std::string& relative, const std::string& bytes) const {
        testing_support::WriteFileBytes(WorkingDirectory + "/" + relative, bytes);
    }
    void WriteRows(const std::vector<sample_atlas::SliceThicknessRow>& rows) const {
        WriteProgramFile("Oculent/Scans/SliceThicknesses.xml", sample_atlas::WriteSliceThicknesses(rows));
    }
    void WritePackage(int32_t area, const sample_atlas::Bytes& modelData, bool tiny) const {
        const auto package = sample_atlas::WriteBodyAreaPackage(modelData, tiny);
        WriteProgramFile("Oculent/Tess/B" + std::to_string(area) + (package.tiny ? ".zip.tiny" : ".zip"),
                         AsString(package.bytes));
    }

    DataSynk* view_ = nullptr;
};

// A closed square outline of a structure on a slice, in grid units.
inline sample_atlas::OutlineRecord SquareRecord(int32_t slice, int32_t layer, int32_t id, int32_t drawOrder = 0,
                                                float left = 100, float size = 50) {
    sample_atlas::OutlineRecord record;
    record.area = 9;
    record.slice = slice;
    record.layer = layer;
    record.structureId = id;
    record.name = "S" + std::to_string(id);
    record.kind = 1;
    record.drawOrder = drawOrder;
    record.points = {{left, left}, {left + size, left}, {left + size, left + size}, {left, left + size}};
    record.triangles = {{{{left, left}, {left + size, left}, {left + size, left + size}}}};
    return record;
}
