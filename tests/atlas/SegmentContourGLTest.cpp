// Contouring through the atlas view: right drags on the axial view become a selected segment's
// contours, read back as pixels: filled on their slice only, seen in 3-D where they project,
// following the row's hide, colour and delete; strokes of no area, strokes while contouring may
// not draw, self-crossing strokes and strokes leaving the body area's box.
#include <glm/gtc/constants.hpp>

#include "AtlasViewGLTestSupport.h"
#include "render/Segment.h"
#include "render/SegmentManager.h"

using namespace atlas_view_gl;

namespace {

// Synthetic right drags go through the axial view, the GL work they queue is run, a frame is
// drawn, and the pixels in the segment's colour are counted or mapped back to the body.
// SetUpContouring must come first, as it loads the area and fills the manager and segment that the
// tests share. ControlPoint turns body points into mouse positions and BodyAtPixel undoes it, so
// strokes and pixels meet in body units. Expected counts are the stroke's polygon area times
// PixelsPerBodyArea. Frames are read from the framebuffer, so a change is seen only after another
// draw.
class SegmentContourGLTest : public AtlasViewGLTest {
  protected:
    // Sample area 1 on its slice 29, one selected segment in the colour, contouring on.
    void SetUpContouring(const Rgb& colour) {
        LoadArea();
        manager_ = view_->GetSegmentManager();
        segment_ = std::make_shared<Segment>();
        // Rgb holds ints, and narrowing them inside braces needs the casts. PixelsOf later looks
        // for these same three values.
        segment_->color = {uint8_t(colour[0]), uint8_t(colour[1]), uint8_t(colour[2]), 255};
        manager_->AddSegment(segment_);
        // A stroke goes to the selected segment; with none selected it adds nothing, as a later
        // test checks.
        manager_->Select(segment_);
        manager_->Contouring = true;
        view_->OnUpdate();
    }
    int32_t ShownSlice() const { return Area().GetSliceAtDepth(Area().CursorPoint.z); }

    // The body point's position in the view's control (y downwards), where the mouse is.
    glm::dvec2 ControlPoint(const glm::dvec2& body) const {
        const DrawSettings& s = Settings();
        // Read from right to left: body transform, rotation, view transform, then the 2-D shift.
        // BodyAtPixel inverts the same product, so the two must be changed together.
        const glm::dmat4 frame = glm::translate(glm::dmat4(1.0), glm::dvec3(s.TranslateX2D, s.TranslateY2D, 0)) *
                                 Area().viewTransform2D * Area().rotationTransform2D * Area().bodyTransform;
        const glm::dvec4 p = frame * glm::dvec4(body, 0.0, 1.0);
        return {p.x, p.y};
    }
    // The body point under the centre of a window pixel (GL's bottom-left origin).
    glm::dvec2 BodyAtPixel(int x, int y) const {
        const DrawSettings& s = Settings();
        const glm::dmat4 frame = glm::translate(glm::dmat4(1.0), glm::dvec3(s.TranslateX2D, s.TranslateY2D, 0)) *
                                 Area().viewTransform2D * Area().rotationTransform2D * Area().bodyTransform;
        // The half steps aim at the pixel's centre, and the row is flipped because GL counts from
        // the bottom: y = 0 becomes Size - 0.5, y = Size - 1 becomes 0.5.
        const glm::dvec4 p = glm::inverse(frame) * glm::dvec4(x + 0.5, Size - 1 - y + 0.5, 0.0, 1.0);
        return {p.x, p.y};
    }
    // Window pixels per body unit squared.
    double PixelsPerBodyArea() const {
        // Subtracting the image of the origin removes the shift and leaves how one body unit along
        // each axis lands in the window.
        const glm::dvec2 o = ControlPoint({0, 0}), ex = ControlPoint({1, 0}), ey = ControlPoint({0, 1});
        // The determinant of the two steps is the area scale; its absolute value is taken because
        // a flipped axis makes it negative. Two pixels per unit on both axes give 4.
        return std::fabs((ex.x - o.x) * (ey.y - o.y) - (ex.y - o.y) * (ey.x - o.x));
    }

    // A right drag through the body points as the window reports it: the first move starts the
    // drag, the release at the last point ends it (unless `release` is false).
    void Stroke(const std::vector<glm::dvec2>& points, bool release = true) {
        // Starting from the first point makes the first move's dx and dy zero. An empty list must
        // not reach front(); it then sends no event at all.
        glm::dvec2 previous = points.empty() ? glm::dvec2(0.0) : ControlPoint(points.front());
        for (size_t i = 0; i < points.size(); ++i) {
            const glm::dvec2 at = ControlPoint(points[i]);
            MouseEventArgs event;
            event.x = at.x;
            event.y = at.y;
            event.dx = at.x - previous.x;
            event.dy = at.y - previous.y;
            previous = at;
            // The last point is itself the release, so 64 corners make 63 drag moves and one
            // release. A single released point would be start and end at once.
            const bool last = release && i + 1 == points.size();
            event.right = !last;
            event.rightChanged = last;
            event.kind = last ? MouseRightClick : MouseRightDrag;
            event.previousKind = i == 0 ? MouseMoveOrPress : MouseRightDrag;
            event.dragStart = i == 0;
            event.dragEnd = last;
            view_->OnRightDrag(event);
        }
        // The stroke's mesh gets its GL buffers in a deferred step; without running it here the
        // next frame could lack the fill.
        GLTaskQueue().RunAll();
    }

    // Corners of a closed polygon, the first not repeated at the end. With 64 corners its area is
    // about 3.137 r² rather than 3.142 r², so the tests compare against PolygonArea and not
    // against the circle's formula.
    std::vector<glm::dvec2> Circle(const glm::dvec2& centre, double radius, int corners = 64) const {
        std::vector<glm::dvec2> points;
        for (int i = 0; i < corners; ++i) {
            const double a = 2.0 * glm::pi<double>() * i / corners;
            points.push_back(centre + radius * glm::dvec2(std::cos(a), std::sin(a)));
        }
        return points;
    }
    glm::dvec2 BodyCentre() const { return {Area().ScaleX / 2, Area().ScaleY / 2}; }

    // Pixels within 3 of the colour, and their body positions.
    std::vector<glm::dvec2> PixelsOf(const Rgb& colour) const {
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        // Reads whatever was drawn last. Four bytes a pixel keep each row a multiple of four, so
        // GL's default packing adds no padding.
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<glm::dvec2> found;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const unsigned char* p = &pixels[size_t((y * Size + x) * 4)];
                // Bytes are promoted to int before the subtraction, so a negative difference is
                // handled by abs. Alpha is not compared.
                if (std::abs(p[0] - colour[0]) <= 3 && std::abs(p[1] - colour[1]) <= 3 &&
                    std::abs(p[2] - colour[2]) <= 3)
                    found.push_back(BodyAtPixel(x, y));
            }
        return found;
    }
    int CountOfColour(const Rgb& colour) const { return int(PixelsOf(colour).size()); }

    // The slice `offset` slices from the shown one, its number checked.
    void GoToSliceFromShown(int32_t shown, int32_t offset) {
        // `shown` is a fixed number kept by the caller, not the slice on screen now, so offsets -2
        // and 2 in a row both count from the same slice.
        Area().GoToSlice(shown + offset);
        // ASSERT_EQ returns from the function when it fails, so this helper has to stay void.
        ASSERT_EQ(ShownSlice(), shown + offset) << "the sample area has a slice there";
        view_->OnUpdate();
    }

    std::shared_ptr<SegmentManager> manager_;
    // The test's own reference, besides the one in the manager's list. It must be reset before a
    // weak pointer can show that the segment is gone.
    std::shared_ptr<Segment> segment_;
};

// Shoelace sum over the edges, the last one joining back to the first point. The unit square sums
// to 2 and gives 1; direction does not matter. Loops running opposite ways cancel, so a symmetric
// bow tie gives 0 and the result suits only outlines that do not cross themselves.
double PolygonArea(const std::vector<glm::dvec2>& points) {
    double twice = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const glm::dvec2& a = points[i];
        const glm::dvec2& b = points[(i + 1) % points.size()];
        twice += a.x * b.y - a.y * b.x;
    }
    return std::fabs(twice) / 2;
}

// Distance from the point to the nearest edge of the closed outline.
double DistanceToOutline(const std::vector<glm::dvec2>& outline, const glm::dvec2& p) {
    double nearest = 1e300;
    for (size_t i = 0; i < outline.size(); ++i) {
        const glm::dvec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        const glm::dvec2 d = b - a;
        // Position of the nearest point along the edge, clamped to its ends: for an edge from
        // (0,0) to (10,0) and p = (13,4), 1.3 becomes 1 and the distance is 5. The tiny floor
        // avoids 0/0 when two corners coincide; t is then 0.
        const double t = std::clamp(glm::dot(p - a, d) / std::max(glm::dot(d, d), 1e-300), 0.0, 1.0);
        nearest = std::min(nearest, glm::distance(p, a + t * d));
    }
    return nearest;
}

// Counts cover the whole window and some must be zero, so nothing else drawn may come within 3 of
// this in all three channels.
const Rgb Green{20, 230, 40};

} // namespace

// Follows one segment through an open stroke, a dropped one, a finished one and a second contour
// on the next slice, always comparing with the first circle's area in pixels.
TEST_F(SegmentContourGLTest, AClosedStrokeIsDrawnLiveThenFillsItsInsideOnItsSliceOnlyNotTwoSlicesAwayNorFromTheNext) {
    SetUpContouring(Green);
    const int32_t k = ShownSlice();
    const double radius = Area().ScaleX / 8;
    const auto circle = Circle(BodyCentre(), radius);

    // Before the release only the path shows, as a line in the segment's colour.
    Stroke(circle, false);
    DrawAxialFrame();
    const int line = CountOfColour(Green);
    EXPECT_GT(line, 50) << "the path is drawn while the button is held";
    const double expected = PolygonArea(circle) * PixelsPerBodyArea();
    // A line grows with the radius but a fill with its square, so a count under a third of the
    // area tells the path from a filled shape.
    EXPECT_LT(line, expected / 3) << "a line, not yet the fill";
    EXPECT_TRUE(segment_->GetContours().empty());

    // A release the view never saw: the next move without the button drops the stroke.
    MouseEventArgs hover;
    view_->OnMouseMove(hover);
    EXPECT_TRUE(manager_->StrokePoints().empty());
    DrawAxialFrame();
    EXPECT_EQ(CountOfColour(Green), 0);

    // The same circle again: exactly one contour afterwards shows that the dropped stroke left
    // none behind.
    Stroke(circle);
    ASSERT_EQ(segment_->GetContours().size(), 1u);
    EXPECT_TRUE(manager_->StrokePoints().empty());
    DrawAxialFrame();
    const auto filled = PixelsOf(Green);
    EXPECT_NEAR(double(filled.size()), expected, expected * 0.1);
    for (const glm::dvec2& p : filled)
        EXPECT_LT(glm::distance(p, BodyCentre()), radius * 1.1) << "filled only inside the stroke";

    // Its slab lies on slice k: two slices away nothing of it shows.
    for (int32_t offset : {-2, 2}) {
        GoToSliceFromShown(k, offset);
        DrawAxialFrame();
        EXPECT_EQ(CountOfColour(Green), 0) << "slice " << k + offset;
    }

    // A larger contour on the next slice touches slice k's slab: still only k's own fill on k.
    GoToSliceFromShown(k, 1);
    // Reaches 2.5 radii, 0.31 of the area's width, to the right of the centre, so the box does not
    // cut it there. It also covers ground outside the first circle, so any of it leaking onto
    // slice k would raise the count there.
    Stroke(Circle(BodyCentre() + glm::dvec2(radius, 0.0), radius * 1.5));
    ASSERT_EQ(segment_->GetContours().size(), 2u);
    DrawAxialFrame();
    const int next = CountOfColour(Green);
    // Area does not depend on position, so a circle about the origin gives the expected size.
    EXPECT_NEAR(double(next), PolygonArea(Circle({0, 0}, radius * 1.5)) * PixelsPerBodyArea(), 0.1 * next);
    GoToSliceFromShown(k, 0);
    DrawAxialFrame();
    EXPECT_NEAR(double(CountOfColour(Green)), expected, expected * 0.1) << "slice k shows its own contour alone";
}

TEST_F(SegmentContourGLTest, TwoContoursOnOneSliceFillBothAndEditingTheRowChangesTheSlicePicture) {
    SetUpContouring(Green);
    const double radius = Area().ScaleX / 12;
    // The centres lie four radii apart, leaving a gap of two radii, so the fills cannot overlap
    // and the counts simply add up.
    Stroke(Circle(BodyCentre() - glm::dvec2(2 * radius, 0.0), radius));
    Stroke(Circle(BodyCentre() + glm::dvec2(2 * radius, 0.0), radius));
    ASSERT_EQ(segment_->GetContours().size(), 2u);
    DrawAxialFrame();
    const double one = PolygonArea(Circle({0, 0}, radius)) * PixelsPerBodyArea();
    EXPECT_NEAR(double(CountOfColour(Green)), 2 * one, 0.2 * one);

    // Only the field is written, with no call to the manager; the next frame must pick it up. The
    // colour below works the same way.
    segment_->hidden = true;
    DrawAxialFrame();
    EXPECT_EQ(CountOfColour(Green), 0) << "hidden";
    segment_->hidden = false;

    const Rgb blue{30, 40, 220};
    segment_->color = {30, 40, 220, 255};
    DrawAxialFrame();
    EXPECT_EQ(CountOfColour(Green), 0) << "recoloured";
    EXPECT_NEAR(double(CountOfColour(blue)), 2 * one, 0.2 * one);

    // A later segment drawn over the same place wins; moved before the first, it is covered.
    auto later = std::make_shared<Segment>();
    later->color = {240, 200, 10, 255};
    manager_->AddSegment(later);
    // Without this the next stroke would go to the first segment, which is still selected.
    manager_->Select(later);
    // Exactly the first stroke's circle, so whichever segment is drawn last hides the other
    // completely and the count is either one circle or zero.
    Stroke(Circle(BodyCentre() - glm::dvec2(2 * radius, 0.0), radius));
    DrawAxialFrame();
    EXPECT_NEAR(double(CountOfColour({240, 200, 10})), one, 0.1 * one);
    manager_->MoveDown(later);
    DrawAxialFrame();
    EXPECT_EQ(CountOfColour({240, 200, 10}), 0) << "under the earlier segment, now drawn after it";

    const std::weak_ptr<Segment> gone = segment_;
    // Two strong references remain, the list's and the test's; this drops the first and the reset
    // below the second.
    manager_->RemoveSegment(segment_);
    segment_.reset();
    EXPECT_TRUE(gone.expired()) << "the list held the last reference: the mesh is freed";
    RunDrawPassTasks(true);
    DrawAxialFrame();
    EXPECT_EQ(CountOfColour(blue), 0) << "deleted";
    EXPECT_NEAR(double(CountOfColour({240, 200, 10})), one, 0.1 * one);
}

TEST_F(SegmentContourGLTest, StrokesOfNoAreaOrMadeWhereContouringMayNotDrawAddNothing) {
    SetUpContouring(Green);
    const glm::dvec2 c = BodyCentre();
    const double r = Area().ScaleX / 8;
    struct Case {
        const char* what;
        std::vector<glm::dvec2> stroke;
    };
    // The line cases have up to five points, so counting points would not reject them; they
    // enclose no area. The outside circle does have area, but its rightmost point is 3.875 widths
    // left of the box, so clipping leaves nothing.
    const Case cases[] = {
        {"two points", {c, c + glm::dvec2(r, r)}},
        {"one point held", {c, c, c, c}},
        {"back and forth on a line", {c, c + glm::dvec2(r, 0), c + glm::dvec2(2 * r, 0), c + glm::dvec2(r, 0), c}},
        {"three points on a line", {c, c + glm::dvec2(r, r), c + glm::dvec2(2 * r, 2 * r)}},
        {"wholly outside the body area", Circle({-4 * Area().ScaleX, -4 * Area().ScaleY}, r)},
    };
    for (const Case& test : cases) {
        // The segment is not replaced between cases, since each must leave it empty; a contour
        // added by one would also fail those after it.
        Stroke(test.stroke);
        DrawAxialFrame();
        EXPECT_EQ(CountOfColour(Green), 0) << test.what;
        EXPECT_TRUE(segment_->GetContours().empty()) << test.what;
        EXPECT_FALSE(segment_->HasGeometry()) << test.what;
    }

    // Contouring off, nothing selected, or the 3-D view on (which the drag keeps rotating).
    const auto circle = Circle(c, r);
    // From here one condition is broken at a time and restored before the next, so each stroke has
    // a single reason to add nothing.
    manager_->Contouring = false;
    Stroke(circle);
    manager_->Contouring = true;
    manager_->Select(nullptr);
    Stroke(circle);
    manager_->Select(segment_);
    Settings().Enabled3D = true;
    const double before = Settings().Rotate3DHorizontalDegrees;
    Stroke(circle);
    EXPECT_NE(Settings().Rotate3DHorizontalDegrees, before) << "the 3-D view turned";
    Settings().Enabled3D = false;
    EXPECT_TRUE(segment_->GetContours().empty());
    DrawAxialFrame();
    EXPECT_EQ(CountOfColour(Green), 0);

    // The same stroke with everything in place does add its contour.
    Stroke(circle);
    // Shows that the circle itself was valid, so the empty results above came from the
    // switched-off conditions.
    EXPECT_EQ(segment_->GetContours().size(), 1u);
}

TEST_F(SegmentContourGLTest, SelfCrossingStrokesFillNothingOutsideTheirOutlineAndStrokesLeavingTheAreaAreCutToIt) {
    SetUpContouring(Green);
    const glm::dvec2 c = BodyCentre();
    const double r = Area().ScaleX / 6;
    // A pixel's centre may lie just outside the outline it is drawn for.
    const double pixel = 1.0 / std::sqrt(PixelsPerBodyArea());
    std::vector<glm::dvec2> star;
    for (int i = 0; i < 5; ++i) {
        // Each step turns 144 degrees, visiting 90, 234, 18, 162 and 306: every second corner of a
        // pentagon, which draws a five-pointed star.
        const double a = glm::pi<double>() / 2 + 4.0 * glm::pi<double>() * i / 5;
        star.push_back(c + r * glm::dvec2(std::cos(a), std::sin(a)));
    }
    // Two triangles meeting at the centre and running opposite ways, so their signed areas cancel
    // to zero although the shape does enclose something.
    const std::vector<glm::dvec2> bowTie{c + glm::dvec2(-r, -r), c + glm::dvec2(r, r), c + glm::dvec2(r, -r),
                                         c + glm::dvec2(-r, r)};
    for (const auto& outline : {star, bowTie}) {
        Stroke(outline);
        DrawAxialFrame();
        const auto filled = PixelsOf(Green);
        // Without a minimum, an empty picture would pass the check for pixels outside.
        EXPECT_GT(filled.size(), 100u);
        int outside = 0;
        // Only pixels with winding number zero and more than 1.5 pixels from an edge count as
        // outside. Whether the star's middle is filled is left open.
        for (const glm::dvec2& p : filled)
            if (WindingNumber(outline, p) == 0 && DistanceToOutline(outline, p) > 1.5 * pixel)
                ++outside;
        EXPECT_EQ(outside, 0);
        // A fresh segment for each shape keeps the last fill out of the next count, and leaves an
        // empty one for the corner stroke below.
        manager_->RemoveSegment(segment_);
        segment_ = std::make_shared<Segment>();
        segment_->color = {uint8_t(Green[0]), uint8_t(Green[1]), uint8_t(Green[2]), 255};
        manager_->AddSegment(segment_);
        manager_->Select(segment_);
    }

    // A circle about the box's corner: only its quarter inside the box is kept.
    const auto corner = Circle({0.0, 0.0}, r);
    Stroke(corner);
    const std::vector<SegmentContour> contours = segment_->GetContours();
    ASSERT_EQ(contours.size(), 1u);
    // Compared without tolerance: cut points must lie on the box's edge or within it, never
    // slightly beyond.
    for (const glm::dvec2& p : contours.front().outline) {
        EXPECT_GE(p.x, 0.0);
        EXPECT_GE(p.y, 0.0);
        EXPECT_LE(p.x, Area().ScaleX);
        EXPECT_LE(p.y, Area().ScaleY);
    }
    // The margin is 1% of the full circle, which is 4% of the quarter that is kept.
    EXPECT_NEAR(contours.front().Area(), PolygonArea(corner) / 4, PolygonArea(corner) * 0.01);
    DrawAxialFrame();
    const auto filled = PixelsOf(Green);
    EXPECT_NEAR(double(filled.size()), PolygonArea(corner) / 4 * PixelsPerBodyArea(),
                0.1 * PolygonArea(corner) / 4 * PixelsPerBodyArea());
    for (const glm::dvec2& p : filled) {
        EXPECT_GT(p.x, -1.5 * pixel);
        EXPECT_GT(p.y, -1.5 * pixel);
    }
}

// Uses the 3-D fixture, so the stroke helpers above are not available and the drag is built by
// hand. The contour is drawn in the axial view, then its projected centre is sampled in 3-D frames
// after each change.
TEST_F(AtlasView3DGLTest, AContourShowsInTheThreeDViewWhereItProjectsAndFollowsHideRecolourAndDelete) {
    IgnoreModels = true;
    LoadScene(false);
    ShowEveryStructure(false);
    RunDrawPassTasks(true);
    const auto manager = view_->GetSegmentManager();
    auto segment = std::make_shared<Segment>();
    segment->color = {240, 20, 20, 255};
    manager->AddSegment(segment);
    manager->Select(segment);
    manager->Contouring = true;

    // Drawn on the axial view alone, as contouring needs.
    Settings().Enabled2D = true;
    // While the 3-D view is on, a right drag turns it instead of contouring, so it is switched off
    // for the stroke.
    Settings().Enabled3D = false;
    view_->OnUpdate();
    const BodyArea& area = Area();
    const glm::dvec2 centre(area.ScaleX / 2, area.ScaleY / 2);
    const double radius = area.ScaleX / 6;
    const DrawSettings& s = Settings();
    const glm::dmat4 frame = glm::translate(glm::dmat4(1.0), glm::dvec3(s.TranslateX2D, s.TranslateY2D, 0)) *
                             area.viewTransform2D * area.rotationTransform2D * area.bodyTransform;
    // Runs to 48 inclusive: 48 drag moves, then a release back at the starting point.
    for (int i = 0; i <= 48; ++i) {
        const double a = 2.0 * glm::pi<double>() * i / 48;
        const glm::dvec4 at = frame * glm::dvec4(centre + radius * glm::dvec2(std::cos(a), std::sin(a)), 0.0, 1.0);
        MouseEventArgs event;
        event.x = at.x;
        event.y = at.y;
        const bool last = i == 48;
        event.right = !last;
        event.kind = last ? MouseRightClick : MouseRightDrag;
        event.dragStart = i == 0;
        event.dragEnd = last;
        view_->OnRightDrag(event);
    }
    GLTaskQueue().RunAll();
    ASSERT_EQ(segment->GetContours().size(), 1u);
    const double depth = segment->GetContours().front().depth;

    Settings().Enabled2D = false;
    Settings().Enabled3D = true;
    // The contour's centre and a point well outside it, through the 3-D view's matrices.
    const auto windowOf = [&](const glm::dvec2& body) {
        const glm::dvec4 scene = area.bodyTransform * glm::dvec4(body, depth, 1.0);
        // The matrices are read when the lambda is called, through the reference to the area; both
        // calls come after the first 3-D frame.
        const glm::dvec4 clip = area.savedProjection3D * area.savedModelview3D * scene;
        const glm::dvec2 ndc(clip.x / clip.w, clip.y / clip.w);
        // Maps -1..1 onto the viewport: with origin 0 and width 400, 0 lands on pixel 200.
        return glm::ivec2(int(area.savedViewport3D[0] + (ndc.x + 1) / 2 * area.savedViewport3D[2]),
                          int(area.savedViewport3D[1] + (ndc.y + 1) / 2 * area.savedViewport3D[3]));
    };
    // Mean of a 5 by 5 block, so a single odd pixel does not decide the result. The division by 25
    // rounds down.
    const auto patch = [&](const glm::ivec2& at) {
        Rgb sum{0, 0, 0};
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const Rgb p = Pixel(at.x + dx, at.y + dy);
                for (size_t c = 0; c < 3; ++c)
                    sum[c] += p[c];
            }
        for (int& c : sum)
            c /= 25;
        return sum;
    };
    Draw3DFrame();
    const glm::ivec2 inside = windowOf(centre);
    // 2.5 radii is 0.42 of the width, so the point is well clear of the contour yet still inside
    // the body area.
    const glm::ivec2 outside = windowOf(centre + glm::dvec2(2.5 * radius, 0.0));
    // The block reaches two pixels each way and must stay inside the window.
    ASSERT_TRUE(inside.x > 2 && inside.x < Size - 3 && inside.y > 2 && inside.y < Size - 3);
    const Rgb red = patch(inside);
    EXPECT_GT(red[0], 60);
    // Shading may change the brightness, so the ratio of the channels is tested and not the exact
    // colour.
    EXPECT_GT(red[0], 3 * std::max(red[1], red[2])) << "the segment's red where the contour projects";
    const Rgb beside = patch(outside);
    // The floor of 5 keeps the limit at 15 or more; on a black background 0 < 0 would fail.
    EXPECT_LT(beside[0], 3 * std::max({beside[1], beside[2], 5})) << "not beside it";

    segment->hidden = true;
    Draw3DFrame();
    // Kept as the picture without the segment; the frame after deletion must equal it.
    const Rgb hidden = patch(inside);
    EXPECT_LT(hidden[0], 20) << "hidden";
    segment->hidden = false;

    segment->color = {20, 20, 240, 255};
    Draw3DFrame();
    const Rgb blue = patch(inside);
    EXPECT_GT(blue[2], 3 * std::max(blue[0], blue[1])) << "recoloured";

    const std::weak_ptr<Segment> gone = segment;
    // Removed while still selected, so the expiry check below also shows that the selection does
    // not keep the segment alive.
    manager->RemoveSegment(segment);
    segment.reset();
    EXPECT_TRUE(gone.expired());
    RunDrawPassTasks(true);
    Draw3DFrame();
    // Exact equality is possible because the view and the sampled spot are unchanged since the
    // hidden frame.
    EXPECT_EQ(patch(inside), hidden) << "deleted: as when hidden";
}
