// Bezier objects: the object list, containment, nearness and hit tests, cuts, overlap,
// distance, outline building, the point order and the outline list; and the slice record's
// layer groups.
#include <gtest/gtest.h>

#include <limits>

#include "BodyAreaTestSupport.h"
#include "render/DrawSettings.h"

namespace {

using BezierObjectTest = AtlasViewTest;

// Exercises the geometry of outlines on hand-made shapes small enough to work out on paper.
// MakeObject builds an object, ties it to the element of its structure id with both sides shown,
// and computes the bounds last because they depend on the outline. Objects made with the same id
// share one element, so changing its highlight or shown sides affects them together. Several
// results also depend on globals such as Midline and the shared draw settings, which a test sets
// before it calls the geometry.
BezierObject* MakeObject(std::vector<glm::vec2> outline, int32_t id = 7, int32_t kind = 1) {
    BezierObject* object = CreateBezierObject();
    object->structureId = id;
    object->kind = kind;
    object->outline = std::move(outline);
    object->element = Element::Lookup(id, true);
    object->element->shownLeft = object->element->shownRight = true;
    Element::AddOutline(object->element, object);
    object->UpdateBounds();
    return object;
}

// Corners run around the shape and the first is not repeated at the end; the closing edge from
// last to first is implied.
std::vector<glm::vec2> Square(float left, float bottom, float right, float top) {
    return {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
}

// The edge cases fix which end of an edge counts. At (5, 10) the right edge includes its upper end
// and gives one crossing, so the point is inside; at (5, 0) the lower end is left out and there is
// none.
TEST_F(BezierObjectTest, ContainsPoint) {
    BezierObject* line = MakeObject({{0, 0}, {10, 10}});
    BezierObject* square = MakeObject(Square(0, 0, 10, 10));
    struct Case {
        const char* what;
        BezierObject* object;
        glm::vec2 point;
        bool inside;
    } cases[] = {
        {"two points never contain", line, {5, 5}, false},
        {"inside", square, {5, 5}, true},
        {"outside", square, {15, 5}, false},
        // On the top edge only the right edge counts: the horizontal edge never does.
        {"on the top edge", square, {5, 10}, true},
        {"on the bottom edge", square, {5, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->ContainsPoint(c.point.x, c.point.y), c.inside) << c.what;
}

TEST_F(BezierObjectTest, HitTest) {
    // The hit distance depends on the zoom in these shared settings, so they must exist before the
    // first HitTest.
    SharedDrawSettings = std::make_shared<DrawSettings>();
    // An open line is hit by distance, up to 3 / zoom: at zoom 2 that is 1.5, so a point 2 away
    // misses. The point (-2, 2) is about 2.83 from the end (0, 0) and hits; (13.5, 0) is 3.5 past
    // the other end and misses.
    BezierObject* open = MakeObject({{0, 0}, {10, 0}}, 7, OpenLine);
    // An L shape: its box holds (8, 8), the outline does not.
    BezierObject* closed = MakeObject({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, 8);
    // The tested point (5, 5) lies inside this square, so the chain key alone makes it miss.
    BezierObject* chained = MakeObject(Square(0, 0, 10, 10), 9);
    chained->chainKey = 1;
    struct Case {
        const char* what;
        BezierObject* object;
        float zoom;
        glm::vec2 point;
        bool hit;
    } cases[] = {
        {"near a segment", open, 1, {5, 2.9f}, true},
        {"beyond 3 / zoom of a segment", open, 1, {5, 3.1f}, false},
        {"near a vertex, off the segment", open, 1, {-2, 2}, true},
        {"past the end", open, 1, {13.5f, 0}, false},
        {"zoom 2 halves the distance", open, 2, {5, 2}, false},
        {"closed: inside", closed, 1, {2, 8}, true},
        {"closed: in the box, outside the outline", closed, 1, {8, 8}, false},
        {"closed: near but outside", closed, 1, {11, 2}, false},
        {"chained objects are never hit", chained, 1, {5, 5}, false},
    };
    for (const Case& c : cases) {
        SharedDrawSettings->Zoom2D = c.zoom;
        EXPECT_EQ(c.object->HitTest(c.point.x, c.point.y), c.hit) << c.what;
    }
}

// With the midline at 50 the square's left edge is at x = 40 and its right edge at 60. When the
// right side is hidden, one crossing remains and there is no second one to close a span, so the
// result is empty. Highlighting overrides the hidden side.
TEST_F(BezierObjectTest, CutsFollowTheShownSides) {
    Midline = 50;
    BezierObject* square = MakeObject(Square(40, 0, 60, 10));
    square->element->shownRight = false;
    struct Case {
        const char* what;
        bool highlighted;
        bool shownRight;
        size_t spans;
    } cases[] = {
        {"left only: the edge starting right is skipped", false, false, 0},
        {"highlighted: every edge", true, false, 2},
        {"both sides", false, true, 2},
    };
    for (const Case& c : cases) {
        square->element->highlighted = c.highlighted;
        square->element->shownRight = c.shownRight;
        // A new entry per case, so spans of the previous case cannot add to the count.
        SpanEntry entry;
        square->CutAtY(5, entry);
        ASSERT_EQ(entry.spans.size(), c.spans) << c.what;
        // A span is two points of position and depth: 40 and 60 where the cut at y = 5 meets the
        // sides, both at the object's slab depth. The square yields this same span twice.
        for (const auto& span : entry.spans)
            EXPECT_EQ(span, (std::array<float, 4>{40, square->slabDepth, 60, square->slabDepth})) << c.what;
    }
}

TEST_F(BezierObjectTest, VerticalEdgesCrossTheCoronalCutOnly) {
    Midline = 50;
    BezierObject* triangle = MakeObject({{0, 0}, {0, 10}, {10, 5}});
    SpanEntry coronal;
    // The cut at y = 5 meets the vertical edge at x = 0 and the tip at (10, 5), which gives 0 to
    // 10.
    triangle->CutAtY(5, coronal);
    ASSERT_FALSE(coronal.spans.empty()) << "the vertical edge gives the lower end";
    EXPECT_EQ(coronal.spans[0][0], 0.0f);
    EXPECT_EQ(coronal.spans[0][2], 10.0f);
    SpanEntry sagittal;
    triangle->CutAtX(0, sagittal);
    EXPECT_TRUE(sagittal.spans.empty()) << "the vertical edge lies on the cut and is ignored";
    SpanEntry across;
    // For a cut at fixed x the span holds y values. The slanted edges run from y = 0 and y = 10 to
    // the tip at y = 5, so halfway along they are at 2.5 and 7.5.
    triangle->CutAtX(5, across);
    ASSERT_FALSE(across.spans.empty());
    EXPECT_EQ(across.spans[0][0], 2.5f);
    EXPECT_EQ(across.spans[0][2], 7.5f);
}

TEST_F(BezierObjectTest, AUShapeCutAcrossBothArmsGivesTwoSpans) {
    Midline = 50;
    // Arms x 0..2 and 8..10, joined below y = 2.
    BezierObject* u = MakeObject({{0, 0}, {10, 0}, {10, 10}, {8, 10}, {8, 2}, {2, 2}, {2, 10}, {0, 10}});
    SpanEntry entry;
    // The outline meets y = 6 at x = 10, 8, 2 and 0, in that order. The crossings must be sorted
    // before pairing, giving 0 to 2 and 8 to 10 and leaving the gap between the arms open.
    u->CutAtY(6, entry);
    ASSERT_EQ(entry.spans.size(), 2u);
    EXPECT_EQ(entry.spans[0][0], 0.0f);
    EXPECT_EQ(entry.spans[0][2], 2.0f);
    EXPECT_EQ(entry.spans[1][0], 8.0f);
    EXPECT_EQ(entry.spans[1][2], 10.0f);
}

// The sides are bits: 1 for left of the midline, 2 for right, 3 for both. An outline lying exactly
// on x = 50 belongs to neither side and gives 0.
TEST_F(BezierObjectTest, OverlapSides) {
    Midline = 50;
    BezierObject* a = MakeObject(Square(40, 0, 60, 10), 7);
    struct Case {
        const char* what;
        std::vector<glm::vec2> other;
        int32_t sides;
    } cases[] = {
        {"apart", Square(100, 0, 110, 10), 0},
        {"left only", Square(42, 2, 48, 8), 1},
        {"right only", Square(52, 2, 58, 8), 2},
        {"both", Square(42, 2, 58, 8), 3},
        {"on the midline", {{50, 2}, {50, 8}, {50, 5}}, 0},
    };
    for (const Case& c : cases) {
        BezierObject* b = MakeObject(c.other, 8);
        const ReportEntry entry = a->Overlap(*b);
        EXPECT_EQ(entry.sides, c.sides) << c.what;
        // The same object is used for the whole table, so this also checks that Overlap clears the
        // flag left by an earlier case.
        EXPECT_EQ(a->leftOverlap, (c.sides & 1) != 0) << c.what;
        // The entry describes the object the call was made on, not the one passed in, which has id
        // 8.
        EXPECT_EQ(entry.id, 7);
        EXPECT_EQ(entry.element, a->element);
    }
}

TEST_F(BezierObjectTest, DistanceTo) {
    view_->LoadScene(3);
    BodyArea& area = Area();
    // The slices are added by hand and the range is set to match, so that slice 2 can become the
    // cursor slice.
    for (int32_t n = 1; n <= 3; ++n)
        area.slices.push_back(new BodyAreaSlice(&area, 3, n));
    area.SliceStart = 1;
    area.SliceEnd = 3;
    area.GoToSlice(2);
    Midline = 50;
    BezierObject* onCursor = MakeObject(Square(40, 0, 48, 10));
    onCursor->sliceNumber = 2;
    onCursor->depth = 2;
    BezierObject* below = MakeObject(Square(40, 0, 48, 10));
    below->sliceNumber = 3;
    below->depth = 3;
    // Both objects use the default id 7 and so share this element: the right side is hidden for
    // both.
    onCursor->element->shownRight = false;
    // The largest double stands for "cannot be picked", so a real distance is always smaller in a
    // search for the nearest.
    constexpr double Largest = std::numeric_limits<double>::max();
    struct Case {
        const char* what;
        BezierObject* object;
        glm::dvec3 point;
        bool highlighted;
        double distance;
    } cases[] = {
        {"the hidden side", onCursor, {60, 5, 2}, false, Largest},
        {"the hidden side, highlighted", onCursor, {60, 5, 2}, true, 12.0},
        {"inside on the cursor slice", onCursor, {45, 5, 9}, false, 0.0},
        {"inside on another slice", below, {45, 5, 9}, false, 6.0},
        {"outside: the nearest segment", onCursor, {30, 5, 2}, false, 10.0},
        {"outside: the nearest point", onCursor, {37, 14, 2}, false, 5.0},
    };
    // On the cursor slice depth does not count, so an inside point gives 0 even at z = 9; on
    // another slice it is the depth difference, 9 - 3 = 6. Outside, (30, 5) is 10 from the edge x
    // = 40, and (37, 14) is 3 and 4 from the corner (40, 10), so 5. The highlighted case measures
    // from x = 60 to the edge at 48, which is 12.
    for (const Case& c : cases) {
        c.object->element->highlighted = c.highlighted;
        EXPECT_DOUBLE_EQ(c.object->DistanceTo(c.point), c.distance) << c.what;
    }
}

// Four control points with one repeat leave three outline points and a fill. Two points enclose no
// area, so Build returns false and leaves the outline empty.
TEST_F(BezierObjectTest, BuildDropsRepeatedPoints) {
    BezierObject* object = CreateBezierObject();
    for (glm::vec2 point : {glm::vec2{1, 1}, glm::vec2{1, 1}, glm::vec2{2, 2}, glm::vec2{3, 1}})
        object->controlPoints.Append(point);
    ASSERT_TRUE(object->Build());
    EXPECT_EQ(object->outline, (std::vector<glm::vec2>{{1, 1}, {2, 2}, {3, 1}}));
    EXPECT_FALSE(object->fillPrimitives.empty());
    BezierObject* few = CreateBezierObject();
    few->controlPoints.Append({1, 1});
    few->controlPoints.Append({2, 2});
    EXPECT_FALSE(few->Build());
    EXPECT_TRUE(few->outline.empty());
}

// A later coordinate decides only when the earlier ones are equal. Equal points give false, as the
// strict ordering used by standard sorting and ordered containers requires.
TEST(BezierPointsTest, ComparePointsOrdersByXThenYThenZ) {
    struct Case {
        glm::dvec3 a, b;
        bool before;
    } cases[] = {
        {{1, 9, 9}, {2, 0, 0}, true},  {{2, 0, 0}, {1, 9, 9}, false}, {{1, 1, 9}, {1, 2, 0}, true},
        {{1, 2, 0}, {1, 1, 9}, false}, {{1, 1, 1}, {1, 1, 2}, true},  {{1, 1, 1}, {1, 1, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComparePoints(c.a, c.b), c.before);
}

TEST(BezierPointsTest, DoubleLinkedListStaysCircular) {
    DoubleLinkedList<int> list;
    // The second round checks that a cleared list can be filled again from the start.
    for (int round = 0; round < 2; ++round) {
        for (int value = 1; value <= 4; ++value) {
            list.Append(value);
            ASSERT_EQ(list.Count(), value);
            // Forward from the first node runs through every value in order and back to it.
            auto* node = list.First();
            // After as many steps as there are values, the node must be the first again; the last
            // node is reached directly as the first one's previous. Appending leaves the current
            // node on the first.
            for (int k = 1; k <= value; ++k, node = node->next)
                EXPECT_EQ(node->value, k);
            EXPECT_EQ(node, list.First());
            EXPECT_EQ(list.First()->previous->value, value);
            EXPECT_EQ(list.Current(), list.First());
        }
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.First(), nullptr);
    }
}

TEST_F(BezierObjectTest, DeleteRemovesEveryEntryAndTheElementsReference) {
    BezierObject* object = MakeObject(Square(0, 0, 1, 1), 7);
    object->chainKey = 2;
    // Adding it again with a chain key also enters it in the element's chain index, which the
    // deletion has to empty.
    Element::AddOutline(object->element, object);
    // Creation already listed the object, so this makes a second entry; the deletion must remove
    // both.
    BezierObjects().push_back(object);
    BezierObject* other = MakeObject(Square(0, 0, 1, 1), 7);
    // Kept beforehand, since the object may not be read once it is deleted.
    Element* element = object->element;
    BezierObject* pointer = object;
    // The pointer is passed by reference and set to null. Other copies, such as object here, still
    // hold the old address and must not be used.
    DeleteBezierObject(pointer);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(BezierObjects(), std::vector<BezierObject*>{other});
    EXPECT_EQ(element->outlines, std::vector<BezierObject*>{other});
    EXPECT_TRUE(element->outlineIndex.empty());
    BezierObject* none = nullptr;
    // A null pointer is accepted and leaves the list unchanged.
    DeleteBezierObject(none);
    EXPECT_EQ(BezierObjects().size(), 1u);
}

TEST_F(BezierObjectTest, AddOutlineNamesTheElementAndIndexesChains) {
    BezierObject* object = CreateBezierObject();
    object->structureId = 42;
    object->name = "Vagus nerve";
    object->chainKey = 3;
    object->linkKey = 5;
    Element* element = Element::Lookup(42, true);
    Element::AddOutline(element, object);
    // A null outline is ignored, so the element still has one outline below.
    Element::AddOutline(element, nullptr);
    ASSERT_NE(element->nameRecord, nullptr);
    EXPECT_EQ(element->nameRecord->name, "Vagus nerve");
    EXPECT_EQ(element->nameRecord->element, element);
    EXPECT_EQ(element->outlines.size(), 1u);
    // The index is keyed first by chain key, then by link key. If either were missing, operator[]
    // would create an empty list and the comparison would fail.
    EXPECT_EQ(element->outlineIndex[3][5], std::vector<BezierObject*>{object});
}

TEST_F(BezierObjectTest, SliceLayerGroups) {
    BodyAreaSlice slice(nullptr, 3, 10);
    BezierObject* a = MakeObject(Square(0, 0, 1, 1), 7);
    BezierObject* b = MakeObject(Square(0, 0, 1, 1), 8);
    BezierObject* c = MakeObject(Square(0, 0, 1, 1), 9);
    BezierObject* reserved = MakeObject(Square(0, 0, 1, 1), ReservedStructureId);
    // Layers 0 and 2 are used, so the group list grows to three and group 1 exists but stays
    // empty. The reserved object has layer 1 and still must not appear there, in the object list
    // or in ContainsElement.
    a->layer = 0;
    b->layer = 2;
    c->layer = 2;
    reserved->layer = 1;
    for (BezierObject* object : {a, b, reserved, c})
        slice.AddObject(object);
    ASSERT_EQ(slice.layers.size(), 3u);
    EXPECT_EQ(slice.layers[0]->objects, std::vector<BezierObject*>{a});
    EXPECT_TRUE(slice.layers[1]->objects.empty());
    EXPECT_EQ(slice.layers[2]->objects, (std::vector<BezierObject*>{b, c}));
    EXPECT_EQ(slice.layers[2]->layerIndex, 2);
    EXPECT_EQ(slice.reservedObjects, std::vector<BezierObject*>{reserved});
    EXPECT_EQ(slice.objects, (std::vector<BezierObject*>{a, b, c}));
    EXPECT_TRUE(slice.ContainsElement(8));
    EXPECT_FALSE(slice.ContainsElement(ReservedStructureId));
    EXPECT_FALSE(slice.ContainsElement(99));

    // Two outlines of one structure: the smaller distance stays.
    Midline = 50;
    // The third object now belongs to the second one's element, with its square at x 5 to 6. From
    // x = 3 both squares are 2 away, so the preset 100 drops to 2.
    c->structureId = 8;
    c->element = b->element;
    c->outline = Square(5, 0, 6, 1);
    std::map<Element*, double> nearby{{b->element, 100.0}};
    CollectNearbyOutlines(slice.layers, {3, 0.5, 0}, 50.0, nearby);
    EXPECT_DOUBLE_EQ(nearby[b->element], 2.0);
    EXPECT_DOUBLE_EQ(nearby[a->element], 2.0);
    std::map<Element*, double> none;
    // With a limit of 1 the outlines at distance 2 are too far, and no entry is made for them.
    CollectNearbyOutlines(slice.layers, {3, 0.5, 0}, 1.0, none);
    EXPECT_TRUE(none.empty());
    // This pointer is global, so it is cleared before the outlines of this test go out of use.
    PreviousAddedOutline = nullptr;
}

} // namespace
