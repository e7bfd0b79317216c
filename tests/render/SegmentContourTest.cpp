// A segment's contours as mesh: each a closed slab one slice thick on its slice, faces turned
// and normals pointing outwards (its volume by the divergence theorem is the fill's area times
// the thickness), the outline cut to the box, and strokes that enclose nothing refused.
#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/Segment.h"

namespace {

const glm::dvec2 Low(0.0, 0.0);
const glm::dvec2 High(100.0, 100.0);

vtkSmartPointer<vtkPolyData> Triangles(Segment& segment) {
    auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
    reader->ReadFromInputStringOn();
    reader->SetInputString(segment.WritePolyDataToString());
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(reader->GetOutputPort());
    triangles->Update();
    vtkSmartPointer<vtkPolyData> mesh = triangles->GetOutput();
    return mesh;
}

// The enclosed volume by the divergence theorem: positive only when the faces turn outwards.
double Volume(vtkPolyData* mesh) {
    double volume = 0.0;
    const vtkIdType cells = mesh->GetNumberOfCells();
    for (vtkIdType c = 0; c < cells; ++c) {
        double p[3][3];
        for (int i = 0; i < 3; ++i)
            mesh->GetPoint(mesh->GetCell(c)->GetPointId(i), p[i]);
        const glm::dvec3 a(p[0][0], p[0][1], p[0][2]), b(p[1][0], p[1][1], p[1][2]), d(p[2][0], p[2][1], p[2][2]);
        volume += glm::dot(a, glm::cross(b, d)) / 6.0;
    }
    return volume;
}

std::vector<glm::dvec2> Rectangle(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

} // namespace

TEST(SegmentContourTest, ARectangleBecomesAClosedSlabOneSliceThickOnItsSliceWithNormalsOutwards) {
    Segment segment;
    EXPECT_FALSE(segment.HasGeometry()) << "no contour, no mesh";
    // Drawn clockwise: the slab is the same.
    auto outline = Rectangle(10, 10, 30, 20);
    std::reverse(outline.begin(), outline.end());
    ASSERT_TRUE(segment.AddContour(outline, 5.0, 2.0, Low, High));
    ASSERT_TRUE(segment.HasGeometry());
    EXPECT_EQ(segment.BoundsMin(), glm::dvec3(10, 10, 4));
    EXPECT_EQ(segment.BoundsMax(), glm::dvec3(30, 20, 6));

    const auto mesh = Triangles(segment);
    EXPECT_NEAR(Volume(mesh), 20.0 * 10.0 * 2.0, 1e-6);
    // On a box every outward normal points away from its middle.
    vtkDataArray* normals = mesh->GetPointData()->GetNormals();
    ASSERT_NE(normals, nullptr);
    const glm::dvec3 middle(20, 15, 5);
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        const double* n = normals->GetTuple3(i);
        EXPECT_GT(glm::dot(glm::dvec3(n[0], n[1], n[2]), glm::dvec3(p[0], p[1], p[2]) - middle), 0.0) << i;
    }
}

TEST(SegmentContourTest, ContoursOnOneSliceAndOnOthersMakeOneMeshOfTheirSlabs) {
    Segment segment;
    ASSERT_TRUE(segment.AddContour(Rectangle(10, 10, 20, 20), 5.0, 2.0, Low, High));
    ASSERT_TRUE(segment.AddContour(Rectangle(40, 10, 60, 20), 5.0, 2.0, Low, High));
    ASSERT_TRUE(segment.AddContour(Rectangle(10, 50, 20, 80), 9.0, 2.0, Low, High));
    EXPECT_EQ(segment.GetContours().size(), 3u);
    EXPECT_EQ(segment.BoundsMin(), glm::dvec3(10, 10, 4));
    EXPECT_EQ(segment.BoundsMax(), glm::dvec3(60, 80, 10));
    EXPECT_NEAR(Volume(Triangles(segment)), (100.0 + 200.0 + 300.0) * 2.0, 1e-6);
}

TEST(SegmentContourTest, SelfCrossingOutlinesAreFilledByTheNonZeroRuleAndOutlinesLeavingTheBoxAreCutToIt) {
    // A bow tie: its two triangles, one drawn each way round.
    Segment bowTie;
    ASSERT_TRUE(bowTie.AddContour({{40, 40}, {60, 60}, {60, 40}, {40, 60}}, 5.0, 1.0, Low, High));
    EXPECT_NEAR(bowTie.GetContours().front().Area(), 200.0, 1e-3);
    EXPECT_NEAR(Volume(Triangles(bowTie)), 200.0, 1e-3);
    // A loop drawn twice round is filled once.
    Segment twice;
    auto loop = Rectangle(10, 10, 20, 20);
    const auto again = loop;
    loop.insert(loop.end(), again.begin(), again.end());
    ASSERT_TRUE(twice.AddContour(loop, 5.0, 1.0, Low, High));
    EXPECT_NEAR(twice.GetContours().front().Area(), 100.0, 1e-3);
    EXPECT_NEAR(Volume(Triangles(twice)), 100.0, 1e-3) << "one wall on each side";

    // Across the box's corner: the part inside is kept, exactly.
    Segment corner;
    ASSERT_TRUE(corner.AddContour(Rectangle(-10, 90, 10, 130), 5.0, 1.0, Low, High));
    EXPECT_NEAR(corner.GetContours().front().Area(), 10.0 * 10.0, 1e-6);
    EXPECT_EQ(corner.BoundsMin(), glm::dvec3(0, 90, 4.5));
    EXPECT_EQ(corner.BoundsMax(), glm::dvec3(10, 100, 5.5));
    EXPECT_NEAR(Volume(Triangles(corner)), 100.0, 1e-6);
}

TEST(SegmentContourTest, StrokesThatEncloseNothingAddNoContourAndNoMesh) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<glm::dvec2> outline;
        double thickness;
    };
    const Case cases[] = {
        {"no point", {}, 1.0},
        {"two points", {{10, 10}, {20, 20}}, 1.0},
        {"one point repeated", {{10, 10}, {10, 10}, {10, 10}, {10, 10}}, 1.0},
        {"three points on a line", {{10, 10}, {20, 20}, {30, 30}}, 1.0},
        {"back and forth", {{10, 10}, {20, 10}, {30, 10}, {20, 10}}, 1.0},
        {"outside the box", Rectangle(200, 200, 300, 300), 1.0},
        {"on the box's edge only", Rectangle(100, 10, 120, 20), 1.0},
        {"not a number", {{10, 10}, {nan, 20}, {30, 10}}, 1.0},
        {"no thickness", Rectangle(10, 10, 20, 20), 0.0},
    };
    for (const Case& test : cases) {
        Segment segment;
        EXPECT_FALSE(segment.AddContour(test.outline, 5.0, test.thickness, Low, High)) << test.what;
        EXPECT_TRUE(segment.GetContours().empty()) << test.what;
        EXPECT_FALSE(segment.HasGeometry()) << test.what;
    }
}
