/*
 * Draws segments through SegmentManager into an off-screen float target and checks both the pixels
 * and the GL state around the draw. The fixture opens a window, binds the target and sets a
 * 20-unit wide view; GiveCube then hands a segment its mesh and runs the queued GL work, without
 * which there would be no buffers to draw. A probe subclass samples the state from inside the
 * manager's pass, and the tests compare it with the state left afterwards.
 */
#include <GL/glew.h>

#include <vtkCubeSource.h>
#include <vtkSmartPointer.h>

#include <memory>

#include "RenderGLTest.h"
#include "foundation/TaskQueue.h"
#include "render/Segment.h"
#include "render/SegmentManager.h"

namespace {

// Records the GL state its mesh drawing finds.
class ProbeSegment : public Segment {
  public:
    void DrawMesh(const uint8_t* rgba) override {
        // The base class draws first, so the values below also show that its drawing left the
        // manager's state in place.
        Segment::DrawMesh(rgba);
        ++draws;
        flagSeen = PrimitiveRestartFlag;
        restartEnabled = glIsEnabled(GL_PRIMITIVE_RESTART);
        GLint index = 0;
        glGetIntegerv(GL_PRIMITIVE_RESTART_INDEX, &index);
        // The query returns a signed integer; a -1 becomes 0xFFFFFFFF again through the cast.
        restartIndex = static_cast<uint32_t>(index);
        vertexArrayOn = glIsEnabled(GL_VERTEX_ARRAY);
    }
    int draws = 0;
    bool flagSeen = false;
    bool restartEnabled = false;
    uint32_t restartIndex = 0;
    bool vertexArrayOn = false;
};

// Equal values before and after DrawAll show that the pushes and pops of client state balance.
GLint ClientDepth() {
    GLint depth = 0;
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    return depth;
}

class SegmentDrawingGLTest : public RenderGLTest {
  protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        OpenWindow(64, 64);
        // The target creates textures and a framebuffer, so it needs the context that OpenWindow
        // has just made.
        target_ = std::make_unique<FloatTarget>(64, 64);
        // A 10-cube around the origin fills the middle of a 20-wide view.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10, 10, -10, 10, -50, 50);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        // With depth testing off the drawing order alone decides which segment is on top.
        glDisable(GL_DEPTH_TEST);
    }
    void TearDown() override {
        // The target's destructor calls GL, so it must run before the base class tears the window
        // down.
        target_.reset();
        RenderGLTest::TearDown();
    }

    // The segment given a cube mesh, its buffers made by the deferred GL step.
    static void GiveCube(Segment& segment) {
        auto cube = vtkSmartPointer<vtkCubeSource>::New();
        cube->SetXLength(10);
        cube->SetYLength(10);
        cube->SetZLength(10);
        cube->Update();
        segment.SetPolyData(cube->GetOutput(), false);
        // SetPolyData leaves the buffers to a queued task; running the queue here lets the tests
        // draw at once.
        GLTaskQueue().RunAll();
    }

    std::unique_ptr<FloatTarget> target_;
};

} // namespace

TEST_F(SegmentDrawingGLTest, ASegmentIsDrawnInItsColourAndAHiddenOneLeavesNoPixel) {
    SegmentManager manager;
    auto segment = std::make_shared<ProbeSegment>();
    segment->color = {200, 40, 10, 255};
    GiveCube(*segment);
    ASSERT_NE(segment->VertexArray(), 0u);
    manager.AddSegment(segment);

    const GLint before = ClientDepth();
    manager.DrawAll();
    const auto centre = target_->Color(32, 32);
    EXPECT_NEAR(centre[0], 200.0f / 255, 0.01f);
    EXPECT_NEAR(centre[1], 40.0f / 255, 0.01f);
    EXPECT_NEAR(centre[2], 10.0f / 255, 0.01f);
    // The target is cleared to alpha 0, so a zero alpha shows that nothing was drawn here. Pixel
    // (1, 1) lies at about -9.5, beyond the cube's side at -5.
    EXPECT_EQ(target_->Color(1, 1)[3], 0.0f) << "outside the cube";
    EXPECT_EQ(segment->draws, 1);
    EXPECT_TRUE(segment->flagSeen);
    EXPECT_TRUE(segment->restartEnabled);
    EXPECT_EQ(segment->restartIndex, 0xFFFFFFFFu);
    EXPECT_TRUE(segment->vertexArrayOn);
    // The flag and the GL states seen during the draw must all be back off once the pass is over.
    EXPECT_FALSE(PrimitiveRestartFlag);
    EXPECT_FALSE(glIsEnabled(GL_PRIMITIVE_RESTART));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(ClientDepth(), before);
    EXPECT_EQ(manager.DrawPasses(), 1);

    glClear(GL_COLOR_BUFFER_BIT);
    segment->hidden = true;
    manager.DrawAll();
    EXPECT_EQ(target_->Color(32, 32), (std::array<float, 4>{0, 0, 0, 0}));
    // The count stays at 1: a hidden segment's DrawMesh isn't called at all, rather than drawn
    // invisibly.
    EXPECT_EQ(segment->draws, 1);
    EXPECT_EQ(ClientDepth(), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SegmentDrawingGLTest, ANewSegmentDrawsNothingAndTheLaterOneWins) {
    SegmentManager manager;
    auto empty = std::make_shared<Segment>();
    manager.AddSegment(empty);
    manager.DrawAll();
    EXPECT_EQ(target_->Color(32, 32), (std::array<float, 4>{0, 0, 0, 0}));

    // In list order: the later segment is drawn over the earlier one.
    auto first = std::make_shared<Segment>();
    first->color = {255, 0, 0, 255};
    auto second = std::make_shared<Segment>();
    second->color = {0, 0, 255, 255};
    GiveCube(*first);
    GiveCube(*second);
    manager.AddSegment(first);
    manager.AddSegment(second);
    manager.DrawAll();
    EXPECT_NEAR(target_->Color(32, 32)[2], 1.0f, 0.01f);
    // Moving down goes towards the front of the list, giving empty, second, first. The red cube is
    // now drawn last and covers the blue one fully, so no clear is needed in between.
    manager.MoveDown(second);
    manager.DrawAll();
    EXPECT_NEAR(target_->Color(32, 32)[0], 1.0f, 0.01f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
