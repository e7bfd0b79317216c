// Meshes of Bezier objects and the model box that finds a structure's slice: the tests that
// run VTK.
#include <gtest/gtest.h>

#include <vtkCubeSource.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "BodyAreaTestSupport.h"
#include "render/ComplexObject.h"

namespace {

using namespace sample_atlas;
using BezierPolyDataTest = AtlasViewTest;

// Turns outlines into VTK meshes and uses a model's bounding box to find a slice. A file object
// gets its mesh from the stored triangles, which do not share corners: two triangles give six
// points, and point 2 is the third corner of the first. Later calls return the same mesh, while an
// object without data gives null and a drawn one needs Build first.
TEST_F(BezierPolyDataTest, FileObjectsMeshTheirTriangles) {
    WriteRows({{3, 2.0, 1, 20, 512.0, 512.0, 40.0}});
    OutlineRecord record = SquareRecord(1, 0, 7);
    record.triangles = {{{{0, 0}, {10, 0}, {10, 10}}}, {{{0, 0}, {10, 10}, {0, 10}}}};
    WritePackage(3, WriteModelData({record}), true);
    view_->LoadScene(3);
    ASSERT_EQ(Area().slices.size(), 1u);
    BezierObject* object = Area().slices[0]->objects.at(0);
    vtkPolyData* mesh = object->GetPolyData();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetNumberOfPoints(), 6);
    EXPECT_EQ(mesh->GetNumberOfPolys(), 2);
    double point[3];
    mesh->GetPoint(2, point);
    EXPECT_EQ(point[0], 10.0);
    EXPECT_EQ(point[1], 10.0);
    EXPECT_EQ(point[2], 0.0);
    EXPECT_EQ(object->GetPolyData(), mesh) << "cached";

    BezierObject* empty = CreateBezierObject();
    EXPECT_EQ(empty->GetPolyData(), nullptr);
    BezierObject* drawn = CreateBezierObject();
    for (glm::vec2 p : {glm::vec2{1, 1}, glm::vec2{9, 1}, glm::vec2{9, 9}, glm::vec2{1, 9}})
        drawn->controlPoints.Append(p);
    ASSERT_TRUE(drawn->Build());
    ASSERT_NE(drawn->GetPolyData(), nullptr);
    EXPECT_GE(drawn->GetPolyData()->GetNumberOfPolys(), 2);
}

TEST_F(BezierPolyDataTest, FindSliceOfElementUsesTheModelBox) {
    view_->LoadScene(3);
    BodyArea& area = Area();
    area.SliceStart = 1;
    area.SliceEnd = 20;
    area.thickness = 2;
    // The scene brings no slices here, so twenty are added to match the range set above.
    for (int32_t n = 1; n <= 20; ++n)
        area.slices.push_back(new BodyAreaSlice(&area, 3, n));
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetBounds(0, 10, 0, 10, 20, 30); // middle z = 25: slice 13
    // VTK sources run on demand and GetOutput does not trigger them, so without Update the model
    // would have no geometry and no usable box.
    cube->Update();
    Element* element = Element::Lookup(77, true);
    element->models.push_back(std::make_shared<ComplexObject>(cube->GetOutput()));
    area.FindSliceOfElement(77);
    // The search returns its result by moving the cursor point, so the slice is read back from the
    // cursor's depth.
    EXPECT_EQ(area.GetSliceAtDepth(area.CursorPoint.z), 13);
}

} // namespace
