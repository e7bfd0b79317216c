// The atlas view's segment list on screen: drawn once per axial and per 3-D frame, in its
// colour where it lies, and right drags handed to it only once it exists.
#include <vtkCubeSource.h>
#include <vtkSmartPointer.h>

#include "AtlasViewGLTestSupport.h"
#include "render/Segment.h"
#include "render/SegmentManager.h"

using namespace atlas_view_gl;

namespace {

// A segment whose box spans the two corners, its buffers made by the deferred GL step.
std::shared_ptr<Segment> BoxSegment(const glm::dvec3& a, const glm::dvec3& b, std::array<uint8_t, 4> colour) {
    auto segment = std::make_shared<Segment>();
    segment->color = colour;
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetBounds(std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), std::min(a.z, b.z),
                    std::max(a.z, b.z));
    cube->Update();
    // Each face has its own points, yet the box is closed: its cut is filled.
    segment->SetPolyData(cube->GetOutput(), true);
    GLTaskQueue().RunAll();
    return segment;
}

int CountColour(const Rgb& colour) {
    std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
    glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int count = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (std::abs(pixels[i] - colour[0]) <= 3 && std::abs(pixels[i + 1] - colour[1]) <= 3 &&
            std::abs(pixels[i + 2] - colour[2]) <= 3)
            ++count;
    return count;
}

} // namespace

// The axial view now draws segments in body coordinates, cut about the shown slice (it drew them
// in its own frame before contours gave them meshes on slices).
TEST_F(AtlasViewGLTest,
       TheAxialFrameDrawsTheSegmentsOnceInBodyCoordinatesOnTheShownSliceInTheirColourAndLeavesHiddenOnesOut) {
    LoadArea();
    DrawAxialFrame();
    const auto manager = view_->ExistingSegmentManager();
    ASSERT_NE(manager, nullptr) << "the first frame asks for the list";
    EXPECT_EQ(manager->DrawPasses(), 1);

    // A box a quarter of the area wide about the body area's middle, one slice deep about the
    // shown slice's centre.
    const double w = Area().ScaleX / 8;
    const double t = Area().thickness;
    const double depth = (Area().GetSliceAtDepth(Area().CursorPoint.z) - Area().SliceStart) * t + t / 2;
    const glm::dvec3 centre(Area().ScaleX / 2, Area().ScaleY / 2, depth);
    const Rgb colour{20, 230, 40};
    const auto segment = BoxSegment(centre - glm::dvec3(w, w, t / 2), centre + glm::dvec3(w, w, t / 2),
                                    {uint8_t(colour[0]), uint8_t(colour[1]), uint8_t(colour[2]), 255});
    EXPECT_EQ(CountColour(colour), 0);
    manager->AddSegment(segment);
    DrawAxialFrame();
    EXPECT_EQ(manager->DrawPasses(), 2);
    EXPECT_GT(CountColour(colour), 100);

    segment->hidden = true;
    DrawAxialFrame();
    EXPECT_EQ(manager->DrawPasses(), 3);
    EXPECT_EQ(CountColour(colour), 0);
    EXPECT_FALSE(glIsEnabled(GL_PRIMITIVE_RESTART));
}

TEST_F(AtlasView3DGLTest, TheThreeDFrameDrawsTheSegmentsOnceWithTheBodyTransform) {
    IgnoreModels = true;
    LoadScene(false);
    // The scene's own deferred GL steps first, so only the segment changes the next frames.
    RunDrawPassTasks(true);
    const auto manager = view_->GetSegmentManager();
    Draw3DFrame();
    EXPECT_EQ(manager->DrawPasses(), 1);
    const int litWithout = CountLit();

    // A box around the scene's centre, given in body coordinates: the 3-D view multiplies by
    // the body transform.
    const BodyArea& area = Area();
    const glm::dvec3 half(area.ScaleX / 2, area.ScaleY / 2, area.ScaleZ / 2);
    const glm::dvec3 a = area.ToBodyCoordinates(half.x * 0.5, half.y * 0.5, half.z * 0.5);
    const glm::dvec3 b = area.ToBodyCoordinates(half.x * 1.5, half.y * 1.5, half.z * 1.5);
    const auto segment = BoxSegment(a, b, {250, 250, 250, 255});
    manager->AddSegment(segment);
    Draw3DFrame();
    EXPECT_EQ(manager->DrawPasses(), 2);
    const int litWith = CountLit();
    EXPECT_GT(litWith, litWithout + 200);

    segment->hidden = true;
    Draw3DFrame();
    EXPECT_EQ(manager->DrawPasses(), 3);
    EXPECT_EQ(CountLit(), litWithout);
}

TEST_F(AtlasViewGLTest, ARightDragReachesTheContourDragOnlyOnceTheListExists) {
    LoadArea();
    MouseEventArgs drag;
    drag.x = 120;
    drag.y = 110;
    drag.z = 12345.0;
    view_->OnRightDrag(drag);
    EXPECT_EQ(view_->ExistingSegmentManager(), nullptr) << "a drag never makes the list";

    const auto manager = view_->GetSegmentManager();
    manager->Contouring = true;
    const auto segment = std::make_shared<Segment>();
    manager->AddSegment(segment);
    manager->Select(segment);
    drag.z = 12345.0;
    view_->OnRightDrag(drag);
    EXPECT_EQ(manager->ContourDrags(), 1);
    EXPECT_DOUBLE_EQ(manager->LastContourDepth(), Area().CursorPoint.z);
    // Contouring only looks: the list, the selection and the segment stay as they were.
    EXPECT_EQ(manager->GetSegments(), std::vector<std::shared_ptr<Segment>>{segment});
    EXPECT_EQ(manager->GetSelected(), segment);
    EXPECT_FALSE(segment->HasGeometry());
}
