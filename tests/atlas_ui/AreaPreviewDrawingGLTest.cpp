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
#include "tests/atlas/AtlasGLWindow.h"
#include "tests/atlas/BodyAreaTestSupport.h"
#include "tests/gui/TestRoot.h"

namespace {

constexpr int Size = 512;
constexpr int ItemTop = 100;
constexpr int ItemLeft = 150;
constexpr int ItemSide = 200;

class AreaPreviewDrawingGLTest : public AtlasViewTest {
  protected:
    static void SetUpTestSuite() {
        const atlas_gl::WindowState state = atlas_gl::OpenWindow("Preview GL Test", Size);
        windowOpen_ = state.open;
        shadersBuilt_ = state.shadersBuilt;
    }
    static void TearDownTestSuite() {
        atlas_gl::ReleaseFrameObjects();
        atlas_gl::CloseWindow();
    }
    void SetUp() override {
        AtlasViewTest::SetUp();
        ASSERT_TRUE(windowOpen_);
        ASSERT_TRUE(shadersBuilt_);
        atlas_gl::ResetFrameState(Size);
        GuiSize = PixelSize{Size, Size};
        ViewportSize = GuiSize;
        GetAtlasHooks().hoverText = [](const std::string&) {};
        TextFont = std::make_shared<Font>();
        ASSERT_TRUE(TextFont->Load(10, "Arial", 8, 2));
        UseSampleAtlas();
        view_->LoadScene(1);
        view_->OnUpdate();
        ASSERT_NE(view_->GetBodyArea(), nullptr);
        Area().ShowAllStructures(true, true);
        view_->OnUpdate();
    }
    void TearDown() override {
        TextFont.reset();
        Control::SetHoverControl(nullptr);
        AtlasViewTest::TearDown();
        RunDrawPassTasks(true);
    }

    // Lit pixels inside the rectangle (GUI units, y down) and outside it.
    static std::pair<int, int> LitInsideOutside(int left, int top, int width, int height) {
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int inside = 0, outside = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const unsigned char* p = &pixels[(size_t(Size - 1 - y) * Size + x) * 4];
                if (p[0] + p[1] + p[2] == 0)
                    continue;
                const bool in = x >= left && x < left + width && y >= top && y < top + height;
                (in ? inside : outside) += 1;
            }
        return {inside, outside};
    }
    static void StartFrame() {
        glViewport(0, 0, Size, Size);
        SetGuiOrthoProjection();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    static inline bool windowOpen_ = false;
    static inline bool shadersBuilt_ = false;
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
    const auto [inside, outside] = LitInsideOutside(ItemLeft, ItemTop, ItemSide, ItemSide);
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    // The number's pixels in the top-left corner.
    const auto [number, rest] = LitInsideOutside(ItemLeft, ItemTop, 24, TextFont->lineHeight + 2);
    EXPECT_GT(number, 5);
    EXPECT_TRUE(view_->GetDrawSettings()->DrawCrosshairs);
    EXPECT_TRUE(DrawHiddenHighlighted);
    DrawHiddenHighlighted = false;

    // Cut to its upper half, the item keeps the drawing inside what is left of it.
    item.SetHeight(ItemSide / 2);
    StartFrame();
    item.Draw();
    const auto [half, beyond] = LitInsideOutside(ItemLeft, ItemTop, ItemSide, ItemSide / 2);
    EXPECT_GT(half, 50);
    EXPECT_EQ(beyond, 0);
    item.SetHeight(ItemSide);

    // A body area without extent draws nothing.
    const double scale = Area().ScaleY;
    Area().ScaleY = 0.0;
    item.OnUpdate();
    StartFrame();
    item.Draw();
    const auto [zeroInside, zeroOutside] = LitInsideOutside(ItemLeft + 30, ItemTop + 30, ItemSide - 30, ItemSide - 30);
    Area().ScaleY = scale;
    EXPECT_EQ(zeroInside, 0);
}

} // namespace
