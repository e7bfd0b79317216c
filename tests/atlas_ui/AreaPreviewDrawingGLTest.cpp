// A preview item of the areas-of-interest preview form drawn on the sample atlas and read back:
// its slice's outlines inside its square only, the slice number at its top left, and the two
// drawing switches it turns off put back afterwards.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "atlas/AtlasSwitches.h"
#include "atlas/BodyAreaSlice.h"
#include "atlas_ui/AreaOfInterestForm.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/Projection.h"
#include "render/DrawSettings.h"
#include "tests/atlas_ui/AtlasFormGLTestSupport.h"
#include "tests/gui/TestRoot.h"

namespace {

constexpr int ItemTop = 100;
constexpr int ItemLeft = 150;
constexpr int ItemSide = 200;

using atlas_form_gl::Rect;
using atlas_form_gl::Size;

class AreaPreviewDrawingGLTest : public atlas_form_gl::AtlasFormGLTest {
  protected:
    void SetUp() override {
        AtlasFormGLTest::SetUp();
        if (HasFatalFailure())
            return;
        TextFont = std::make_shared<Font>();
        ASSERT_TRUE(TextFont->Load(10, "Arial", 8, 2));
    }
    void TearDown() override {
        TextFont.reset();
        AtlasFormGLTest::TearDown();
    }
};

TEST_F(AreaPreviewDrawingGLTest, AnItemDrawsItsSliceInsideItsSquareWithItsNumber) {
    AreaOfInterestPreviewItem item(nullptr, "AreaOfInterestPreviewItem 0", ItemSide);
    item.SetTop(ItemTop);
    item.SetLeft(ItemLeft);
    // An area of interest on slice 30, a square of 60 mm around the body's centre.
    view_->GetDrawSettings()->AreaOfInterestEnabled = true;
    BodyAreaSlice& slice = *Area().slices.at(size_t(Area().GetSliceIndex(30)));
    for (const auto& [x, y] : {std::pair{60.0f, 80.0f}, {120.0f, 80.0f}, {120.0f, 140.0f}, {60.0f, 140.0f}})
        slice.areaDrawing->AddPoint(x, y);
    slice.FinalizeDrawnElement();
    ASSERT_NE(slice.areaOutline, nullptr);
    item.sliceNumber = 30;
    item.OnUpdate();
    view_->GetDrawSettings()->DrawCrosshairs = true;
    DrawHiddenHighlighted = true;

    StartFrame();
    item.Draw();
    const auto [inside, outside] = LitInsideOutside({ItemLeft, ItemTop, ItemSide, ItemSide});
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    // The number's pixels in the top-left corner.
    const auto [number, rest] = LitInsideOutside({ItemLeft, ItemTop, 24, TextFont->lineHeight + 2});
    EXPECT_GT(number, 5);
    EXPECT_TRUE(view_->GetDrawSettings()->DrawCrosshairs);
    EXPECT_TRUE(DrawHiddenHighlighted);
    DrawHiddenHighlighted = false;

    // Cut to its upper half, the item keeps the drawing inside what is left of it.
    item.SetHeight(ItemSide / 2);
    StartFrame();
    item.Draw();
    const auto [half, beyond] = LitInsideOutside({ItemLeft, ItemTop, ItemSide, ItemSide / 2});
    EXPECT_GT(half, 50);
    EXPECT_EQ(beyond, 0);
    item.SetHeight(ItemSide);

    // A body area without extent draws nothing.
    const double scale = Area().ScaleY;
    Area().ScaleY = 0.0;
    item.OnUpdate();
    StartFrame();
    item.Draw();
    const auto [zeroInside, zeroOutside] = LitInsideOutside({ItemLeft + 30, ItemTop + 30, ItemSide - 30, ItemSide - 30});
    Area().ScaleY = scale;
    EXPECT_EQ(zeroInside, 0);
}

} // namespace
