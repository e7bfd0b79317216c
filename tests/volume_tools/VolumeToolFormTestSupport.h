// The volume tool forms' tests: the sample atlas's area 1 on the test's own atlas view (models
// and the sample scan left out), and a set of frames with voxels of their own, so each frame
// has an identity and its own alignment file in the test's save folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atlas/AtlasSwitches.h"
#include "atlas/DataSynk.h"
#include "gui/ColorForm.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/Menu.h"
#include "gui/ToolWindows.h"
#include "render/DrawSettings.h"
#include "render/SaveDirectory.h"
#include "render/VolumeTexture.h"
#include "tests/atlas/BodyAreaTestSupport.h"
#include "tests/gui/TestRoot.h"
#include "tests/render/VolumeSetTesting.h"
#include "tests/support/TestSupport.h"

class VolumeToolFormTest : public AtlasViewTest {
  protected:
    void SetUp() override {
        AtlasViewTest::SetUp();
        ResetGuiState();
        TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
        IgnoreModels = true;
        NoBodyAreaTexture = true;
        SetSaveDirectory(folder_.Path());
        VolumeRenderingEnabled = true;
    }
    void TearDown() override {
        VolumeRenderingEnabled = true;
        NoBodyAreaTexture = false;
        SetSaveDirectory("");
        Control::SetHoverControl(nullptr);
        Control::SetFocus(nullptr);
        SetModalCaptureControl(nullptr);
        TextFont.reset();
        ResetGuiState();
        AtlasViewTest::TearDown();
    }

    void LoadArea() {
        UseSampleAtlas();
        view_->LoadScene(1);
        view_->OnUpdate();
        ASSERT_NE(view_->GetBodyArea(), nullptr);
    }

    // Frames of 4 x 3 x 2 voxels, each frame's values its own (so its own identity and file).
    std::shared_ptr<VolumeTexture> AddFrames(int count) {
        auto set = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
        for (int i = 0; i < count; ++i) {
            auto frame = volume_set_testing::MakeHeadlessVolume({4, 3, 2}, {2, 1.5, 1});
            frame->name = "Frame" + std::to_string(i);
            frame->voxels.assign(4 * 3 * 2, 0.0f);
            for (size_t v = 0; v < frame->voxels.size(); ++v)
                frame->voxels[v] = static_cast<float>(v) / 24.0f + static_cast<float>(i);
            frames_.push_back(frame);
            set->AddVolume(frame);
        }
        view_->SetVolume(set);
        view_->AdoptPendingVolume();
        set->SetCurrentVolumeIndex(0);
        return set;
    }

    std::string AlignmentOf(int frame) const { return frames_[static_cast<size_t>(frame)]->AlignmentPath(); }

    static Menu* Item(Menu* menu, const std::string& text) {
        for (Menu* item : menu->GetItems())
            if (item->GetText() == text)
                return item;
        ADD_FAILURE() << "no item " << text;
        return nullptr;
    }
    static void Choose(Menu* menu, const std::string& text) {
        if (Menu* item = Item(menu, text)) {
            MouseEventArgs click;
            item->OnLeftClick(click);
        }
    }

    testing_support::TempFolder folder_;
    std::vector<std::shared_ptr<volume_set_testing::HeadlessVolume>> frames_;
};
