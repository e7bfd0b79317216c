// The key tests' atlas: the sample atlas's area 1 loaded by the test's own atlas view (models
// ignored), the root document's hooks filled, the fixed-advance GUI font, and events built
// at control positions.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "atlas/AtlasSwitches.h"
#include "atlas/Element.h"
#include "atlas/ElementContextMenu.h"
#include "atlas/Selection.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "platform/KeyState.h"
#include "render/DrawSettings.h"
#include "render/VolumeTexture.h"
#include "tests/atlas/BodyAreaTestSupport.h"
#include "tests/gui/TestRoot.h"
#include "tests/render/VolumeSetTesting.h"

class KeyTest : public AtlasViewTest {
  protected:
    void SetUp() override {
        AtlasViewTest::SetUp();
        ResetGuiState();
        TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
        IgnoreModels = true;
        // The sample scan's loading runs the image library's threads; tests add their own sets.
        NoBodyAreaTexture = true;
        GetAtlasHooks().hoverText = [](const std::string&) {};
        KeyState[16] = 0;
    }
    void TearDown() override {
        KeyState[16] = 0;
        NoBodyAreaTexture = false;
        ResetSelection();
        Control::SetHoverControl(nullptr);
        Control::SetFocus(nullptr);
        SetModalCaptureControl(nullptr);
        // Loading a scene builds the element menu.
        SetElementContextMenu(nullptr);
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
    DrawSettings& Settings() const { return *view_->GetDrawSettings(); }
    // A volume set shown with the atlas holding one scan (no voxels, no GL).
    std::shared_ptr<VolumeTexture> AddVolumeSet() {
        auto set = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
        set->AddVolume(volume_set_testing::MakeHeadlessVolume({4, 3, 2}, {2, 1.5, 1}));
        view_->SetVolume(set);
        view_->AdoptPendingVolume();
        return set;
    }

    static MouseEventArgs EventAt(double x, double y) {
        MouseEventArgs event;
        event.x = x;
        event.y = y;
        return event;
    }
    static MouseEventArgs Drag(double dx, double dy) {
        MouseEventArgs event;
        event.x = 100;
        event.y = 100;
        event.dx = dx;
        event.dy = dy;
        event.left = true;
        event.kind = MouseLeftDrag;
        return event;
    }
};
