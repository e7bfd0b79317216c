// Shared set-up of the knowledge-page and wizard tests: the fixed-advance GUI font (an n-byte
// text is n wide, lines 16 high), empty atlas tables and hooks, no remote client, Shift up, and
// an address opener that records instead of starting a program.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atlas/AtlasHooks.h"
#include "atlas/BezierColorTable.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "atlas/TumorList.h"
#include "atlas_ui/TextControl.h"
#include "gui/AutoLayout.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "remote/ServerInterface.h"
#include "tests/gui/TestRoot.h"

inline void ForgetKnowledgeState() {
    GetAtlasHooks() = AtlasHooks{};
    ResetStructureNamesForTesting();
    ResetElementTableForTesting();
    TumorList().clear();
    SelectedTumorIndex = 0;
    ServerInterfaceInstance = nullptr;
    KeyState[VK_SHIFT] = 0;
}

class KnowledgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetGuiState();
        ForgetKnowledgeState();
        TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
        WebAddressOpener() = [this](const std::string& address) {
            opened.push_back(address);
            return 0;
        };
    }
    void TearDown() override {
        WebAddressOpener() = nullptr;
        if (view_) {
            AtlasView = nullptr;
            view_.reset();
        }
        ForgetKnowledgeState();
        ResetBezierObjectColorsForTesting();
        TextFont.reset();
        ResetGuiState();
    }

    // The atlas view exists from now on (an empty one).
    void MakeAtlasView() {
        view_ = std::make_unique<DataSynk>();
        AtlasView = view_.get();
    }
    // The root document exists as the atlas sees it: its hover text is taken, the key form's
    // text recorded.
    void FillRootHooks() {
        GetAtlasHooks().hoverText = [this](const std::string& text) { hoverText = text; };
        GetAtlasHooks().keyFormText = [this](const std::string& text) { keyFormText = text; };
    }
    static void NameStructure(int32_t id, const std::string& name) {
        auto record = std::make_unique<StructureNameRecord>();
        record->id = id;
        record->name = name;
        StructureNames()[id] = record.get();
        Element::Lookup(id, true)->nameRecord = record.get();
        StructureNameRecords().push_back(std::move(record));
    }
    // The names of the page's layout items in order ("TinySpacer" for the gaps).
    static std::vector<std::string> ItemNames(TextControl& page) {
        std::vector<std::string> names;
        for (const AutoLayout::Item& item : page.GetContentLayout()->GetItems())
            names.push_back(item.item ? item.item->GetName() : "null");
        return names;
    }
    static std::vector<std::string> ItemTexts(TextControl& page) {
        std::vector<std::string> texts;
        for (Control* child : page.GetChildren())
            texts.push_back(child->GetText());
        return texts;
    }

    std::vector<std::string> opened;
    std::string hoverText;
    std::string keyFormText;

  private:
    std::unique_ptr<DataSynk> view_;
};
