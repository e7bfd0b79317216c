// The search tests' world: a fixed-advance GUI font (every byte one unit wide, 16 high), a
// structure-name table written with the sample-atlas writer and loaded through the element
// table, and atlas hooks that record what the page browser would be asked to do.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gui/Font.h"
#include "tests/atlas/AtlasTestSupport.h"
#include "tests/gui/TestRoot.h"
#include "tools/atlasgen/TableWriters.h"

constexpr int32_t SearchLineHeight = 16;

// Twenty records: names that start with "lu", contain it, carry it in an alternative name, a
// hidden one, and some that never match.
inline std::vector<sample_atlas::StructureNameEntry> TwentyNames() {
    return {
        {1, 1, "Lung", "", {}},
        {2, 1, "Left lung", "", {}},
        {3, 1, "Lumbar vertebra", "", {}},
        {4, 1, "lunate bone", "", {}},
        {5, 1, "Lower lobe of left lung", "", {}},
        {6, 1, "Right lung", "", {}},
        {7, 1, "Heart", "", {"cor"}},
        {8, 1, "Pulmonary vein", "", {"lung vein", "lu second"}},
        {9, 1, "Aorta", "", {"great artery", "aortic blue"}},
        {10, 0, "Hidden lung", "", {}},
        {11, 1, "Clavicle", "", {}},
        {12, 1, "Liver", "", {}},
        {13, 1, "Spleen", "", {}},
        {14, 1, "Kidney", "", {}},
        {15, 1, "Stomach", "", {}},
        {16, 1, "Pancreas", "", {}},
        {17, 1, "Bladder", "", {}},
        {18, 1, "Trachea", "", {}},
        {19, 1, "Esophagus", "", {}},
        {20, 1, "Humerus", "", {}},
    };
}

class SearchTest : public AtlasTablesTest {
  protected:
    void SetUp() override {
        AtlasTablesTest::SetUp();
        UseGuiHeight(SearchLineHeight * 15);
        GuiTheme.guiAlpha = 255;
        GetAtlasHooks().hoverText = [this](const std::string& text) { hoverTexts.push_back(text); };
        GetAtlasHooks().navigatePage = [this](int32_t id) { navigated.push_back(id); };
        GetAtlasHooks().showPageText = [this](const std::string& title, const std::string& text) {
            shown.emplace_back(title, text);
        };
    }
    void TearDown() override {
        TextFont.reset();
        ResetGuiState();
        AtlasTablesTest::TearDown();
    }

    // GUI height in units; the search limit is height / 16 - 5.
    static void UseGuiHeight(int32_t height) {
        ResetGuiState(1280, height);
        TextFont = Font::FromMetrics(1, SearchLineHeight, 10, 8, 2);
    }
    void LoadNames(const std::vector<sample_atlas::StructureNameEntry>& entries) {
        WriteTable("snames2.tss", sample_atlas::WriteStructureNames(entries));
        Element::LoadStructureNames();
    }

    std::vector<std::string> hoverTexts;
    std::vector<int32_t> navigated;
    std::vector<std::pair<std::string, std::string>> shown;
};
