// The forms that take points picked in the axial view (drill, displacement): a 1280 x 1024 GUI,
// sample area 1 at slice 11 with its view matrices current, real clicks on the axial view and
// on the forms' controls, and the body area's armed pick.
#pragma once

#include <optional>

#include "VolumeToolFormTestSupport.h"

#include "gui/DisplayState.h"
#include "tests/atlas/AtlasMouseTestSupport.h"

class PickingFormTest : public VolumeToolFormTest {
  protected:
    void SetUp() override {
        VolumeToolFormTest::SetUp();
        guiSize_.emplace();
    }
    void TearDown() override {
        guiSize_.reset();
        VolumeToolFormTest::TearDown();
    }

    void LoadSlice11() {
        LoadArea();
        Area().ResetView();
        Area().GoToSlice(11);
        view_->OnUpdate();
        view_->OnUpdate();
    }
    // A click in the axial view on the body point of the cursor's slice.
    void ClickAxial(double x, double y) {
        const glm::dvec2 at = atlas_mouse::ScreenPoint(*view_, x, y);
        MouseEventArgs event;
        event.x = at.x;
        event.y = at.y;
        view_->OnLeftClick(event);
        EXPECT_TRUE(event.handled);
    }
    static void Click(Control* control) { ClickInside(control); }
    PointClickCallback Armed() const { return Area().GetPointClickCallback(); }

  private:
    std::optional<atlas_mouse::GuiSizeScope> guiSize_;
};
