/*
 * Checks the camera, mesh objects, tessellator and basic shapes against a real GL context by
 * comparing matrices and reading pixels back. Each test starts from the fixture's 64x64 window,
 * whose orthographic view spans -1 to 1, so pixel p is centred on (p + 0.5) / 32 - 1. A
 * ComplexObject has its mesh from construction on, but its GL buffers come from a posted task, so
 * the tests call RunDrawPassTasks before they expect a mesh on screen. The caller switches
 * primitive restart on around mesh drawing and off again afterwards.
 */
#include <GL/glew.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <thread>

#include <vtkImageData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include "GLTestWindow.h"
#include "foundation/TaskQueue.h"
#include "render/Camera.h"
#include "render/ComplexObject.h"
#include "render/DrawSettings.h"
#include "render/Shapes.h"
#include "render/Tessellation.h"

namespace {

// Each face runs counter-clockwise seen from outside, and 30 counts the integers of the list: 6
// faces of one length and four indices. The last face, 0 4 7 3, is the x = -0.5 one that
// OpenBoxText leaves out.
const char* const CubeText = "# vtk DataFile Version 3.0\ncube\nASCII\nDATASET POLYDATA\nPOINTS 8 float\n"
                             "-0.5 -0.5 -0.5  0.5 -0.5 -0.5  0.5 0.5 -0.5  -0.5 0.5 -0.5\n"
                             "-0.5 -0.5 0.5  0.5 -0.5 0.5  0.5 0.5 0.5  -0.5 0.5 0.5\n"
                             "POLYGONS 6 30\n4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 2 3 7 6\n4 1 2 6 5\n4 0 4 7 3\n";

// GL writes the matrix column by column, which is also glm's layout, so no transpose is needed.
glm::dmat4 ModelView() {
    glm::dmat4 m(1.0);
    glGetDoublev(GL_MODELVIEW_MATRIX, glm::value_ptr(m));
    return m;
}

void ExpectMatrixNear(const glm::dmat4& a, const glm::dmat4& b, double tolerance) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], tolerance) << "column " << c << " row " << r;
}

class RenderCoreGLTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // With near -10 and far 10, eye z maps to window depth 0.5 - z / 20. A surface at z = 0
        // therefore reads back as 0.5, which the cap tests build on.
        glOrtho(-1.0, 1.0, -1.0, 1.0, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Any of these could change or drop the plain red that the pixel checks look for. Tests
        // that need depth testing enable it themselves.
        for (GLenum state : {GL_BLEND, GL_LIGHTING, GL_TEXTURE_2D, GL_CULL_FACE, GL_DEPTH_TEST})
            glDisable(state);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Draws the object in red with x <= 0 kept (the plane (-1, 0, 0, 0)); the plane set comes back.
    static ClipPlaneSet DrawClippedAtXZero(ComplexObject& object) {
        ClipPlaneSet planes(1);
        // A plane keeps the points where a*x + b*y + c*z + d >= 0; here that is -x >= 0.
        planes[0].equation = {-1.0, 0.0, 0.0, 0.0};
        const uint8_t red[4] = {255, 0, 0, 255};
        const glm::dmat4 identity(1.0);
        glEnable(GL_PRIMITIVE_RESTART);
        // The restart index must match the one in the mesh's index buffer, or separate strips
        // would be joined into one.
        glPrimitiveRestartIndex(0xFFFFFFFFu);
        object.DrawClipped(red, planes, glm::value_ptr(identity));
        glDisable(GL_PRIMITIVE_RESTART);
        return planes;
    }
    // Read before and after a draw, equal depths show that each push was matched by a pop.
    static GLint StackDepth(GLenum which) {
        GLint depth = 0;
        glGetIntegerv(which, &depth);
        return depth;
    }
};

TEST_F(RenderCoreGLTest, SettingsModeBuildsTheModelViewFromTheSettings) {
    Camera camera;
    const glm::dmat4 before = ModelView();
    // Without settings Apply must leave the current matrix exactly as it was, hence the zero
    // tolerance below.
    camera.Apply();
    ExpectMatrixNear(ModelView(), before, 0.0);

    auto settings = std::make_shared<DrawSettings>();
    settings->TranslateX3D = 1.0;
    settings->TranslateY3D = 2.0;
    settings->TranslateZ3D = 3.0f;
    settings->Rotate3DHorizontalDegrees = 30.0;
    settings->Rotate3DVerticalDegrees = 30.0;
    settings->Rotate3DRoll = 10.0f;
    camera.settings = settings;
    camera.Apply();
    // The order of these calls matters: glm multiplies on the right, so a point is rolled first,
    // then turned about z, tilted, and moved last. The z translation enters negated, 3 becoming
    // -3, and the vertical angle of 30 appears as a tilt of 60.
    glm::dmat4 expected = glm::translate(glm::dmat4(1.0), glm::dvec3(1.0, 2.0, -3.0));
    expected = glm::rotate(expected, glm::radians(60.0), glm::dvec3(-1, 0, 0));
    expected = glm::rotate(expected, glm::radians(30.0), glm::dvec3(0, 0, 1));
    expected = glm::rotate(expected, glm::radians(10.0), glm::dvec3(0, 1, 0));
    ExpectMatrixNear(ModelView(), expected, 1e-5);
    // The eye sits at the origin of eye space, so the inverse model-view takes it back to object
    // space.
    const glm::dvec4 eye = glm::inverse(expected) * glm::dvec4(0, 0, 0, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(camera.eye[i], eye[i], 1e-5);
    EXPECT_EQ(camera.viewport, (std::array<int32_t, 4>{0, 0, 64, 64}));
}

TEST_F(RenderCoreGLTest, StoredModeLoadsItsOwnMatricesUntilItIsLeft) {
    Camera camera;
    camera.settings = std::make_shared<DrawSettings>();
    camera.useStoredMatrices = true;
    camera.Apply();
    EXPECT_TRUE(camera.storedValid);
    ExpectMatrixNear(ModelView(), camera.viewMatrix, 1e-6);

    camera.Turn(20.0, 10.0);
    camera.UpdateViewMatrix();
    // Wipes what the earlier Apply loaded, so a match below can only come from the next Apply.
    glLoadIdentity();
    camera.Apply();
    ExpectMatrixNear(ModelView(), camera.viewMatrix, 1e-6);

    // Leaving stored mode must drop the stored matrices and build the view from the settings
    // again; the turn made above must not show in the result. The expected values are those of a
    // default DrawSettings.
    camera.useStoredMatrices = false;
    glLoadIdentity();
    camera.Apply();
    EXPECT_FALSE(camera.storedValid);
    glm::dmat4 expected = glm::translate(glm::dmat4(1.0), glm::dvec3(0.0, 0.0, -1.0));
    expected = glm::rotate(expected, glm::radians(60.0), glm::dvec3(-1, 0, 0));
    expected = glm::rotate(expected, glm::radians(30.0), glm::dvec3(0, 0, 1));
    ExpectMatrixNear(ModelView(), expected, 1e-5);
}

TEST_F(RenderCoreGLTest, MeshBuffersComeFromThePostedTaskAndDrawTheCube) {
    ComplexObject cube{std::string(CubeText)};
    // The constructor makes no GL object itself; 0 means that the buffers don't exist yet, and
    // drawing in that state must be harmless.
    EXPECT_EQ(cube.VertexArray(), 0u);
    const uint8_t red[4] = {255, 0, 0, 255};
    cube.DrawMesh(red); // nothing yet but the colour
    EXPECT_FALSE(IsRed(32, 32));
    RunDrawPassTasks(true);
    ASSERT_NE(cube.VertexArray(), 0u);
    EXPECT_TRUE(glIsVertexArray(cube.VertexArray()));
    const GLint matrices = StackDepth(GL_MODELVIEW_STACK_DEPTH), attributes = StackDepth(GL_ATTRIB_STACK_DEPTH);
    glEnable(GL_PRIMITIVE_RESTART);
    glPrimitiveRestartIndex(0xFFFFFFFFu);
    cube.DrawMesh(red);
    glDisable(GL_PRIMITIVE_RESTART);
    EXPECT_TRUE(IsRed(32, 32));
    // Pixel 18 is centred on -0.42, just inside the cube's edge at -0.5, while pixel 10 lies at
    // -0.67.
    EXPECT_TRUE(IsRed(18, 18));
    EXPECT_FALSE(IsRed(10, 10)) << "outside the half-unit cube";
    EXPECT_EQ(StackDepth(GL_MODELVIEW_STACK_DEPTH), matrices);
    EXPECT_EQ(StackDepth(GL_ATTRIB_STACK_DEPTH), attributes);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderCoreGLTest, AnObjectGoneBeforeItsTaskLeavesNothingBehind) {
    {
        ComplexObject cube{std::string(CubeText)};
    }
    // The posted step finds its object gone and makes nothing (ASan would see a use after free).
    RunDrawPassTasks(true);
    // The task has to be used up even though its object is gone, not left queued for later passes.
    EXPECT_EQ(GLTaskQueue().Size(), 0u);

    auto object = std::make_unique<ComplexObject>(std::string(CubeText));
    RunDrawPassTasks(true);
    // Keeps the name, since the object can't be asked for it once it is destroyed.
    const GLuint vertexArray = object->VertexArray();
    ASSERT_NE(vertexArray, 0u);
    // Destroyed on a worker: the names are deleted by the main thread's next draw pass.
    std::thread([&object] { object.reset(); }).join();
    EXPECT_TRUE(glIsVertexArray(vertexArray));
    RunDrawPassTasks(true);
    EXPECT_FALSE(glIsVertexArray(vertexArray));
}

TEST_F(RenderCoreGLTest, ClippedDrawingKeepsOneSideOfThePlane) {
    ComplexObject cube{std::string(CubeText)};
    RunDrawPassTasks(true);
    ClipPlaneSet planes = DrawClippedAtXZero(cube);
    // Pixel 24 is centred on x = -0.23, on the kept side, and pixel 40 on x = 0.27, on the side
    // cut away.
    EXPECT_TRUE(IsRed(24, 32));
    EXPECT_FALSE(IsRed(40, 32));
    // After the draw the plane must hold no clip plane number, and GL's first clip plane must be
    // off so that it can't cut later drawing.
    EXPECT_EQ(planes[0].number, -1);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
}

TEST_F(RenderCoreGLTest, TessellatedOutlineFillsItsPixels) {
    // An L shape over the left and bottom of the view.
    const std::vector<glm::vec2> outline = {{-1, -1}, {1, -1}, {1, 0}, {0, 0}, {0, 1}, {-1, 1}};
    // The outline is concave at (0, 0), so drawing it as a single polygon could fill the notch; it
    // has to be split first.
    const auto primitives = TessellateOutline(outline, false);
    ASSERT_FALSE(primitives.empty());
    glColor4ub(255, 0, 0, 255);
    glEnableClientState(GL_VERTEX_ARRAY);
    DrawTessPrimitives(primitives);
    glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_TRUE(IsRed(10, 10));  // top left
    EXPECT_TRUE(IsRed(50, 50));  // bottom right
    // IsRed counts y from the top: pixel (50, 10) lies at about (0.58, 0.67), inside the notch.
    EXPECT_FALSE(IsRed(50, 10)); // top right stays empty
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The unit cube without its x = -0.5 face.
const char* const OpenBoxText = "# vtk DataFile Version 3.0\nbox\nASCII\nDATASET POLYDATA\nPOINTS 8 float\n"
                                "-0.5 -0.5 -0.5  0.5 -0.5 -0.5  0.5 0.5 -0.5  -0.5 0.5 -0.5\n"
                                "-0.5 -0.5 0.5  0.5 -0.5 0.5  0.5 0.5 0.5  -0.5 0.5 0.5\n"
                                "POLYGONS 5 25\n4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 2 3 7 6\n4 1 2 6 5\n";

TEST_F(RenderCoreGLTest, CapsCloseTheCutOfAClosedMeshOnly) {
    struct Case {
        const char* name;
        const char* text;
        bool capped;
    };
    for (const Case& c : {Case{"closed cube", CubeText, true}, Case{"open box", OpenBoxText, false}}) {
        SCOPED_TRACE(c.name);
        ComplexObject object{std::string(c.text)};
        // Openness is known from the mesh alone, before any GL work has run.
        EXPECT_EQ(object.IsOpen(), !c.capped);
        RunDrawPassTasks(true);
        ASSERT_NE(object.VertexArray(), 0u);
        // Both cases share one window, so the first one's red pixels and depths must go before the
        // second is judged.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glLoadIdentity();
        // Looking at the cut x = 0 from +x; x <= 0 is kept.
        glRotated(-90.0, 0.0, 1.0, 0.0);
        ClipPlaneSet planes(1);
        planes[0].equation = {-1.0, 0.0, 0.0, 0.0};
        const uint8_t red[4] = {255, 0, 0, 255};
        const GLint matrices = StackDepth(GL_MODELVIEW_STACK_DEPTH), attributes = StackDepth(GL_ATTRIB_STACK_DEPTH);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_PRIMITIVE_RESTART);
        glPrimitiveRestartIndex(0xFFFFFFFFu);
        object.DrawCapped(red, planes);
        glDisable(GL_PRIMITIVE_RESTART);
        // For the cube red alone proves little, as the far wall would be red too without a cap;
        // the depth check below tells them apart. In the open box that wall is the missing face,
        // so the view goes right through.
        EXPECT_EQ(IsRed(32, 32), c.capped) << "the cap, or the clear colour through the open cut";
        if (c.capped) {
            float depth = 0.0f;
            glReadPixels(32, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
            // The plane x = 0 is at depth 0.5 and the far wall at x = -0.5 has 0.525, well beyond
            // the tolerance.
            EXPECT_NEAR(depth, 0.5f, 0.005f) << "the cap lies in the plane, in front of the far wall";
        }
        EXPECT_EQ(StackDepth(GL_MODELVIEW_STACK_DEPTH), matrices);
        EXPECT_EQ(StackDepth(GL_ATTRIB_STACK_DEPTH), attributes);
        EXPECT_EQ(planes[0].number, -1);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glDisable(GL_DEPTH_TEST);
    }
}

// A cut along the cube's diagonal: no coordinate axis lies in the plane's normal, so the cap
// quad must be built from the least-aligned axis.
TEST_F(RenderCoreGLTest, ACapFollowsAnObliquePlane) {
    ComplexObject cube{std::string(CubeText)};
    RunDrawPassTasks(true);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Looking down the normal (1, 1, 1)/sqrt(3) at the cut through the centre; n.x <= 0 is kept.
    const glm::dmat4 view = glm::lookAt(glm::dvec3(1.0, 1.0, 1.0), glm::dvec3(0.0), glm::dvec3(0.0, 1.0, 0.0));
    glLoadMatrixd(glm::value_ptr(view));
    // Scaled by 1/sqrt(3) the normal has unit length; the negative sign keeps the half where x + y
    // + z <= 0, away from the viewer.
    const double k = -1.0 / std::sqrt(3.0);
    ClipPlaneSet planes(1);
    planes[0].equation = {k, k, k, 0.0};
    const uint8_t red[4] = {255, 0, 0, 255};
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_PRIMITIVE_RESTART);
    glPrimitiveRestartIndex(0xFFFFFFFFu);
    cube.DrawCapped(red, planes);
    glDisable(GL_PRIMITIVE_RESTART);
    glDisable(GL_DEPTH_TEST);
    // The section is a hexagon of inradius 0.61; these points lie inside it, 0.5 from the centre
    // at most. Without a cap the far walls would show, deeper than the plane.
    const struct {
        int x, y;
    } inside[] = {{32, 32}, {16, 32}, {48, 32}, {32, 16}, {32, 48}};
    for (const auto& p : inside) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_TRUE(IsRed(p.x, p.y));
        float depth = 0.0f;
        // glReadPixels counts y from the bottom while IsRed counts from the top. The points are
        // laid out evenly around the centre, so both readings fall inside the section.
        glReadPixels(p.x, p.y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        // The eye is sqrt(3) from the origin, so the plane has eye z = -1.73 and depth 0.5 + 1.73
        // / 20 = 0.587.
        EXPECT_NEAR(depth, 0.5f + 0.5f * static_cast<float>(std::sqrt(3.0)) / 10.0f, 0.005f) << "the cap lies in the plane";
    }
    EXPECT_FALSE(IsRed(2, 2)) << "outside the cube's outline";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An object made from a label image goes through the same clipped drawing as a model.
TEST_F(RenderCoreGLTest, ALabelImageObjectDrawsClipped) {
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(16, 16, 16);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // The border of zeros keeps the labelled block off the image's edge, so its
                // surface can close on all sides.
                const bool inside = x >= 2 && x <= 13 && y >= 2 && y <= 13 && z >= 2 && z <= 13;
                *static_cast<unsigned char*>(image->GetScalarPointer(x, y, z)) = inside ? 1 : 0;
            }
    // Voxel (7.5, 7.5, 7.5) to the origin, 16 voxels to 1.6 units.
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // By default vtkTransform applies the call made last to a point first, so the shift happens in
    // voxels before the scaling: voxel 2 goes to (2 - 7.5) * 0.1 = -0.55. With the calls swapped
    // the block would land near -7, out of view.
    transform->Scale(0.1, 0.1, 0.1);
    transform->Translate(-7.5, -7.5, -7.5);
    ComplexObject block(image.Get(), transform.Get());
    ASSERT_TRUE(block.HasGeometry());
    RunDrawPassTasks(true);
    ASSERT_NE(block.VertexArray(), 0u);
    DrawClippedAtXZero(block);
    EXPECT_TRUE(IsRed(24, 32)) << "x < 0 inside the block";
    EXPECT_FALSE(IsRed(40, 32)) << "x > 0 is cut away";
    EXPECT_FALSE(IsRed(32, 4)) << "outside the block";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderCoreGLTest, ShapesDrawFromListsRecordedOnce) {
    const Rgba red{255, 0, 0, 255};
    Tube tube(red, {-0.8, 0.0, 0.0}, {0.8, 0.0, 0.0}, 0.3);
    tube.Draw2D();
    EXPECT_TRUE(IsRed(32, 32));
    EXPECT_FALSE(IsRed(32, 5));
    // The repeated draws must replay the lists recorded by the first ones, so each count stays at
    // 1. The flat and the surface form have a list of their own.
    tube.Draw2D();
    tube.Draw3D();
    tube.Draw3D();
    EXPECT_EQ(tube.flatList.GetRecordingCount(), 1);
    EXPECT_EQ(tube.surfaceList.GetRecordingCount(), 1);

    glClear(GL_COLOR_BUFFER_BIT);
    Sphere sphere({0.0, 0.0, 0.0}, red, 0.5f);
    sphere.Draw3D();
    EXPECT_TRUE(IsRed(32, 32));
    EXPECT_FALSE(IsRed(2, 2));
    // Both ends coincide, so the tube has no direction; it must draw nothing and raise no GL
    // error.
    Tube empty(red, {0, 0, 0}, {0, 0, 0}, 1.0);
    glClear(GL_COLOR_BUFFER_BIT);
    empty.Draw2D();
    empty.Draw3D();
    EXPECT_FALSE(IsRed(32, 32));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
