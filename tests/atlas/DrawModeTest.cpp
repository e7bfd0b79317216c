// DrawMode: gap filling, erasing, piece ends and the current piece's points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "atlas/AtlasViewState.h"
#include "atlas/DrawMode.h"
#include "render/DrawSettings.h"

namespace {

// Checks the strokes a DrawMode builds from added points and what erasing, ending and clearing do
// to them. Strokes are lists of points in `pieces`, with `currentPiece` as the index of the one
// being drawn. AddPoint and EraseAt read line width and zoom from the global SharedDrawSettings,
// so the fixture makes a fresh settings object before each test and drops it afterwards. A test
// that changes the width or zoom must do so before the call that reads it.
class DrawModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SharedDrawSettings = std::make_shared<DrawSettings>();
        SharedDrawSettings->DrawModeLineWidth = 3.0f;
        SharedDrawSettings->Zoom2D = 1.0f;
    }
    void TearDown() override { SharedDrawSettings.reset(); }

    // A stroke of the points, each 2 units right of the one before (no gap filling).
    static DrawMode Stroke(int count) {
        DrawMode mode;
        for (int i = 0; i < count; ++i)
            mode.AddPoint(2.0f * float(i), 0.0f);
        return mode;
    }
};

TEST_F(DrawModeTest, AddPointFillsJumpsOfNineUnitsOrMore) {
    // With n = jump / 3 cut to a whole number, a jump gains n - 2 gap points and then the target.
    // For 30, n is 10: points at 30/9, 60/9 and so on up to 240/9, then 30. For 9, n is 3: one
    // point at 4.5. For 8, n is 2: none.
    struct Case {
        const char* name;
        float jump;
        size_t added; // after the first point
    };
    const Case cases[] = {
        {"30 units: 8 gap points and the target", 30.0f, 9},
        {"9 units: one gap point", 9.0f, 2},
        {"8 units: none", 8.0f, 1},
    };
    for (const Case& c : cases) {
        DrawMode mode;
        mode.AddPoint(0.0f, 0.0f);
        mode.AddPoint(c.jump, 0.0f);
        ASSERT_EQ(mode.pieces.size(), 1u) << c.name;
        const auto& piece = mode.pieces[0];
        ASSERT_EQ(piece.size(), 1 + c.added) << c.name;
        const int64_t n = int64_t(c.jump) / 3;
        // Starts after the first point and stops before the target, so only gap points are
        // checked; for the 8-unit jump the body doesn't run.
        for (size_t k = 1; k + 1 < piece.size(); ++k)
            EXPECT_FLOAT_EQ(piece[k].x, float(k) * (c.jump / float(n - 1))) << c.name << " point " << k;
        EXPECT_EQ(piece.back().x, c.jump) << c.name;
    }
}

TEST_F(DrawModeTest, AddPointTakesTheColourOpaqueAndTheLineWidth) {
    DrawMode mode;
    // The alpha of 10 must not reach the point, whose alpha is 1. The other channels are divided
    // by 255, so 51 gives 0.2.
    mode.color = ColorRGBA{255, 0, 51, 10};
    SharedDrawSettings->DrawModeLineWidth = 7.0f;
    mode.AddPoint(1.0f, 2.0f);
    const DrawPoint& point = mode.pieces[0][0];
    EXPECT_DOUBLE_EQ(point.r, 1.0);
    EXPECT_DOUBLE_EQ(point.g, 0.0);
    EXPECT_DOUBLE_EQ(point.b, 0.2);
    EXPECT_DOUBLE_EQ(point.a, 1.0);
    EXPECT_EQ(point.size, 7.0f);
}

TEST_F(DrawModeTest, HugeAndNonFiniteJumpsAreBounded) {
    DrawMode mode;
    mode.AddPoint(0.0f, 0.0f);
    mode.AddPoint(1e9f, 0.0f);
    // At one point per 3 units this jump would need over 300 million points. The bound counts all
    // points after the first, and the stroke must still end exactly on the target.
    EXPECT_LE(mode.pieces[0].size() - 1, 65536u);
    EXPECT_EQ(mode.pieces[0].back().x, 1e9f);

    DrawMode other;
    other.AddPoint(0.0f, 0.0f);
    other.AddPoint(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    other.AddPoint(0.0f, std::numeric_limits<float>::infinity());
    // Both the NaN and the infinite point are dropped, which leaves the piece with its first point
    // alone.
    EXPECT_EQ(other.pieces[0].size(), 1u);
}

TEST_F(DrawModeTest, EraseAtCutsStrokesAtThePoint) {
    // A radius of 18 / 10 units: only the point under the eraser.
    SharedDrawSettings->Zoom2D = 10.0f;
    struct Case {
        const char* name;
        int points;
        float at;
        std::vector<size_t> left; // sizes of the non-empty pieces after
    };
    // The points lie at 0, 2, 4 and so on, so a radius of 1.8 spares the neighbours. Erasing 4
    // from five points leaves 0, 2 and 6, 8. Erasing 2 from three leaves one point on each side,
    // and such single-point remains are dropped too.
    const Case cases[] = {
        {"middle of five", 5, 4.0f, {2, 2}}, {"middle of three", 3, 2.0f, {}}, {"first of five", 5, 0.0f, {4}},
        {"last of five", 5, 8.0f, {4}},      {"none near", 5, 40.0f, {5}},
    };
    for (const Case& c : cases) {
        DrawMode mode = Stroke(c.points);
        mode.EraseAt(c.at, 0.0f);
        std::vector<size_t> sizes;
        for (const auto& piece : mode.pieces)
            if (!piece.empty())
                sizes.push_back(piece.size());
        EXPECT_EQ(sizes, c.left) << c.name;
        // The eraser ends the stroke: an empty last piece is current.
        ASSERT_FALSE(mode.pieces.empty()) << c.name;
        EXPECT_TRUE(mode.pieces.back().empty()) << c.name;
        EXPECT_EQ(mode.currentPiece, int32_t(mode.pieces.size()) - 1) << c.name;
    }
}

TEST_F(DrawModeTest, EraserRadiusScalesWithZoom) {
    // Radius 3 * 6 / zoom: 18 units at zoom 1 reaches a point 10 away, 1.8 at zoom 10 does not.
    for (const auto& [zoom, erased] : {std::pair{1.0f, true}, std::pair{10.0f, false}}) {
        SharedDrawSettings->Zoom2D = zoom;
        DrawMode mode;
        mode.AddPoint(0.0f, 0.0f);
        mode.AddPoint(0.0f, 1.0f);
        mode.EraseAt(10.0f, 0.0f);
        // The points are 10 and about 10.05 units from the eraser, so at zoom 1 both go and one
        // empty piece is left.
        const bool gone = mode.pieces.size() == 1 && mode.pieces[0].empty();
        EXPECT_EQ(gone, erased) << zoom;
    }
}

TEST_F(DrawModeTest, EndPieceAddsOneEmptyPieceOnly) {
    DrawMode mode;
    mode.EndPiece();
    EXPECT_EQ(mode.pieces.size(), 1u);
    mode.EndPiece();
    EXPECT_EQ(mode.pieces.size(), 1u);
    // This point goes into the empty piece already there, so the next EndPiece brings the count to
    // two, not three.
    mode.AddPoint(1.0f, 1.0f);
    mode.EndPiece();
    mode.EndPiece();
    ASSERT_EQ(mode.pieces.size(), 2u);
    EXPECT_EQ(mode.currentPiece, 1);
    EXPECT_TRUE(mode.GetCurrentPiecePoints().empty());
}

TEST_F(DrawModeTest, CurrentPiecePointsLeaveOutRepeats) {
    DrawMode mode;
    EXPECT_TRUE(mode.GetCurrentPiecePoints().empty());
    // The repeats follow one another directly: (1,1) and (2,2) come twice in a row, which leaves
    // (1,1), (2,1), (2,2).
    for (const auto& [x, y] : {std::pair{1.0f, 1.0f}, {1.0f, 1.0f}, {2.0f, 1.0f}, {2.0f, 2.0f}, {2.0f, 2.0f}})
        mode.AddPoint(x, y);
    const auto points = mode.GetCurrentPiecePoints();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1], glm::vec2(2.0f, 1.0f));
}

TEST_F(DrawModeTest, ClearKeepsTheColour) {
    DrawMode mode;
    mode.color = ColorRGBA{1, 2, 3, 4};
    mode.AddPoint(1.0f, 1.0f);
    mode.Clear();
    EXPECT_TRUE(mode.pieces.empty());
    // With no pieces left there is no valid index, so the current piece is -1.
    EXPECT_EQ(mode.currentPiece, -1);
    EXPECT_EQ(mode.color.red, 1);
    EXPECT_EQ(mode.color.alpha, 4);
}

} // namespace
