// The model queries on a closed unit cube and an open square: distances, ray picks, segment
// tests, report hits by side and the cuts' spans.
#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkExtractEdges.h>
#include <vtkLinearExtrusionFilter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkPolygon.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "AtlasTestSupport.h"
#include "ModelTestSupport.h"
#include "atlas/AtlasViewState.h"
#include "atlas/BezierObject.h"
#include "atlas/BodyAreaSlice.h"
#include "render/DrawSettings.h"
#include "tools/atlasgen/SampleAtlasFixture.h"
#include "tools/atlasgen/SampleShapes.h"

namespace {

using ElementQueriesTest = AtlasTablesTest;
// The distance that stands for "nothing found", larger than any real one, so a plain smaller-than
// comparison needs no special case.
constexpr double Largest = std::numeric_limits<double>::max();

// The ends must differ, since a zero direction cannot be normalized. From z = 0.5 to z = 2 the
// middle is at 1.25 and the far end at 1000002.
SegmentRecord Segment(const glm::dvec3& start, const glm::dvec3& end) {
    const glm::dvec3 unit = glm::normalize(end - start);
    return {start - unit * 1e6, start, (start + end) / 2.0, end, end + unit * 1e6};
}

TEST_F(ElementQueriesTest, MinDistanceAndCollectNearby) {
    // The cube runs from 0 to 1 on each axis. Its nearest mesh point to (3, 0, 0) is the corner
    // (1, 0, 0), at distance 2, so a radius of 2.5 finds it and 1.5 does not.
    Element* cube = ElementWithModels(1, {UnitCube()});
    // A model without a mesh has no point locator.
    Element* empty = ElementWithModels(2, {std::make_shared<ComplexObject>()});
    // The create flag makes an element with no models at all, a different case from a model that
    // has no mesh.
    Element* none = Element::Lookup(3, true);
    struct Case {
        const char* what;
        Element* element;
        glm::dvec3 point;
        double radius;
        double distance;
    } cases[] = {
        {"within the radius: the nearest mesh point", cube, {3, 0, 0}, 2.5, 2.0},
        {"beyond the radius", cube, {3, 0, 0}, 1.5, Largest},
        {"no point locator", empty, {0, 0, 0}, 100, Largest},
        {"no models", none, {0, 0, 0}, 100, Largest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Element::MinDistance(c.element, c.point, c.radius), c.distance) << c.what;

    for (Element* element : {cube, empty, none})
        element->shownLeft = true;
    // CollectNearby walks the set of visible elements and not the flags. After a flag changes, the
    // counter is raised and the set is updated before the next walk.
    ++VisibilityCounter;
    Element::UpdateVisibleSet();
    std::map<Element*, double> nearby;
    // The fourth component is the search radius.
    Element::CollectNearby(nearby, {3, 0, 0, 1.5});
    EXPECT_TRUE(nearby.empty());
    Element::CollectNearby(nearby, {3, 0, 0, 2.5});
    // The size is checked before the map is indexed, because indexing a missing key would add an
    // entry of its own.
    ASSERT_EQ(nearby.size(), 1u);
    EXPECT_EQ(nearby[cube], 2.0);
    // The same map is passed on, so each call merges into the earlier results. From x = 4 the
    // distance is 3 and the stored 2 stays; from x = 2 it is 1 and replaces it.
    Element::CollectNearby(nearby, {4, 0, 0, 10});
    EXPECT_EQ(nearby[cube], 2.0) << "the smaller distance stays";
    Element::CollectNearby(nearby, {2, 0, 0, 10});
    EXPECT_EQ(nearby[cube], 1.0);
    EXPECT_EQ(nearby.count(empty) + nearby.count(none), 0u);
    // Switched off: not walked.
    cube->shownLeft = false;
    // Without a new update the set would still hold the cube, which was visible at the last one.
    ++VisibilityCounter;
    Element::UpdateVisibleSet();
    // A new map is used, since the old one still has the cube from the earlier calls.
    std::map<Element*, double> hidden;
    Element::CollectNearby(hidden, {2, 0, 0, 10});
    EXPECT_TRUE(hidden.empty());
}

TEST_F(ElementQueriesTest, PickClosestKeepsTheFirstOfEqualHits) {
    Element* cube = ElementWithModels(1, {UnitCube()});
    Element* miss = ElementWithModels(2, {MakeComplexObject(BoxText({5, 5, 5}, {6, 6, 6}))});
    // The ray runs along z through the cube and first meets it at z = 0, which is 5 from the
    // start. Candidates are compared by their distance from the start: z = 4 is 9 away and loses,
    // z = -4 is 1 away and wins.
    const glm::dvec3 start(0.5, 0.5, -5);
    const glm::dvec3 end(0.5, 0.5, 5);
    const glm::dvec3 hit(0.5, 0.5, 0);
    struct Case {
        const char* what;
        Element* element;
        glm::dvec3 best;
        // The result tells whether the ray met the element, not whether the best point changed.
        // Three of the cases return true and keep the old point.
        bool result;
        glm::dvec3 after;
    } cases[] = {
        {"farther best is replaced", cube, {0.5, 0.5, 4}, true, hit},
        {"equally near best is kept", cube, {0.5, 0.5, -5 + 5.0}, true, {0.5, 0.5, 0}},
        {"equal distance elsewhere is kept", cube, {5.5, 0.5, -5}, true, {5.5, 0.5, -5}},
        {"nearer best is kept", cube, {0.5, 0.5, -4}, true, {0.5, 0.5, -4}},
        {"a miss changes nothing", miss, {0.5, 0.5, 4}, false, {0.5, 0.5, 4}},
    };
    for (const Case& c : cases) {
        // PickClosest changes the point it is given, so the case's own value is copied first.
        glm::dvec3 best = c.best;
        EXPECT_EQ(Element::PickClosest(c.element, start, end, best), c.result) << c.what;
        EXPECT_NEAR(best.x, c.after.x, 1e-9) << c.what;
        EXPECT_NEAR(best.y, c.after.y, 1e-9) << c.what;
        EXPECT_NEAR(best.z, c.after.z, 1e-9) << c.what;
    }
}

TEST_F(ElementQueriesTest, SegmentTests) {
    Element* cube = ElementWithModels(1, {UnitCube()});
    Element* quad = ElementWithModels(2, {MakeComplexObject(OpenQuadText())});
    // The inside test expects false for both segments on the square, which only makes sense while
    // its mesh counts as open.
    ASSERT_TRUE(quad->models[0]->IsOpen());
    struct Case {
        const char* what;
        Element* element;
        SegmentRecord segment;
        // The two answers are independent. A segment from x = 0.3 to 0.7 crosses no face yet is
        // inside, while one through the open square crosses the mesh but has no inside to be in.
        bool hits;
        bool inside;
    } cases[] = {
        {"crossing a face", cube, Segment({0.5, 0.5, 0.5}, {0.5, 0.5, 2}), true, true},
        {"wholly inside", cube, Segment({0.3, 0.5, 0.5}, {0.7, 0.5, 0.5}), false, true},
        {"outside, its line through the cube", cube, Segment({2, 0.5, 0.5}, {3, 0.5, 0.5}), false, false},
        {"beside", cube, Segment({2, 2, 2}, {3, 2, 2}), false, false},
        {"through the open square", quad, Segment({0.5, 0.5, 0}, {0.5, 0.5, 1}), true, false},
        {"between the open square's sides", quad, Segment({0.5, 0.5, 0.2}, {0.5, 0.5, 0.3}), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Element::SegmentHitsModels(c.element, c.segment.start, c.segment.end), c.hits) << c.what;
        // The far points are passed as well, because a segment wholly inside meets no face between
        // its own ends. They must not turn an outside segment into a hit: the line from x = 2 to 3
        // passes through the cube only when it is extended.
        EXPECT_EQ(Element::SegmentInsideModel(c.element, c.segment.farStart, c.segment.start, c.segment.end,
                                              c.segment.farEnd),
                  c.inside)
            << c.what;
    }
}

TEST_F(ElementQueriesTest, TestSegmentsSidesAndText) {
    // Splits the unit cube in the middle: a hit at x = 0.2 sets side bit 1, a hit at x = 0.8 sets
    // bit 2, and both together give 3.
    Midline = 0.5f;
    DiagnosticRecord record;
    record.text = "record text";
    // The elements only point to these two local records, so the pointers are cleared at the end
    // of the test, before the records go away.
    StructureNameRecord name;
    name.name = "Cube";
    Element* unnamed = ElementWithModels(1, {UnitCube()});
    Element* named = ElementWithModels(2, {UnitCube()});
    named->nameRecord = &name;
    Element* recorded = ElementWithModels(3, {UnitCube()});
    recorded->nameRecord = &name;
    recorded->diagnosticInfo = &record;
    // Boxes are given as the three least coordinates followed by the three greatest.
    const std::array<double, 6> around{-1, -1, -1, 2, 2, 2};
    const std::array<double, 6> apart{5, 5, 5, 6, 6, 6};
    // Shares only the corner (1, 1, 1) with the cube. Boxes that merely touch count as
    // overlapping, so the segments are still tested.
    const std::array<double, 6> touching{1, 1, 1, 2, 2, 2};
    const SegmentRecord left = Segment({0.2, 0.5, -1}, {0.2, 0.5, 2});
    const SegmentRecord right = Segment({0.8, 0.5, -1}, {0.8, 0.5, 2});
    // Lies exactly on the midline. Paired with a left segment it must give 3, so a hit on the
    // midline has to supply at least the right side's bit.
    const SegmentRecord middle = Segment({0.5, 0.5, -1}, {0.5, 0.5, 2});
    const SegmentRecord away = Segment({3, 3, 3}, {4, 3, 3});
    struct Case {
        const char* what;
        Element* element;
        std::array<double, 6> box;
        std::vector<SegmentRecord> segments;
        // Here -1 is a mark for the loop below and means that a blank entry is expected. It is
        // never a value of the entry's own sides, which are 0 in that case.
        int32_t sides;
        std::string text;
    } cases[] = {
        {"no record and no name", unnamed, around, {left}, -1, ""},
        {"boxes apart", named, apart, {left}, -1, ""},
        {"boxes touching", named, touching, {left}, 1, "Cube"},
        {"left", named, around, {away, left}, 1, "Cube"},
        {"right", named, around, {right}, 2, "Cube"},
        {"on the midline", recorded, around, {middle, left}, 3, "record text"},
        {"both", recorded, around, {left, right}, 3, "record text"},
        {"nothing met", named, around, {away}, 0, "Cube"},
    };
    for (const Case& c : cases) {
        const ReportEntry entry = Element::TestSegments(c.box, c.element, c.segments);
        // A blank entry with id -1 means the element was not tested at all. An element that was
        // tested but not met keeps its id and text and has sides 0, so the two outcomes can be
        // told apart.
        if (c.sides < 0) {
            EXPECT_EQ(entry.id, -1) << c.what;
            EXPECT_EQ(entry.element, nullptr) << c.what;
            EXPECT_EQ(entry.sides, 0) << c.what;
            EXPECT_EQ(entry.text, "") << c.what;
            continue;
        }
        EXPECT_EQ(entry.id, c.element->id) << c.what;
        EXPECT_EQ(entry.element, c.element) << c.what;
        EXPECT_EQ(entry.diagnosticInfo, c.element->diagnosticInfo) << c.what;
        EXPECT_EQ(entry.sides, c.sides) << c.what;
        // The diagnostic record's text is preferred to the structure's name when an element has
        // both.
        EXPECT_EQ(entry.text, c.text) << c.what;
    }
    unnamed->nameRecord = named->nameRecord = recorded->nameRecord = nullptr;
    recorded->diagnosticInfo = nullptr;
}

// A square prism of half side h around (x, y), from depth z0 to z1.
vtkSmartPointer<vtkPolyData> Prism(double x, double y, double h, double z0, double z1) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    // The corners go around the square in order; any other order would make the polygon cross
    // itself.
    for (const auto& [dx, dy] : {std::pair{-h, -h}, std::pair{h, -h}, std::pair{h, h}, std::pair{-h, h}})
        points->InsertNextPoint(x + dx, y + dy, z0);
    auto square = vtkSmartPointer<vtkPolyData>::New();
    square->SetPoints(points);
    auto polygons = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[4] = {0, 1, 2, 3};
    polygons->InsertNextCell(4, ids);
    square->SetPolys(polygons);
    auto extrude = vtkSmartPointer<vtkLinearExtrusionFilter>::New();
    extrude->SetInputData(square);
    extrude->SetExtrusionTypeToVectorExtrusion();
    // The square lies at z0 and is moved by the difference, so the far end lands on z1.
    extrude->SetVector(0, 0, z1 - z0);
    // Adds the two end faces. Without them the prism would be an open tube.
    extrude->CappingOn();
    extrude->Update();
    // The smart pointer takes its own reference to the output, which therefore outlives the
    // filter.
    return extrude->GetOutput();
}

TEST_F(ElementQueriesTest, CollectModelHitsFindsTheRightEye) {
    using namespace sample_atlas;
    UseProgramFolder(SampleAtlasFixture::Get().ProgramFolder());
    // The names are read before the hits are collected, because the expected text "Eye" comes from
    // them.
    Element::LoadStructureNames();
    std::vector<ReportEntry> report;
    const Ellipsoid eye = SampleEllipsoids(1)[1];
    // The eye is picked by its position in the list, so its id is confirmed before its centre is
    // used.
    ASSERT_EQ(eye.structureId, 1002);
    const double x = eye.centre[0], y = eye.centre[1], z = eye.centre[2];
    Element::CollectModelHits(Prism(x, y, 5, z - 3, z + 3), report);
    EXPECT_TRUE(report.empty()) << "no model elements";

    ASSERT_TRUE(Element::LoadElements(SampleAtlasFixture::Get().Path("Oculent/Tess/Z1.zip.tiny")));
    Midline = float(FindSampleArea(1)->MidlineX());
    // The sides value of 1 expected below holds only for a structure at an x smaller than the
    // midline.
    ASSERT_LT(x, Midline);
    // Wholly inside the eye, and through its surface; beside the brain, which curves close by.
    for (double depth : {3.0, 20.0}) {
        SCOPED_TRACE(depth);
        // Emptied for each depth, so the size check counts the hits of one prism alone.
        report.clear();
        Element::CollectModelHits(Prism(x, y, 3, z - depth, z + depth), report);
        // Exactly one entry also shows that the brain next to the eye was not reported.
        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report[0].id, 1002);
        EXPECT_EQ(report[0].sides, 1);
        EXPECT_EQ(report[0].text, "Eye");
    }
}

using EndPoints = std::pair<std::array<double, 3>, std::array<double, 3>>;

// A segment's end points, the lesser first: the hit tests read neither order nor direction.
EndPoints Unordered(const glm::dvec3& a, const glm::dvec3& b) {
    const std::array<double, 3> first{a.x, a.y, a.z};
    const std::array<double, 3> second{b.x, b.y, b.z};
    // Arrays compare coordinate by coordinate, so (1, 0, 0) to (0, 0, 0) and its reverse both
    // become the pair that starts with (0, 0, 0). The comparison is exact, with no tolerance.
    return first < second ? EndPoints{first, second} : EndPoints{second, first};
}

// The set merges repeated segments, so comparing sets shows which edges exist but not how often
// each was given.
std::set<EndPoints> SegmentSet(const std::vector<SegmentRecord>& segments) {
    std::set<EndPoints> set;
    for (const SegmentRecord& segment : segments) {
        set.insert(Unordered(segment.start, segment.end));
        // The far points extend the segment along itself.
        const glm::dvec3 along = glm::normalize(segment.end - segment.start);
        // Near 1e6 neighbouring doubles are about 1e-10 apart, so this tolerance leaves room for
        // rounding. A zero-length segment has no direction, and the resulting NaN would fail the
        // check.
        EXPECT_NEAR(glm::length(segment.farStart - (segment.start - along * 1e6)), 0.0, 1e-6);
        EXPECT_NEAR(glm::length(segment.farEnd - (segment.end + along * 1e6)), 0.0, 1e-6);
        EXPECT_EQ(segment.middle, (segment.start + segment.end) / 2.0);
    }
    return set;
}

// The edges VTK's edge extraction gives (the filter the hit tests were first written with),
// zero-length ones left out.
std::set<EndPoints> ExtractedEdges(vtkPolyData* polyData) {
    auto edges = vtkSmartPointer<vtkExtractEdges>::New();
    edges->SetInputData(polyData);
    edges->Update();
    vtkPolyData* output = edges->GetOutput();
    std::set<EndPoints> set;
    vtkCellArray* lines = output->GetLines();
    lines->InitTraversal();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    // Each cell is one edge with two point ids. The id pointer is replaced by every call, so the
    // points are fetched before the next one.
    while (lines->GetNextCell(count, ids)) {
        double a[3];
        double b[3];
        output->GetPoint(ids[0], a);
        output->GetPoint(ids[1], b);
        // Compares coordinates and not ids, because two different points of a mesh can lie in the
        // same place.
        if (glm::dvec3(a[0], a[1], a[2]) != glm::dvec3(b[0], b[1], b[2]))
            set.insert(Unordered({a[0], a[1], a[2]}, {b[0], b[1], b[2]}));
    }
    return set;
}

vtkSmartPointer<vtkPolyData> ReadPolyDataText(const std::string& text) {
    auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
    // Without this switch the reader would look for a file and ignore the string.
    reader->ReadFromInputStringOn();
    reader->SetInputString(text);
    reader->Update();
    return reader->GetOutput();
}

// Points and cells given directly; strips when the flag is set, else polygons.
vtkSmartPointer<vtkPolyData> Mesh(const std::vector<glm::dvec3>& points,
                                  const std::vector<std::vector<vtkIdType>>& cells, bool strips = false) {
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    // vtkPoints stores single precision by default, so a coordinate may be rounded here. Both
    // lists of edges are made from the finished mesh, so they are rounded alike and can be
    // compared exactly.
    auto meshPoints = vtkSmartPointer<vtkPoints>::New();
    for (const glm::dvec3& point : points)
        meshPoints->InsertNextPoint(point.x, point.y, point.z);
    polyData->SetPoints(meshPoints);
    auto cellArray = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& cell : cells)
        cellArray->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
    if (strips)
        polyData->SetStrips(cellArray);
    else
        polyData->SetPolys(cellArray);
    return polyData;
}

// An outline extruded and placed as the area and drill tools extrude and place theirs.
vtkSmartPointer<vtkPolyData> ToolPrism(const std::vector<glm::dvec3>& outline, bool closed, double thickness,
                                       double depth) {
    std::vector<vtkIdType> ids;
    for (size_t i = 0; i < outline.size(); ++i)
        ids.push_back(static_cast<vtkIdType>(i));
    auto polyData = Mesh(outline, {ids});
    // An open outline becomes a line through the same points, and the polygon is replaced by an
    // empty list. The line does not return to its first point, so the last side is missing.
    if (!closed) {
        auto lines = vtkSmartPointer<vtkCellArray>::New();
        lines->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
        polyData->SetPolys(vtkSmartPointer<vtkCellArray>::New());
        polyData->SetLines(lines);
    }
    auto prism = vtkSmartPointer<vtkPolyData>::New();
    ExtrudeToolPrism(polyData, thickness, depth, prism);
    return prism;
}

// The model hit tests OR over the segments, so the same set of edges gives the same report:
// every edge of every polygon and strip triangle, as VTK's edge extraction gives them.
TEST_F(ElementQueriesTest, EdgeSegmentsAreEveryEdgeOfTheMesh) {
    struct Case {
        std::string what;
        vtkSmartPointer<vtkPolyData> mesh;
        size_t edges; // 0: not counted by hand
    };
    std::vector<Case> cases;
    for (int32_t area : {1, 2}) {
        for (const sample_atlas::Ellipsoid& ellipsoid : sample_atlas::SampleEllipsoids(area)) {
            const std::string title = "structure " + std::to_string(ellipsoid.structureId);
            cases.push_back(
                {"sample atlas " + title,
                 ReadPolyDataText(sample_atlas::PolyDataText(sample_atlas::EllipsoidMesh(ellipsoid), title)), 480});
        }
    }
    const std::vector<glm::dvec3> pentagon = {{10, 10, 0}, {20, 8, 0}, {25, 15, 0}, {18, 24, 0}, {9, 19, 0}};
    std::vector<glm::dvec3> circle;
    // Steps of 15 degrees give 24 points for a full turn; the first point is not repeated.
    for (int i = 0; i < 24; ++i)
        circle.push_back({30 + 6 * std::cos(i * M_PI / 12), 40 + 6 * std::sin(i * M_PI / 12), 0});
    // Two caps and the side edges; the sides are strips, whose diagonals are no edges.
    cases.push_back({"drawn area prism", ToolPrism(pentagon, true, 2.5, 40.0), 15});
    cases.push_back({"smooth drawn area prism", ToolPrism(circle, true, 1.0, 12.0), 72});
    cases.push_back({"drill prism", Prism(3, 4, 1.5, -2, 5), 12});
    // Five points in an open line give four edges at each end and five between them, 13 in all.
    cases.push_back({"open outline extruded", ToolPrism(pentagon, false, 2.0, 10.0), 13});
    const std::vector<glm::dvec3> fan = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {1, 1, 1}, {1, 1, 0}};
    // The shared edge 0-1 counts once and each triangle adds two of its own: 1 + 3 * 2 = 7.
    cases.push_back({"three triangles on one edge (non-manifold)", Mesh(fan, {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}}), 7});
    cases.push_back({"a sharp fold", Mesh(fan, {{0, 1, 2}, {1, 0, 4}}), 5});
    cases.push_back({"a flat pair", Mesh(fan, {{0, 1, 2}, {1, 6, 2}}), 5});
    // Four edges and five edges, less the shared edge 0-2, leave 8.
    cases.push_back({"a quad and a pentagon", Mesh(fan, {{0, 1, 6, 2}, {0, 2, 4, 5, 3}}), 8});
    // A strip's edges are its outline: 3-1, 3-0, 1-2, 0-4, 2-5, 4-5.
    cases.push_back({"a strip of four triangles", Mesh(fan, {{3, 1, 0, 2, 4, 5}}, true), 6});
    // Points 1 and 3 coincide, and so do 2 and 4. The two triangles have six edges by id, but 1-2
    // and 4-3 are the same by position, which leaves 5.
    cases.push_back({"coincident points",
                     Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {3, 5, 4}}),
                     5});
    // The edge 0-0 has no length and is dropped, and 0-1 belongs to the second triangle as well,
    // so only that triangle's three edges remain.
    cases.push_back({"a degenerate triangle", Mesh(fan, {{0, 0, 1}, {0, 1, 2}}), 3});
    cases.push_back({"no cells", Mesh(fan, {}), 0});
    auto polyline = Mesh(fan, {{0, 1, 2}});
    {
        auto lines = vtkSmartPointer<vtkCellArray>::New();
        const vtkIdType ids[4] = {3, 4, 5, 6};
        lines->InsertNextCell(4, ids);
        polyline->SetLines(lines);
        auto vertices = vtkSmartPointer<vtkCellArray>::New();
        // The count of 2 takes only the first two ids, which makes one cell of two vertices.
        vertices->InsertNextCell(2, ids);
        polyline->SetVerts(vertices);
    }
    // The count stays at the triangle's three edges, so neither the line nor the vertices may add
    // a segment.
    cases.push_back({"lines and vertices beside a triangle", polyline, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<EndPoints> segments = SegmentSet(Element::EdgeSegments(c.mesh));
        EXPECT_EQ(segments, ExtractedEdges(c.mesh));
        if (c.edges != 0) {
            EXPECT_EQ(segments.size(), c.edges);
        }
    }
}

TEST_F(ElementQueriesTest, CutsAddSpansOnlyForDrawnStructures) {
    Midline = 50;
    auto settings = std::make_shared<DrawSettings>();
    SharedDrawSettings = settings;
    Element* element = Element::Lookup(9, true);
    BezierObject* square = CreateBezierObject();
    square->structureId = 9;
    square->outline = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    square->element = element;
    Element::AddOutline(element, square);
    // Called after the outline is filled, so that the bounds cover the square from 10 to 20.
    square->UpdateBounds();

    SpanMap map;
    SpanList list;
    // Off, not highlighted, no wireframe.
    Element::CutSagittal(element, 15, map, list);
    // A cut at 15 would pass through the square in either direction, so empty results here come
    // from the switches and not from the position.
    Element::CutCoronal(element, 15, map, list);
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(list.empty());
    // Shown, but the outline does not reach the cut.
    element->shownLeft = element->shownRight = true;
    Element::CutSagittal(element, 40, map, list);
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(list.empty());
    Element::CutSagittal(element, 15, map, list);
    ASSERT_EQ(list.size(), 1u);
    // The list owns the entry, and the map only points to it by element. The two therefore have to
    // be passed and kept together.
    ASSERT_EQ(map.at(element), list[0].get());
    const size_t spans = list[0]->spans.size();
    EXPECT_GE(spans, 1u);
    // A second cut of the same structure finds its entry through the map and appends to it; the
    // list does not grow.
    Element::CutSagittal(element, 12, map, list);
    EXPECT_EQ(list.size(), 1u) << "an existing entry gains spans";
    EXPECT_GT(list[0]->spans.size(), spans);
    // A highlighted structure is cut while switched off.
    element->shownLeft = element->shownRight = false;
    element->highlighted = true;
    // A fresh map and list are used, since the old ones already hold an entry for this element.
    SpanMap coronalMap;
    SpanList coronalList;
    Element::CutCoronal(element, 15, coronalMap, coronalList);
    EXPECT_EQ(coronalList.size(), 1u);
    element->highlighted = false;
    // The shared settings and the outline objects are global, so they are released here and do not
    // reach the next test.
    SharedDrawSettings.reset();
    DeleteAllBezierObjects();
}

} // namespace
