// The atlas under the mouse where it needs the drawn view: the 3-D pick through the last 3-D
// draw's matrices, the layer-1 model pick, the cut views' spans and rebuilds, and the axial
// view's pixels mapped back into their outlines.
#include <GL/glew.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "AtlasGLWindow.h"
#include "AtlasMouseTestSupport.h"
#include "atlas/AtlasSwitches.h"
#include "atlas/DualPeeling.h"
#include "foundation/TaskQueue.h"
#include "gui/Projection.h"
#include "render/FrameBufferObject.h"

using namespace atlas_mouse;

namespace {

// Draws the sample atlas into a small hidden window and checks it against the mouse code, using
// pixels read back, picked elements and the stored spans of the cuts. One window serves the whole
// suite, and the fixture resets the shared drawing state around each test. A test loads an area,
// sets what is shown, refreshes the view or the visible set, and then draws. The 3-D checks need a
// finished draw first, because they project and pick through the matrices that draw saved. GL
// counts rows from the bottom and the GUI from the top, so coordinates are flipped wherever the
// two meet.
constexpr int Size = 256;
using Rgb = std::array<int, 3>;

class AtlasMouseGLTest : public AtlasMouseTest {
  protected:
    static void SetUpTestSuite() { atlas_gl::OpenSuiteWindow("Atlas Mouse GL Test", Size); }
    static void TearDownTestSuite() { atlas_gl::CloseSuiteWindow(); }
    void SetUp() override {
        AtlasMouseTest::SetUp();
        // Stands before the first GL call below, because without an open window there is no
        // context to call into.
        ASSERT_TRUE(atlas_gl::SuiteWindowReady());
        savedViewport_ = ViewportSize;
        GuiSize = {Size, Size};
        atlas_gl::ResetFrameState(Size);
        ReleasePeelingTargets();
        DepthFrameBuffer.reset();
    }
    void TearDown() override {
        // ResetFrameState switched the body-area texture off for the whole process, so it is
        // switched back on here.
        NoBodyAreaTexture = false;
        ViewportSize = savedViewport_;
        CurrentMouseEvent = MouseEventArgs();
        AtlasMouseTest::TearDown();
        // Runs after the base fixture is gone but while the suite's window, and with it the GL
        // context, still exists.
        RunDrawPassTasks(true);
    }

    void LoadGLArea(int32_t slice) {
        LoadArea(slice);
        Element::LoadStructureNames();
        // Crosshairs would be drawn over the structures and could change the very pixels the tests
        // read.
        Settings().DrawCrosshairs = false;
        Update();
    }
    void Clear() {
        // Black matters here: pixels nothing was drawn to read as zero, and blended colours can be
        // worked out as colour times alpha.
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void Draw3DFrame() {
        view_->OnUpdate();
        Clear();
        // The perspective is set up on a fresh identity in projection mode. The mode has to return
        // to modelview before Draw3D, or the scene's transforms would land in the projection
        // matrix.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        UpdatePerspective();
        glMatrixMode(GL_MODELVIEW);
        Area().Draw3D();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    static Rgb Pixel(int x, int y) {
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    // The GUI point (y down) of a scene point in the last 3-D draw.
    glm::dvec2 Projected3D(const glm::dvec3& scene) const {
        // The viewport and matrices are those the last 3-D draw stored, so the result is valid
        // only after Draw3DFrame and for the view as it was then.
        const glm::dvec4 viewport(Area().savedViewport3D[0], Area().savedViewport3D[1], Area().savedViewport3D[2],
                                  Area().savedViewport3D[3]);
        const glm::dvec3 window = glm::project(scene, Area().savedModelview3D, Area().savedProjection3D, viewport);
        return {window.x, Size - window.y};
    }

    PixelSize savedViewport_;
};

} // namespace

TEST_F(AtlasMouseGLTest, AHoverOnTheEyeInTheLast3DFrameHighlightsItAndAClickPutsTheCursorOnIt) {
    LoadGLArea(29);
    Settings().Enabled2D = false;
    Settings().Enabled3D = true;
    Settings().DrawOutlines = false;
    Show(EyeId);
    // The counter is raised before the visible set is updated, so that the change made by Show is
    // noticed.
    ++VisibilityCounter;
    Element::UpdateVisibleSet();
    Draw3DFrame();
    const auto eyes = sample_atlas::SampleEllipsoids(1);
    const auto eye = std::find_if(eyes.begin(), eyes.end(), [](const auto& e) { return e.structureId == EyeId; });
    ASSERT_NE(eye, eyes.end());
    // The sample ellipsoid is given in body coordinates, while projection and cursor work in scene
    // coordinates.
    const glm::dvec3 centre =
        glm::dvec3(Area().bodyTransform * glm::dvec4(eye->centre[0], eye->centre[1], eye->centre[2], 1.0));
    const glm::dvec2 at = Projected3D(centre);

    // The process-wide pointer position is set to the same point as the event, so the two cannot
    // disagree.
    CurrentMouseEvent.x = at.x;
    CurrentMouseEvent.y = at.y;
    MouseEventArgs hover = EventAt(at);
    view_->OnMouseMove(hover);
    EXPECT_TRUE(hover.handled);
    EXPECT_TRUE(Structure(EyeId)->highlighted);
    EXPECT_EQ(hoverText, "Eye");

    MouseEventArgs click = EventAt(at);
    Area().OnClick3D(click);
    EXPECT_TRUE(click.handled);
    const double radius = std::max({eye->halfAxes[0], eye->halfAxes[1], eye->halfAxes[2]});
    // The cursor should land on the eye's surface. The upper bound allows a fifth beyond the
    // largest half axis, and the lower one rules out the centre itself.
    EXPECT_LE(glm::length(Area().CursorPoint - centre), radius * 1.2);
    EXPECT_GE(glm::length(Area().CursorPoint - centre), eye->halfAxes[0] * 0.5) << "on the surface, not the centre";

    // Of two equally near hits the first in list order wins.
    Element* eyeElement = Structure(EyeId);
    // A second element with the same models is hit at exactly the same distance as the eye, which
    // makes a tie that only list order can settle.
    Element* twin = Element::Lookup(990001, true);
    twin->models = eyeElement->models;
    twin->shownLeft = true;
    glm::dvec3 nearPoint(0.0), farPoint(0.0), picked(0.0);
    // The y is passed as Size - at.y because unprojecting expects GL's upward axis.
    UnprojectMouse(nearPoint, farPoint, Area().savedModelview3D, Area().savedProjection3D, Area().savedViewport3D, at.x,
                   Size - at.y);
    // The ray is carried back from scene to body coordinates, the space in which the models are
    // tested.
    const glm::dmat4 inverse = glm::inverse(Area().bodyTransform);
    nearPoint = glm::dvec3(inverse * glm::dvec4(nearPoint, 1.0));
    farPoint = glm::dvec3(inverse * glm::dvec4(farPoint, 1.0));
    EXPECT_EQ(PickVisibleElement({eyeElement, twin}, nearPoint, farPoint, false, picked), eyeElement);
    // The same two elements in the opposite order give the other winner, so the result comes from
    // the order and not from the element.
    EXPECT_EQ(PickVisibleElement({twin, eyeElement}, nearPoint, farPoint, false, picked), twin);
    EXPECT_EQ(PickVisibleElement({}, nearPoint, farPoint, false, picked), nullptr);
    // Emptied so that the shared models are again listed under the eye alone.
    twin->models.clear();

    // Nothing under the pointer: nothing highlighted anew, the event left alone.
    CurrentMouseEvent.x = 2;
    CurrentMouseEvent.y = 2;
    MouseEventArgs away = EventAt({2, 2});
    Area().OnHover3D(away);
    EXPECT_FALSE(away.handled);
}

TEST_F(AtlasMouseGLTest, AHiddenModelOfLayerOneIsStillPickedInTheAxialView) {
    LoadGLArea(29);
    Element* eye = Structure(EyeId);
    ASSERT_NE(eye, nullptr);
    ASSERT_FALSE(eye->models.empty());
    const auto eyes = sample_atlas::SampleEllipsoids(1);
    const auto shape = std::find_if(eyes.begin(), eyes.end(), [](const auto& e) { return e.structureId == EyeId; });
    // The eye is never shown in this test. Its centre is used as the pointer position in the axial
    // view.
    const glm::dvec2 at = ScreenPoint(*view_, shape->centre[0], shape->centre[1]);
    // In its own layer the hidden eye is passed over for the skin around it.
    MouseEventArgs hover = EventAt(at);
    view_->OnMouseMove(hover);
    EXPECT_FALSE(eye->highlighted);
    EXPECT_TRUE(Structure(SkinId)->highlighted);
    // Moved into layer 1 it is tested while hidden.
    auto& layers = ElementLayers();
    // The eye is taken out of every layer first, so that it is listed once, in layer 1, and cannot
    // be met through its old place.
    for (auto& list : layers)
        list.erase(std::remove(list.begin(), list.end(), eye), list.end());
    ASSERT_GT(layers.size(), 1u);
    layers[1].push_back(eye);
    // A fresh event is needed because the first hover may have left its event marked as handled.
    MouseEventArgs again = EventAt(at);
    view_->OnMouseMove(again);
    EXPECT_TRUE(again.handled);
    EXPECT_TRUE(eye->highlighted);
    EXPECT_FALSE(Structure(SkinId)->highlighted);
    EXPECT_EQ(hoverText, "Eye");
}

namespace {

// The coronal cut drawn into the window: body (x, depth) -> GL pixel.
struct CutFrame {
    double scale = 1.0;
    double scaleX = 1.0, scaleZ = 1.0;
    // The body's middle falls on the window's middle, and greater depth lies higher up. The row is
    // first worked out downwards and then flipped. For x = scaleX / 2 and depth = scaleZ / 2 both
    // values are 128, which gives pixel (128, 127).
    glm::ivec2 Pixel(double x, double depth) const {
        const double gx = Size / 2.0 + scale * (x - scaleX / 2);
        const double gy = Size / 2.0 + scale * (scaleZ / 2 - depth);
        return {int(std::floor(gx)), Size - 1 - int(std::floor(gy))};
    }
};

} // namespace

TEST_F(AtlasMouseGLTest, TheCoronalCutDrawsTheSpansOfShownAndOfHiddenLayerZeroStructures) {
    LoadGLArea(16);
    Settings().Opacity2DBezierLeft = Settings().Opacity2DBezierRight = 1.0f;
    const auto mandible = OutlinesOf(MandibleId, 16);
    ASSERT_EQ(mandible.size(), 1u);
    double top = -1e9;
    for (const auto& p : mandible.front().points)
        top = std::max(top, p.y);
    // Ten units below the ends of the arms: through both arms.
    const double y = top - 10.0;
    CutFrame frame;
    frame.scaleX = Area().ScaleX;
    frame.scaleZ = Area().ScaleZ;
    // The longer of the two extents fills nine tenths of the window, about 230 of 256 pixels, so
    // the whole cut stays in the picture.
    frame.scale = 0.9 * Size / std::max(Area().ScaleX, Area().ScaleZ);
    const auto draw = [&] {
        view_->OnUpdate();
        Clear();
        SetOrthoProjection();
        glLoadIdentity();
        // This shift and scale must match CutFrame::Pixel, since the checks find their pixels
        // through that function.
        glTranslated(Size / 2.0, Size / 2.0, 0.0);
        glScaled(frame.scale, frame.scale, 1.0);
        Area().DrawCoronal(y);
        glLoadIdentity();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    };
    Show(MandibleId);
    draw();
    const BezierObject* outline = nullptr;
    for (const BezierObject* candidate : Structure(MandibleId)->outlines)
        if (candidate->sliceNumber == 16)
            outline = candidate;
    ASSERT_NE(outline, nullptr);
    std::vector<std::array<float, 4>> row;
    // A span holds its x ends in entries 0 and 2 and its depth in entry 1. Comparing the depth
    // with the outline's slab depth picks out the row of slice 16 from those of the other slices.
    for (const auto& entry : Area().coronalSpans)
        if (entry->element == Structure(MandibleId))
            for (const auto& span : entry->spans)
                if (span[1] == outline->slabDepth)
                    row.push_back(span);
    ASSERT_EQ(row.size(), 2u) << "one span per arm";
    const ColorRGBA colour = Structure(MandibleId)->color;
    // The cut is drawn at half the GUI alpha over black, so a channel reads as colour x alpha /
    // 255. With an alpha of 127, a channel of 200 would read about 99.
    const int alpha = GuiTheme.guiAlpha >> 1;
    for (const auto& span : row) {
        const auto at = frame.Pixel((span[0] + span[2]) / 2, span[1]);
        const Rgb pixel = Pixel(at.x, at.y);
        EXPECT_NEAR(pixel[0], colour.red * alpha / 255, 3);
        EXPECT_NEAR(pixel[1], colour.green * alpha / 255, 3);
        EXPECT_NEAR(pixel[2], colour.blue * alpha / 255, 3);
    }
    // The middle of the gap between the right end of the first span and the left end of the
    // second. Black here shows that the two arms were not joined into one span.
    const auto between = frame.Pixel((row[0][2] + row[1][0]) / 2, row[0][1]);
    EXPECT_EQ(Pixel(between.x, between.y), (Rgb{0, 0, 0}));

    // Hidden: the skin (layer 0) only as a wireframe line, blue, red while highlighted; the
    // hidden mandible (layer 1) not at all.
    Element::ResetAll();
    // Finds a pixel one unit inside the start of the skin's first span, or (-1, -1) when the cut
    // holds no skin span.
    const auto skinAt = [&] {
        for (const auto& entry : Area().coronalSpans)
            if (entry->element == Structure(SkinId) && !entry->spans.empty())
                return frame.Pixel(entry->spans.front()[0] + 1.0, entry->spans.front()[1]);
        return glm::ivec2(-1, -1);
    };
    draw();
    EXPECT_EQ(skinAt(), glm::ivec2(-1, -1)) << "no skin span without the wireframe";
    // The wireframe switch is no key of the cut: its form's change of visibility rebuilds.
    Settings().DrawWireframe = true;
    // Without this the cut would keep its old spans, and turning the wireframe on would show
    // nothing new.
    ++VisibilityCounter;
    draw();
    for (const auto& entry : Area().coronalSpans)
        EXPECT_NE(entry->element, Structure(MandibleId));
    glm::ivec2 skin = skinAt();
    ASSERT_NE(skin, glm::ivec2(-1, -1));
    // Neighbouring slices' lines (and the hidden reference outline's) overlap and blend.
    Rgb blue = Pixel(skin.x, skin.y);
    EXPECT_EQ(blue[0], 0);
    EXPECT_EQ(blue[1], 0);
    EXPECT_GE(blue[2], alpha - 3);
    Element::Highlight(Structure(SkinId), false);
    draw();
    // Looked up again because highlighting makes the cut rebuild its spans.
    skin = skinAt();
    const Rgb red = Pixel(skin.x, skin.y);
    EXPECT_GT(red[0], 30);
    EXPECT_EQ(red[1], 0);
    // The lines of neighbouring slices blend, so the test asks for less blue than before rather
    // than for none.
    EXPECT_LT(red[2], blue[2]);
    Settings().DrawWireframe = false;
}

TEST_F(AtlasMouseGLTest, TheCutsRebuildOnlyWhenOneOfTheirKeysChanged) {
    LoadGLArea(16);
    Show(MandibleId);
    SetOrthoProjection();
    glLoadIdentity();
    // Applies one change, draws the chosen cut at a fixed position and returns its running rebuild
    // count. Since the position stays the same, a higher count must come from the change.
    const auto rebuildsAfter = [&](auto change, bool sagittal) {
        change();
        if (sagittal)
            Area().DrawSagittal(Area().ScaleX / 2 + 20);
        else
            Area().DrawCoronal(100.0);
        return sagittal ? Area().sagittalCut.rebuilds : Area().coronalCut.rebuilds;
    };
    for (bool sagittal : {false, true}) {
        SCOPED_TRACE(sagittal);
        const auto nothing = [] {};
        // The first draw may or may not rebuild, so its count becomes the base for the steps that
        // follow.
        const int32_t first = rebuildsAfter(nothing, sagittal);
        EXPECT_EQ(rebuildsAfter(nothing, sagittal), first);
        EXPECT_EQ(rebuildsAfter([] { ++VisibilityCounter; }, sagittal), first + 1);
        EXPECT_EQ(rebuildsAfter([] { ++HighlightCounter; }, sagittal), first + 2);
        EXPECT_EQ(rebuildsAfter([&] { Settings().ShowReservedOutlines = !Settings().ShowReservedOutlines; }, sagittal),
                  first + 3);
        EXPECT_EQ(rebuildsAfter([&] { Area().areaNumber += 10; }, sagittal), first + 4);
        // Putting the number back is itself a change of key, which is why the next draw counts a
        // fifth rebuild although it is passed no change. The draw after that counts none.
        Area().areaNumber -= 10;
        EXPECT_EQ(rebuildsAfter(nothing, sagittal), first + 5);
        EXPECT_EQ(rebuildsAfter(nothing, sagittal), first + 5);
    }
    // The cut position is the fifth key.
    const int32_t before = Area().coronalCut.rebuilds;
    Area().DrawCoronal(101.0);
    EXPECT_EQ(Area().coronalCut.rebuilds, before + 1);
    // The same position a second time must reuse the spans.
    Area().DrawCoronal(101.0);
    EXPECT_EQ(Area().coronalCut.rebuilds, before + 1);
    glLoadIdentity();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(AtlasMouseGLTest, AnAxialPixelOfAStructureMapsBackIntoItsOutline) {
    LoadGLArea(11);
    // At full opacity the larynx appears in its own colour, so pixels can be compared with it
    // directly.
    Settings().Opacity2DBezierLeft = Settings().Opacity2DBezierRight = 1.0f;
    Show(LarynxId);
    Update();
    Clear();
    Area().Draw2D();
    const ColorRGBA colour = Structure(LarynxId)->color;
    std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
    glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const BezierObject* outline = nullptr;
    for (const BezierObject* candidate : Structure(LarynxId)->outlines)
        if (candidate->sliceNumber == 11)
            outline = candidate;
    ASSERT_NE(outline, nullptr);
    int matched = 0, inside = 0;
    for (int row = 0; row < Size; ++row)
        for (int column = 0; column < Size; ++column) {
            const unsigned char* p = &pixels[(size_t(row) * Size + size_t(column)) * 4];
            // Pixels more than 2 away from the colour in some channel are skipped, which leaves
            // out the background and blended edges.
            if (std::abs(p[0] - colour.red) > 2 || std::abs(p[1] - colour.green) > 2 ||
                std::abs(p[2] - colour.blue) > 2)
                continue;
            ++matched;
            MouseEventArgs event;
            // The centre of the pixel is used, with the row flipped: row 0 at the bottom becomes y
            // = 255.5.
            event.x = column + 0.5;
            event.y = Size - row - 0.5;
            view_->MapToView(event);
            const glm::dvec3 body = Area().ToBodyCoordinates(event.x, event.y, Area().CursorPoint.z);
            // A pixel on the rim may have its centre just outside the curve, so being within one
            // unit of the outline counts too.
            inside += outline->IsNearOutline(float(body.x), float(body.y), 1.0f) ||
                              outline->ContainsPoint(float(body.x), float(body.y))
                          ? 1
                          : 0;
        }
    // Without this lower bound the next check would pass with 0 equal to 0 if the larynx had not
    // been drawn at all.
    EXPECT_GT(matched, 50);
    EXPECT_EQ(inside, matched);
}

// Model meshes reach the GL through the frame's queued GL tasks; once those ran, the plain
// (unpeeled) 3-D path draws a shown model lit in its colour, a highlighted hidden one in red,
// and a hidden one not at all.
TEST_F(AtlasMouseGLTest, ThePlain3DPathDrawsTheEyeModelByItsState) {
    LoadGLArea(29);
    Settings().Enabled2D = false;
    Settings().Enabled3D = true;
    Settings().DrawOutlines = false;
    ASSERT_TRUE(ModelsLoaded);
    // Must run before the first draw, or the eye would have no mesh in the GL and even the shown
    // case would stay black.
    GLTaskQueue().RunAll();
    const auto eyes = sample_atlas::SampleEllipsoids(1);
    const auto eye = std::find_if(eyes.begin(), eyes.end(), [](const auto& e) { return e.structureId == EyeId; });
    ASSERT_NE(eye, eyes.end());
    const glm::dvec3 centre =
        glm::dvec3(Area().bodyTransform * glm::dvec4(eye->centre[0], eye->centre[1], eye->centre[2], 1.0));
    Element* element = Structure(EyeId);
    ASSERT_NE(element, nullptr);
    struct Case {
        const char* name;
        bool shown, highlighted;
    };
    for (const Case& c :
         {Case{"shown", true, false}, Case{"hidden", false, false}, Case{"hidden, highlighted", false, true}}) {
        SCOPED_TRACE(c.name);
        element->shownLeft = element->shownRight = c.shown;
        element->highlighted = c.highlighted;
        // The flags are written directly on the element, so the counter has to be raised by hand
        // before the visible set is rebuilt.
        ++VisibilityCounter;
        Element::UpdateVisibleSet();
        Draw3DFrame();
        const glm::dvec2 at = Projected3D(centre);
        // The projected point has y pointing down, and the row is flipped back for reading from
        // GL.
        const Rgb pixel = Pixel(int(at.x), Size - int(at.y));
        if (c.highlighted) {
            EXPECT_GT(pixel[0], pixel[1] + 60);
            // Equal green and blue with much more red means a pure red tint, without the eye's own
            // colour showing through.
            EXPECT_EQ(pixel[1], pixel[2]);
        } else if (c.shown) {
            // The near-white eye lit, at the 3-D opacity over black: a light grey.
            EXPECT_GT(pixel[0], 100);
            EXPECT_LE(std::abs(pixel[0] - pixel[1]), 8);
            EXPECT_LE(std::abs(pixel[1] - pixel[2]), 8);
        } else {
            EXPECT_EQ(pixel, (Rgb{0, 0, 0}));
        }
    }
    // The last case leaves the eye highlighted, so the flag is cleared before the fixture is torn
    // down.
    element->highlighted = false;
}
