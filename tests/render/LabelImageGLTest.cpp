// Scene objects built by VTK filters from label images, drawn on a real context.
#include <GL/glew.h>

#include <glm/gtc/type_ptr.hpp>

#include <vtkImageData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include "GLTestWindow.h"
#include "foundation/TaskQueue.h"
#include "render/ComplexObject.h"

namespace {

// Sets a view in which 64 pixels span -1 to 1, so a pixel is 1/32 of a unit. The states turned off
// could otherwise change or hide the plain colour the test looks for.
class LabelImageGLTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1.0, 1.0, -1.0, 1.0, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (GLenum state : {GL_BLEND, GL_LIGHTING, GL_TEXTURE_2D, GL_CULL_FACE, GL_DEPTH_TEST})
            glDisable(state);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

// An object made from a label image goes through the same clipped drawing as a model.
TEST_F(LabelImageGLTest, ALabelImageObjectDrawsClipped) {
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(16, 16, 16);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Leaves two empty voxels on each side, so the labelled block does not touch the
                // image border.
                const bool inside = x >= 2 && x <= 13 && y >= 2 && y <= 13 && z >= 2 && z <= 13;
                *static_cast<unsigned char*>(image->GetScalarPointer(x, y, z)) = inside ? 1 : 0;
            }
    // Voxel (7.5, 7.5, 7.5) to the origin, 16 voxels to 1.6 units.
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // VTK applies the call made last to the points first, so they are shifted and then scaled:
    // voxel 2 goes to (2 - 7.5) * 0.1 = -0.55 and voxel 13 to 0.55.
    transform->Scale(0.1, 0.1, 0.1);
    transform->Translate(-7.5, -7.5, -7.5);
    ComplexObject block(image.Get(), transform.Get());
    ASSERT_TRUE(block.HasGeometry());
    // The queued tasks are run here, with the context current, before the vertex array is expected
    // to exist.
    RunDrawPassTasks(true);
    ASSERT_NE(block.VertexArray(), 0u);
    // Keep x <= 0: the plane (-1, 0, 0, 0).
    ClipPlaneSet planes(1);
    planes[0].equation = {-1.0, 0.0, 0.0, 0.0};
    const uint8_t red[4] = {255, 0, 0, 255};
    const glm::dmat4 identity(1.0);
    // With restart on, the index 0xFFFFFFFF ends a primitive instead of naming a vertex. The test
    // sets this state itself around the draw.
    glEnable(GL_PRIMITIVE_RESTART);
    glPrimitiveRestartIndex(0xFFFFFFFFu);
    block.DrawClipped(red, planes, glm::value_ptr(identity));
    glDisable(GL_PRIMITIVE_RESTART);
    // Pixel 24 has its centre at x = 24.5 / 32 - 1, about -0.23, and pixel 40 at about 0.27, so
    // they lie on either side of the plane within the block.
    EXPECT_TRUE(IsRed(24, 32)) << "x < 0 inside the block";
    EXPECT_FALSE(IsRed(40, 32)) << "x > 0 is cut away";
    EXPECT_FALSE(IsRed(32, 4)) << "outside the block";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
