// The tools in the slice passes, read back from the atlas view's GL test window: the free-hand
// stroke, the eraser preview, the area outline above or below the structures, and the drill.
#include "AtlasViewGLTestSupport.h"
#include "atlas/BezierObject.h"
#include "atlas/Drill.h"

using namespace atlas_view_gl;

namespace {

class ToolPassesGLTest : public AtlasViewGLTest {
  protected:
    // A frame cleared to the colour (0..255 grey).
    void DrawAxialFrameOn(int grey) {
        view_->OnUpdate();
        glClearColor(grey / 255.0f, grey / 255.0f, grey / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Area().Draw2D();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    BodyAreaSlice& Slice() const { return *Area().GetCurrentSlice(); }
    // The window distance of one body unit.
    double PixelsPerUnit() const { return double(WindowPoint(100.0, 0.0).x - WindowPoint(0.0, 0.0).x) / 100.0; }
};

TEST_F(ToolPassesGLTest, AFreeHandStrokeIsDrawnInItsColourAndWidth) {
    LoadArea();
    const ColorRGBA colour{250, 200, 0, 255};
    Slice().drawing.color = colour;
    Settings().DrawModeLineWidth = 3.0f;
    // A horizontal stroke outside the skin, left of the midline.
    Slice().drawing.AddPoint(4.0f, 6.0f);
    Slice().drawing.AddPoint(30.0f, 6.0f);
    DrawAxialFrame();
    const glm::ivec2 at = WindowPoint(15.0, 6.0);
    ExpectNear(Pixel(at.x, at.y), Unlighted(colour, 0.75f), "stroke centre");
    int lit = 0;
    for (int dy = -4; dy <= 4; ++dy)
        lit += Pixel(at.x, at.y + dy) != Black ? 1 : 0;
    EXPECT_EQ(lit, 3);
}

TEST_F(ToolPassesGLTest, TheEraserPreviewShowsThePointsAndItsCircle) {
    LoadArea();
    Settings().DrawModeEnabled = true;
    Settings().DrawModeErase = true;
    Settings().DrawModeLineWidth = 3.0f;
    Slice().drawing.color = ColorRGBA{255, 255, 255, 255};
    Slice().drawing.AddPoint(4.0f, 6.0f);
    Slice().drawing.AddPoint(6.0f, 6.0f);
    Area().MousePoint = glm::dvec3(40.0, 40.0, 0.0);
    const glm::ivec2 point = WindowPoint(4.0, 6.0);
    Settings().DrawModeErase = false;
    DrawAxialFrameOn(200);
    const Rgb plain = Pixel(point.x, point.y);
    Settings().DrawModeErase = true;
    DrawAxialFrameOn(200);
    // The stroke's points in black at alpha 128 over it.
    const Rgb covered = Pixel(point.x, point.y);
    EXPECT_LT(covered[0], plain[0] - 40) << plain[0];
    // The circle of 3 x 6 / zoom units, 18 pixels, around the mouse point (black at the pass's
    // opacity over the grey).
    const glm::ivec2 centre = WindowPoint(40.0, 40.0);
    int ring = -1;
    for (int dx = 0; dx < 40 && ring < 0; ++dx)
        if (Pixel(centre.x + dx, centre.y)[0] < 100)
            ring = dx;
    EXPECT_NEAR(ring, 18, 1);
    EXPECT_EQ(Pixel(centre.x, centre.y), (Rgb{200, 200, 200}));
}

TEST_F(ToolPassesGLTest, TheAreaOutlineLiesAboveTheStructuresOnlyWhenOnTop) {
    LoadArea();
    Element* larynx = Element::Lookup(LarynxId, false);
    ASSERT_NE(larynx, nullptr);
    larynx->shownLeft = larynx->shownRight = true;
    Settings().Opacity2DBezierLeft = Settings().Opacity2DBezierRight = 1.0f;
    const auto inside = OutlinesOf(LarynxId).front().inside;
    const float x = float(inside.x) - 3.0f, y = float(inside.y);
    for (const auto& [px, py] : {std::pair{x - 2, y - 2}, {x + 2, y - 2}, {x + 2, y + 2}, {x - 2, y + 2}})
        Slice().areaDrawing->AddPoint(px, py);
    Slice().FinalizeDrawnElement();
    ASSERT_NE(Slice().areaOutline, nullptr);
    const ColorRGBA area = Slice().areaElement->color;
    const glm::ivec2 at = WindowPoint(x, y);
    for (const bool onTop : {true, false}) {
        Settings().AreaOfInterestOnTop = onTop;
        DrawAxialFrame();
        // The side opacity blends: the area at half over the larynx, or the opaque larynx over it.
        const Rgb half = Unlighted(area, 0.5f), under = Unlighted(larynx->color, 0.5f);
        if (onTop)
            ExpectNear(Pixel(at.x, at.y), Rgb{half[0] + under[0], half[1] + under[1], half[2] + under[2]},
                       "area on top");
        else
            ExpectNear(Pixel(at.x, at.y), Unlighted(larynx->color, 1.0f), "larynx over the area");
    }
}

TEST_F(ToolPassesGLTest, TheCursorSlicesDrillOutlineIsGreen) {
    LoadArea();
    const int32_t number = Slice().sliceNumber;
    const double z = number * Area().thickness;
    const auto scene = [&](double depth) { return glm::dvec3(Area().bodyTransform * glm::dvec4(12, 12, depth, 1)); };
    Area().BuildDrill(2.0f, scene(z - 20), scene(z + 20));
    ASSERT_NE(Slice().drillOutline, nullptr);
    DrawAxialFrame();
    const glm::ivec2 at = WindowPoint(12.0, 12.0);
    EXPECT_EQ(Pixel(at.x, at.y), (Rgb{0, 255, 0}));
    Area().ClearDrill();
    DrawAxialFrame();
    EXPECT_EQ(Pixel(at.x, at.y), Black);
}

} // namespace

namespace {

class ToolPasses3DGLTest : public AtlasView3DGLTest {};

TEST_F(ToolPasses3DGLTest, TheProbeIsDrawnInTheThreeDimensionalView) {
    IgnoreModels = true;
    LoadScene(false);
    ShowEveryStructure(false);
    Draw3DFrame();
    const int before = CountLit();
    const double x = Area().ScaleX / 2, y = Area().ScaleY / 2;
    const auto scene = [&](double z) { return glm::dvec3(Area().bodyTransform * glm::dvec4(x, y, z, 1)); };
    Area().BuildDrill(8.0f, scene(10.0), scene(Area().ScaleZ - 10.0));
    Draw3DFrame();
    EXPECT_GT(CountLit(), before + 200);
    Area().ClearDrill();
    Draw3DFrame();
    EXPECT_EQ(CountLit(), before);
}

} // namespace
