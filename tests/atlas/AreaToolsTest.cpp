// The area-of-interest and free-hand tools on sample area 1: finishing a drawn area, copies to
// the neighbours, colours, clearing, and the mouse records that drive them through the root.
#include <gtest/gtest.h>

#include <optional>

#include "../gui/TestRoot.h"
#include "DrawToolsTestSupport.h"
#include "atlas/BezierObject.h"
#include "foundation/StringHelpers.h"
#include "gui/DisplayState.h"

using namespace atlas_mouse;
using draw_tools::SignalCounter;

namespace {

// Draws outlines on slices of the sample area and checks what finishing, copying, recolouring and
// clearing them leaves behind. The plain tests add points straight into a slice's area drawing and
// then finish it, which turns the points into an outline and puts an empty drawing in their place.
// The mouse tests derive from the same fixture and reach that step through a root window, by
// press, held moves and release. Signals are counted from the moment a counter is made, so each
// test creates it after the setup that should not count.
class AreaTools : public draw_tools::DrawToolsTest {
  protected:
    void SetUp() override {
        DrawToolsTest::SetUp();
        LoadArea();
        Settings().AreaOfInterestEnabled = true;
    }
    // A square of the side around (x, y) drawn into the slice's area drawing and finished.
    void DrawSquare(BodyAreaSlice& slice, float x, float y, float side = 20.0f) {
        // The corners run around the perimeter, and the first is not repeated at the end. With
        // centre (60, 100) and side 20 they are (50, 90), (70, 90), (70, 110) and (50, 110).
        // Swapping two neighbours would make the outline cross itself.
        const float h = side / 2;
        for (const auto& [px, py] : {std::pair{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}})
            slice.areaDrawing->AddPoint(px, py);
        slice.FinalizeDrawnElement();
    }
};

TEST_F(AreaTools, ASquareBecomesTheSlicesAreaOutline) {
    BodyAreaSlice& slice = SliceAt(11);
    // The counter is process-wide and may already be above zero, so the check below compares with
    // this starting value.
    const int32_t visibility = VisibilityCounter.load();
    SignalCounter signals;
    DrawSquare(slice, 60.0f, 100.0f);
    ASSERT_NE(slice.areaOutline, nullptr);
    const BezierObject& outline = *slice.areaOutline;
    EXPECT_EQ(outline.layer, 999);
    EXPECT_EQ(outline.name, "New Object");
    EXPECT_EQ(outline.sliceNumber, 11);
    EXPECT_DOUBLE_EQ(outline.depth, 11 * Area().thickness);
    EXPECT_DOUBLE_EQ(outline.relativeDepth, outline.depth / Area().ScaleZ);
    ASSERT_EQ(outline.element, slice.areaElement.get());
    EXPECT_TRUE(outline.element->shownLeft && outline.element->shownRight);
    EXPECT_EQ(outline.element->layer, 999);
    EXPECT_GT(VisibilityCounter.load(), visibility);
    EXPECT_EQ(signals.areaCount, 1);
    EXPECT_TRUE(outline.HitTest(60.0f, 100.0f));
    // The square's right edge is at 60 + 10 = 70, so x = 80 lies ten units outside it.
    EXPECT_FALSE(outline.HitTest(80.0f, 100.0f));
    // The private elements never enter the table.
    EXPECT_EQ(ElementTable().count(0), 0u);
    EXPECT_EQ(ElementTable().count(1), 0u);
    // A fresh drawing in DrawColor waits for the next area.
    ASSERT_NE(slice.areaDrawing, nullptr);
    EXPECT_TRUE(slice.areaDrawing->pieces.empty());
    EXPECT_EQ(slice.areaDrawing->color.red, Settings().DrawColor.red);
    std::vector<int32_t> indexes;
    Area().GetAreaSliceIndexes(indexes);
    // The list holds positions in the area's slice array, not slice numbers, so 11 has to be
    // converted before comparing.
    EXPECT_EQ(indexes, std::vector<int32_t>{Area().GetSliceIndex(11)});
}

TEST_F(AreaTools, FewerThanThreePointsLeaveNoOutlineAndKeepTheDrawing) {
    BodyAreaSlice& slice = SliceAt(11);
    slice.areaDrawing->AddPoint(10.0f, 10.0f);
    // The repeated point is stored as its own entry. The piece therefore holds three entries but
    // only two different positions, and that is not enough for an outline.
    slice.areaDrawing->AddPoint(10.0f, 10.0f);
    slice.areaDrawing->AddPoint(12.0f, 10.0f);
    SignalCounter signals;
    testing_support::TestLog log;
    slice.FinalizeDrawnElement();
    EXPECT_EQ(slice.areaOutline, nullptr);
    EXPECT_EQ(slice.areaDrawing->pieces[0].size(), 3u);
    EXPECT_EQ(signals.areaCount, 0);
    // One rejected finish puts the name into the log twice. The click test further down builds its
    // lower bound on this.
    EXPECT_EQ(CountOccurrences(log.Text(), "FinalizeDrawnElement"), 2);
}

TEST_F(AreaTools, TripleCopiesToTheNeighbours) {
    Settings().AreaOfInterestTriple = true;
    // The lowest slice has no neighbour below it, so tripling yields two outlines there instead of
    // three.
    const int32_t first = Area().GetMinSlice();
    struct Case {
        int32_t slice;
        std::vector<int32_t> outlined;
        int signals;
    };
    const Case cases[] = {
        {first, {first, first + 1}, 2},
        {20, {19, 20, 21}, 3},
    };
    for (const Case& c : cases) {
        // Clearing signals too, so it has to come before the counter is made. Otherwise the second
        // case would also count the removal of the first case's outlines.
        Area().ClearAreasOfInterest();
        SignalCounter signals;
        DrawSquare(SliceAt(c.slice), 60.0f, 100.0f);
        std::vector<int32_t> indexes, expected;
        Area().GetAreaSliceIndexes(indexes);
        // The expected positions are listed in ascending slice order, and the vectors are compared
        // element by element, so the order of the result is checked as well.
        for (int32_t number : c.outlined)
            expected.push_back(Area().GetSliceIndex(number));
        EXPECT_EQ(indexes, expected) << c.slice;
        EXPECT_EQ(signals.areaCount, c.signals) << c.slice;
        for (int32_t number : c.outlined) {
            const BezierObject* copy = SliceAt(number).areaOutline;
            ASSERT_NE(copy, nullptr) << number;
            // A copy keeps the source's slice number and draws and hits like it.
            EXPECT_EQ(copy->sliceNumber, c.slice) << number;
            EXPECT_TRUE(copy->HitTest(60.0f, 100.0f)) << number;
            // The copied square ends at x = 70, so 75 misses it by five units.
            EXPECT_FALSE(copy->HitTest(75.0f, 100.0f)) << number;
            EXPECT_EQ(copy->fillPrimitives.size(), SliceAt(c.slice).areaOutline->fillPrimitives.size());
            // Each copy has its own slice's element, shown like the source's.
            EXPECT_EQ(copy->element, SliceAt(number).areaElement.get()) << number;
            EXPECT_TRUE(copy->element->shownLeft && copy->element->shownRight) << number;
            EXPECT_EQ(copy->element->layer, 999) << number;
        }
    }
}

TEST_F(AreaTools, ColoursAndClearing) {
    BodyAreaSlice& slice = SliceAt(11);
    DrawSquare(slice, 60.0f, 100.0f);
    const ColorRGBA red{200, 10, 20, 255};
    Area().SetAreaOfInterestColor(red);
    EXPECT_EQ(slice.areaElement->color.red, 200);
    EXPECT_EQ(slice.areaOutline->element->defaultColor.green, 10);
    // Slice 5 has no finished area. Its waiting drawing takes the colour as well, so an area drawn
    // there later starts out with it.
    EXPECT_EQ(SliceAt(5).areaDrawing->color.blue, 20);

    Area().SetDrawColor(ColorRGBA{1, 2, 3, 255});
    EXPECT_EQ(SliceAt(7).drawing.color.green, 2);

    // This gives a second slice an outline. Clearing both must still signal once, not once per
    // slice.
    DrawSquare(SliceAt(10), 60.0f, 100.0f);
    SignalCounter signals;
    Area().ClearAreasOfInterest();
    EXPECT_EQ(signals.areaCount, 1);
    std::vector<int32_t> indexes;
    Area().GetAreaSliceIndexes(indexes);
    EXPECT_TRUE(indexes.empty());
    EXPECT_EQ(slice.areaOutline, nullptr);
}

TEST_F(AreaTools, ResetDrawnAndResetObjects) {
    SliceAt(11).drawing.AddPoint(1.0f, 1.0f);
    SliceAt(12).drawing.AddPoint(1.0f, 1.0f);
    Area().ResetDrawn();
    EXPECT_TRUE(Strokes(SliceAt(11)).empty());
    // The stroke on slice 12 survives, so ResetDrawn does not sweep the whole area as ResetObjects
    // does below.
    EXPECT_EQ(Strokes(SliceAt(12)).size(), 1u);

    DrawSquare(SliceAt(12), 60.0f, 100.0f);
    SignalCounter signals;
    Area().ResetObjects();
    EXPECT_TRUE(Strokes(SliceAt(12)).empty());
    EXPECT_EQ(SliceAt(12).areaOutline, nullptr);
    // ResetObjects signals once per slice for areas and once per slice for drills, including
    // slices that had nothing drawn. This differs from the single signal of ClearAreasOfInterest.
    EXPECT_EQ(signals.areaCount, int(Area().slices.size()));
    EXPECT_EQ(signals.drillCount, int(Area().slices.size()));
}

// Through the root: the records the window procedure queues, the atlas view as fallback.
class AreaMouse : public AreaTools {
  protected:
    void SetUp() override {
        AreaTools::SetUp();
        ResetGuiState(1280, 1024);
        ConfiguredHeight = 1024;
        root_.emplace(1280, 1024);
        root_->SetFallbackControl(view_);
        // The 2-D view fits the window only once it has a size.
        Area().ResetView();
        Area().GoToSlice(11);
        Update();
        Settings().AreaOfInterestEnabled = true;
    }
    void TearDown() override {
        // The root goes first, while the view it holds as fallback and the GUI state still exist.
        // The base fixture is torn down last, in reverse order of SetUp.
        root_.reset();
        ResetGuiState();
        ConfiguredHeight = 0;
        AreaTools::TearDown();
    }
    glm::ivec2 At(double x, double y) const {
        const glm::dvec2 p = ScreenPoint(*view_, x, y);
        // Mouse records carry whole pixels, so a body point is hit only to within the rounding.
        // Checks on drawn coordinates need a tolerance for that.
        return {int32_t(std::lround(p.x)), int32_t(std::lround(p.y))};
    }
    // A press, held moves through the points, and the release at the last.
    void Drag(const std::vector<glm::dvec2>& points, SignalCounter* signals = nullptr) {
        glm::ivec2 p = At(points.front().x, points.front().y);
        root_->Press(p.x, p.y);
        // The first point is sent again as a held move after the press. A drag of one point is
        // thus a press, one move on the spot and a release.
        for (const glm::dvec2& point : points) {
            p = At(point.x, point.y);
            root_->MoveHeld(p.x, p.y);
        }
        if (signals != nullptr) {
            EXPECT_EQ(signals->areaCount, 0) << "before the release";
        }
        root_->Release(p.x, p.y);
    }

    // Optional, so that the root can be built after the GUI state is reset in SetUp and destroyed
    // before it is reset again in TearDown.
    std::optional<TestRoot> root_;
};

TEST_F(AreaMouse, ADragFinishesTheAreaOnceOnTheRelease) {
    SignalCounter signals;
    Drag({{50, 90}, {70, 90}, {70, 110}}, &signals);
    EXPECT_EQ(signals.areaCount, 1);
    const BezierObject* outline = SliceAt(11).areaOutline;
    ASSERT_NE(outline, nullptr);
    // The three points close to a triangle whose slanted side runs along y = x + 40. At x = 65 it
    // covers y from 90 to 105, so (65, 95) is inside.
    EXPECT_TRUE(outline->HitTest(65.0f, 95.0f));
    EXPECT_TRUE(Strokes(SliceAt(11)).empty());
}

TEST_F(AreaMouse, AModifierSendsTheDragToTheFreeHandDrawing) {
    Settings().DrawModeEnabled = true;
    HoldKeys({ControlKey});
    Drag({{50, 90}, {70, 90}, {70, 110}});
    EXPECT_EQ(SliceAt(11).areaOutline, nullptr);
    EXPECT_TRUE(SliceAt(11).areaDrawing->pieces.empty());
    const auto strokes = Strokes(SliceAt(11));
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_NEAR(strokes[0].back().x, 70.0, 0.5);

    // Shift is the free-hand eraser: the stroke goes, the area stays untouched.
    HoldKeys({ShiftKey});
    // The path retraces the stroke backwards, with extra points halfway along each side, so that
    // neighbouring positions are ten units apart instead of twenty.
    Drag({{70, 110}, {70, 100}, {70, 90}, {60, 90}, {50, 90}});
    EXPECT_TRUE(Strokes(SliceAt(11)).empty());
    EXPECT_TRUE(SliceAt(11).areaDrawing->pieces.empty());
    EXPECT_EQ(SliceAt(11).areaOutline, nullptr);
}

TEST_F(AreaMouse, AClickAfterTooFewPointsKeepsTheDrawing) {
    SignalCounter signals;
    testing_support::TestLog log;
    Drag({{50, 90}});
    const glm::ivec2 p = At(50, 90);
    root_->Click(p.x, p.y);
    EXPECT_EQ(SliceAt(11).areaOutline, nullptr);
    EXPECT_EQ(signals.areaCount, 0);
    ASSERT_FALSE(SliceAt(11).areaDrawing->pieces.empty());
    EXPECT_FALSE(SliceAt(11).areaDrawing->pieces[0].empty());
    // The release of the drag and the click each try to finish the area. Each failed try logs the
    // name twice, which makes at least four.
    EXPECT_GE(CountOccurrences(log.Text(), "FinalizeDrawnElement"), 4);
}

} // namespace

namespace {

TEST_F(AreaTools, CollectsTheStructuresAnAreaMeets) {
    EXPECT_TRUE(Area().CollectAreaOfInterestStructures().empty());
    LoadDiagnosticInfo();
    // A square on the parotid gland of the side below the midline.
    sample_atlas::Point2 inside{};
    for (const auto& outline : OutlinesOf(1005, 20))
        if (outline.inside.x < AreaOne().MidlineX())
            inside = outline.inside;
    // The point stays at zero when no outline lies below the midline, so this stops the test
    // before it draws a square in the wrong place.
    ASSERT_GT(inside.x, 0.0);
    DrawSquare(SliceAt(20), float(inside.x), float(inside.y), 4.0f);
    const std::vector<ReportEntry>& report = Area().CollectAreaOfInterestStructures();
    // The size of the report stands for "not found", and it also ends the loop at the first match.
    size_t at = report.size();
    for (size_t i = 0; i < report.size() && at == report.size(); ++i)
        if (report[i].id == 1005)
            at = i;
    // Checked first because at is unsigned: at - 3 would wrap around to a huge index if the entry
    // stood among the first three.
    ASSERT_GE(at, 3u);
    ASSERT_LT(at, report.size());
    EXPECT_EQ(report[at - 3].id, 1006);
    EXPECT_EQ(report[at - 2].id, 1009);
    EXPECT_EQ(report[at - 1].id, 1004);
    for (size_t i = at - 3; i <= at; ++i)
        EXPECT_EQ(report[i].sides, 1) << report[i].id;
    EXPECT_NE(report[at].diagnosticInfo, nullptr);
    EXPECT_EQ(report[at].text, report[at].diagnosticInfo->text);
}

} // namespace
