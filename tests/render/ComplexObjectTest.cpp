/*
 * Builds ComplexObject from VTK text, polygon meshes and label images and checks the surface that
 * comes out. The mesh inside the object is not read directly: most tests export it with
 * WritePolyDataToString and either parse that string with a vtkPolyDataReader or compare it with
 * another export. Expected results come from small hand-written meshes or from a VTK pipeline
 * built next to the object under test. The last tests cover the colour helpers, which turn hex
 * text or an XML element into four RGBA bytes.
 */
#include <gtest/gtest.h>

#include <tinyxml.h>
#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkImageConstantPad.h>
#include <vtkImageData.h>
#include <vtkMarchingCubes.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkStripper.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include <cmath>

#include "TestLog.h"
#include "render/ComplexObject.h"
#include "render/ObjectColor.h"

namespace {

// A unit cube centred on the origin as legacy VTK text: 8 points, 6 quads.
const char* const CubeText = "# vtk DataFile Version 3.0\ncube\nASCII\nDATASET POLYDATA\nPOINTS 8 float\n"
                             "-0.5 -0.5 -0.5  0.5 -0.5 -0.5  0.5 0.5 -0.5  -0.5 0.5 -0.5\n"
                             "-0.5 -0.5 0.5  0.5 -0.5 0.5  0.5 0.5 0.5  -0.5 0.5 0.5\n"
                             "POLYGONS 6 30\n4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 2 3 7 6\n4 1 2 6 5\n4 0 4 7 3\n";

// A single square in the plane z = 0. Each of its four edges belongs to one face only, which makes
// it the smallest open mesh used here.
const char* const QuadText = "# vtk DataFile Version 3.0\nquad\nASCII\nDATASET POLYDATA\nPOINTS 4 float\n"
                             "0 0 0  1 0 0  1 1 0  0 1 0\nPOLYGONS 1 5\n4 0 1 2 3\n";

// Polygon input is turned into strips, so the exported cube has strips and no polygons left. The
// closed cube and the open square differ in IsOpen, while HasGeometry holds for both.
TEST(ComplexObjectTest, ClosedAndOpenMeshesBecomeStripsWithNormals) {
    ComplexObject cube{std::string(CubeText)};
    EXPECT_TRUE(cube.HasGeometry());
    EXPECT_FALSE(cube.IsOpen());
    EXPECT_FALSE(cube.HasNoCaps());
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(cube.BoundsMin()[i], -0.5);
        EXPECT_DOUBLE_EQ(cube.BoundsMax()[i], 0.5);
    }
    // The exported mesh holds strips and point normals.
    auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
    reader->ReadFromInputStringOn();
    reader->SetInputString(cube.WritePolyDataToString());
    reader->Update();
    vtkPolyData* mesh = reader->GetOutput();
    EXPECT_GT(mesh->GetNumberOfStrips(), 0);
    EXPECT_EQ(mesh->GetNumberOfPolys(), 0);
    EXPECT_NE(mesh->GetPointData()->GetNormals(), nullptr);

    ComplexObject quad{std::string(QuadText)};
    EXPECT_TRUE(quad.HasGeometry());
    EXPECT_TRUE(quad.IsOpen());
}

// The open test agrees with VTK's boundary-edge filter on closed, holed and degenerate meshes,
// as polygons and as strips.
TEST(ComplexObjectTest, TheOpenTestFindsTheBoundaryEdgesVtkFinds) {
    // With the other three edge kinds switched off, the filter emits only edges used by a single
    // cell, so one output line is enough to call the mesh open.
    const auto vtkSaysOpen = [](vtkPolyData* mesh) {
        auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
        edges->SetInputData(mesh);
        edges->BoundaryEdgesOn();
        edges->ManifoldEdgesOff();
        edges->FeatureEdgesOff();
        edges->NonManifoldEdgesOff();
        edges->Update();
        return edges->GetOutput()->GetNumberOfLines() > 0;
    };
    // The smart pointer takes its own reference to the output, which keeps the mesh alive after
    // the local reader is destroyed on return.
    const auto fromText = [](const char* text) {
        auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
        reader->ReadFromInputStringOn();
        reader->SetInputString(text);
        reader->Update();
        vtkSmartPointer<vtkPolyData> mesh = reader->GetOutput();
        return mesh;
    };
    const auto sphere = [] {
        auto source = vtkSmartPointer<vtkSphereSource>::New();
        source->SetThetaResolution(24);
        source->SetPhiResolution(12);
        source->Update();
        vtkSmartPointer<vtkPolyData> mesh = source->GetOutput();
        return mesh;
    };
    // vtkStripper joins triangles into strips, so polygons with more corners have to be split by
    // the triangle filter first.
    const auto stripped = [](vtkPolyData* mesh) {
        auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
        triangles->SetInputData(mesh);
        auto stripper = vtkSmartPointer<vtkStripper>::New();
        stripper->SetInputConnection(triangles->GetOutputPort());
        stripper->Update();
        vtkSmartPointer<vtkPolyData> strips = stripper->GetOutput();
        return strips;
    };
    // Rebuilds the polygon list without one cell and shares the points with the source mesh. The
    // neighbours of the dropped cell then have edges with no partner, which is what opens a closed
    // surface.
    const auto withoutCell = [](vtkPolyData* mesh, vtkIdType doomed) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->SetPoints(mesh->GetPoints());
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        auto ids = vtkSmartPointer<vtkIdList>::New();
        for (vtkIdType cell = 0; cell < mesh->GetNumberOfCells(); ++cell) {
            if (cell == doomed)
                continue;
            mesh->GetCellPoints(cell, ids);
            polys->InsertNextCell(ids);
        }
        copy->SetPolys(polys);
        return copy;
    };
    // A closed tetrahedron with one triangle listed twice, and one with a degenerate sliver.
    const char* const DoubledFace = "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 4 float\n"
                                    "0 0 0  1 0 0  0 1 0  0 0 1\nPOLYGONS 5 20\n3 0 2 1\n3 0 1 3\n3 1 2 3\n"
                                    "3 0 3 2\n3 0 3 2\n";
    // The first four triangles already close the tetrahedron. The fifth, 1 1 3, names point 1
    // twice and so has no area; it only adds further uses of edge 1-3 and must not count as a
    // hole. In the mesh above, the repeated face gives edges 0-3, 3-2 and 2-0 three uses each,
    // which is not a boundary either.
    const char* const Sliver = "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 4 float\n"
                               "0 0 0  1 0 0  0 1 0  0 0 1\nPOLYGONS 5 20\n3 0 2 1\n3 0 1 3\n3 1 2 3\n"
                               "3 0 3 2\n3 1 1 3\n";
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        bool open;
    };
    const auto ball = sphere();
    const Case cases[] = {
        {"cube", fromText(CubeText), false},
        {"quad", fromText(QuadText), true},
        {"sphere", ball, false},
        {"sphere as strips", stripped(ball), false},
        {"sphere with a hole", withoutCell(ball, 17), true},
        {"holed sphere as strips", stripped(withoutCell(ball, 17)), true},
        {"a face listed twice", fromText(DoubledFace), false},
        {"a degenerate sliver", fromText(Sliver), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // HasBoundaryEdge is held to the table, and the next line holds the table to VTK, so a
        // wrong entry shows up as a fault of the case and not of the function.
        EXPECT_EQ(HasBoundaryEdge(c.mesh), c.open);
        EXPECT_EQ(vtkSaysOpen(c.mesh), c.open) << "the case itself";
    }
    // A null mesh counts as having no boundary edge.
    EXPECT_FALSE(HasBoundaryEdge(nullptr));
}

TEST(ComplexObjectTest, StripsAreCopiedAsTheyAre) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Integer division and remainder lay the points out in a zigzag: (0,0), (0,1), (1,0), (1,1),
    // (2,0), (2,1). Taken in order they form one strip of four triangles.
    for (int i = 0; i < 6; ++i)
        points->InsertNextPoint(i / 2, i % 2, 0.0);
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[6] = {0, 1, 2, 3, 4, 5};
    strips->InsertNextCell(6, ids);
    auto input = vtkSmartPointer<vtkPolyData>::New();
    input->SetPoints(points);
    input->SetStrips(strips);
    // Input that already consists of strips keeps its single strip and its six points, unlike the
    // polygon input above, which is stripped and given normals.
    ComplexObject object(input.Get());
    auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
    reader->ReadFromInputStringOn();
    reader->SetInputString(object.WritePolyDataToString());
    reader->Update();
    EXPECT_EQ(reader->GetOutput()->GetNumberOfStrips(), 1);
    EXPECT_EQ(reader->GetOutput()->GetNumberOfPoints(), 6);
    EXPECT_EQ(reader->GetOutput()->GetPointData()->GetNormals(), nullptr) << "no normals are added";
}

TEST(ComplexObjectTest, LabelBallBecomesAClosedSurfaceWithoutCaps) {
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(16, 16, 16);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
    // The centre 7.5 is the middle of the sample positions 0 to 15. With radius 5 the labelled
    // voxels lie between 3 and 12 on each axis, so the ball stays clear of the image faces.
    const double centre = 7.5, radius = 5.0;
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const double d = std::hypot(x - centre, y - centre, z - centre);
                *static_cast<unsigned char*>(image->GetScalarPointer(x, y, z)) = d <= radius ? 1 : 0;
            }
    // No transform is passed and the image keeps its default spacing and origin, so mesh
    // coordinates equal voxel indices and can be compared with the centre directly.
    ComplexObject ball(image.Get(), nullptr);
    EXPECT_TRUE(ball.HasNoCaps());
    ASSERT_TRUE(ball.HasGeometry());
    auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
    reader->ReadFromInputStringOn();
    reader->SetInputString(ball.WritePolyDataToString());
    reader->Update();
    vtkPolyData* mesh = reader->GetOutput();
    ASSERT_GT(mesh->GetNumberOfPoints(), 100);
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        // The surface runs between labelled and unlabelled voxels and follows their steps, hence a
        // tolerance of one voxel around the ideal radius.
        EXPECT_NEAR(std::hypot(p[0] - centre, p[1] - centre, p[2] - centre), radius, 1.0);
    }
}

// The label surface is VTK's marching cubes of the zero-padded image with its own default point
// merging, point for point and strip for strip: on a large image (many merge buckets) with shells,
// a hole and labels that touch the faces, and on a small one, each in float and with a transform.
TEST(ComplexObjectTest, LabelSurfaceIsThatOfDefaultMarchingCubes) {
    struct Case {
        int size[3];
        double spacing[3];
    } cases[] = {{{120, 100, 40}, {0.7, 0.8, 2.0}}, {{5, 4, 3}, {1.0, 1.0, 1.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size[0]);
        auto image = vtkSmartPointer<vtkImageData>::New();
        image->SetDimensions(c.size[0], c.size[1], c.size[2]);
        image->SetSpacing(c.spacing[0], c.spacing[1], c.spacing[2]);
        image->AllocateScalars(VTK_FLOAT, 1);
        const double cx = c.size[0] / 2.0, cy = c.size[1] / 2.0, cz = c.size[2] / 2.0;
        for (int z = 0; z < c.size[2]; ++z)
            for (int y = 0; y < c.size[1]; ++y)
                for (int x = 0; x < c.size[0]; ++x) {
                    // The offsets are divided by the half sizes, so r is 1 where an axis through
                    // the centre meets the face at index 0, whatever the proportions of the image.
                    // In the large image the lone voxel at (118, 1, 1) has r of about 1.67, well
                    // outside the shell, which ends at 0.8.
                    const double r = std::hypot((x - cx) / cx, (y - cy) / cy, (z - cz) / cz);
                    // A shell with a hollow inside, an edge-touching slab and a lone voxel.
                    const bool shell = r > 0.4 && r < 0.8;
                    const bool slab = x < 2 || z == c.size[2] - 1;
                    const bool lone = x == c.size[0] - 2 && y == 1 && z == 1;
                    *static_cast<float*>(image->GetScalarPointer(x, y, z)) = shell || slab || lone ? 1.0f : 0.0f;
                }
        auto transform = vtkSmartPointer<vtkTransform>::New();
        // vtkTransform premultiplies by default, so a point is translated first and rotated
        // afterwards: the origin goes to (-10, 5, -3) and then to (-5, -10, -3). Swapping the two
        // calls would give another placement.
        transform->RotateZ(90.0);
        transform->Translate(-10.0, 5.0, -3.0);

        auto pad = vtkSmartPointer<vtkImageConstantPad>::New();
        pad->SetInputData(image);
        pad->SetConstant(0);
        // One layer of zero voxels is added on each side, from -1 to the size. Without it, labels
        // that touch an image face would leave the surface open there.
        pad->SetOutputWholeExtent(-1, c.size[0], -1, c.size[1], -1, c.size[2]);
        auto cubes = vtkSmartPointer<vtkMarchingCubes>::New();
        cubes->SetInputConnection(pad->GetOutputPort());
        cubes->ComputeNormalsOn();
        cubes->ComputeGradientsOff();
        cubes->ComputeScalarsOff();
        // One contour is placed between 0.49 and 0.51, about halfway between background 0 and
        // label 1.
        cubes->GenerateValues(1, 0.49, 0.51);
        auto moved = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        moved->SetInputConnection(cubes->GetOutputPort());
        moved->SetTransform(transform);
        moved->Update();
        ASSERT_GT(moved->GetOutput()->GetNumberOfPoints(), 0);

        ComplexObject fromLabels(image.Get(), transform.Get());
        // The reference surface passes through ComplexObject as well, so both sides get the same
        // later processing and export, and a difference must come from the surface extraction.
        ComplexObject fromSurface(moved->GetOutput());
        // Comparing inside EXPECT_TRUE keeps a failure from printing two long binary strings.
        EXPECT_TRUE(fromLabels.WritePolyDataToString() == fromSurface.WritePolyDataToString());
    }
}

TEST(ComplexObjectTest, RaysHitTheFaceAndTheBinaryExportReadsBack) {
    ComplexObject cube{std::string(CubeText)};
    glm::dvec3 hit{};
    // The line crosses the cube at x = -0.5 and again at x = 0.5; the hit must be the one nearer
    // the start point. The second line runs at y = 3, above the cube, and misses.
    ASSERT_TRUE(cube.IntersectWithLine({-5.0, 0.1, 0.2}, {5.0, 0.1, 0.2}, hit));
    EXPECT_NEAR(hit.x, -0.5, 1e-3);
    EXPECT_NEAR(hit.y, 0.1, 1e-3);
    EXPECT_NEAR(hit.z, 0.2, 1e-3);
    EXPECT_FALSE(cube.IntersectWithLine({-5.0, 3.0, 0.0}, {5.0, 3.0, 0.0}, hit));

    const std::string binary = cube.WritePolyDataToString();
    EXPECT_NE(binary.find("BINARY"), std::string::npos);
    auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
    reader->ReadFromInputStringOn();
    reader->SetInputString(binary);
    reader->Update();
    ComplexObject again(reader->GetOutput());
    // Reading the export back and exporting again must give the same bytes, so a saved mesh
    // doesn't drift when it is loaded and saved repeatedly.
    EXPECT_EQ(again.WritePolyDataToString(), binary);
}

TEST(ComplexObjectTest, TextsWithoutGeometryGiveNoObjectAndComplainInTheLog) {
    const std::string cut = std::string(CubeText).substr(0, std::string(CubeText).size() / 2);
    for (const std::string& text : {std::string(), std::string("# vtk DataFile Version 3.0\n"), cut}) {
        SCOPED_TRACE(text.size());
        // A new log for each text keeps the messages of one case from satisfying the check of the
        // next.
        testing_support::TestLog log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(MakeComplexObject(text), nullptr);
        const std::string stderrText = testing::internal::GetCapturedStderr();
        // VTK's complaints must arrive in the log and not on stderr. Empty text yields no object
        // either, but no log line is demanded for it.
        EXPECT_EQ(stderrText, "");
        if (!text.empty()) {
            EXPECT_NE(log.Text().find("VTK: "), std::string::npos) << log.Text();
        }
    }
    // The cast selects the vtkPolyData constructor. A null mesh gives an object without geometry,
    // whose export is an empty string.
    ComplexObject empty(static_cast<vtkPolyData*>(nullptr));
    EXPECT_FALSE(empty.HasGeometry());
    EXPECT_EQ(empty.WritePolyDataToString(), "");
}

TEST(ObjectColorTest, HexTexts) {
    struct Case {
        const char* text;
        std::array<uint8_t, 4> rgba;
    };
    for (const Case& c : std::vector<Case>{
             {"FF0000", {255, 0, 0, 255}}, {"FF000080", {255, 0, 0, 128}}, {"ff", {0, 0, 0, 0}}, {"", {0, 0, 0, 0}}}) {
        // The bytes start at 9 so that the zeros expected for "ff" and for empty text prove that
        // the function wrote them. Six digits imply alpha 255, and with eight the last pair is the
        // alpha, 80 hex being 128.
        uint8_t rgba[4] = {9, 9, 9, 9};
        ParseHexColor(c.text, rgba);
        EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), std::vector<uint8_t>(c.rgba.begin(), c.rgba.end())) << c.text;
    }
}

TEST(ObjectColorTest, ColorElementSavesAndLoadsEachComponentsLowByte) {
    TiXmlElement saved("Object");
    uint8_t rgba[4] = {1, 2, 3, 4};
    EXPECT_TRUE(SerializeXmlColor(&saved, rgba, true));
    const TiXmlElement* color = saved.FirstChildElement("Color");
    ASSERT_NE(color, nullptr);
    EXPECT_STREQ(color->Attribute("Type"), "8888");
    EXPECT_STREQ(color->Attribute("Alpha"), "4");

    TiXmlElement loaded("Object");
    TiXmlElement element("Color");
    // Values beyond a byte keep their low eight bits: 300 is 256 + 44 and loads as 44, and
    // 99999999999, too large for 32 bits, loads as 255.
    element.SetAttribute("Red", "300");
    element.SetAttribute("Green", "abc");
    element.SetAttribute("Blue", "99999999999");
    loaded.InsertEndChild(element);
    uint8_t values[4] = {10, 20, 30, 40};
    EXPECT_TRUE(SerializeXmlColor(&loaded, values, false));
    EXPECT_EQ(values[0], 44);
    EXPECT_EQ(values[1], 20) << "non-numeric: unchanged";
    EXPECT_EQ(values[2], static_cast<uint8_t>(99999999999LL & 0xFF));
    EXPECT_EQ(values[3], 40) << "missing: unchanged";

    TiXmlElement none("Object");
    // A missing Color element is no failure when loading: the call returns true and the values
    // from the load before stay in place.
    EXPECT_TRUE(SerializeXmlColor(&none, values, false));
    EXPECT_EQ(values[0], 44);
}

} // namespace
