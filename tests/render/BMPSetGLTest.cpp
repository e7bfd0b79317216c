// BMPSet's slice pictures on screen: the slice a slice value picks, the pictures each side flag
// shows, and the arguments that draw nothing.
#include <GL/glew.h>
#include <itkImage.h>

#include <cmath>
#include <limits>

#include "BMPSetTesting.h"
#include "RenderGLTest.h"
#include "foundation/Paths.h"
#include "render/BMPSet.h"
#include "render/RegistrationStages.h"

namespace {

using bmp_set_testing::SolidPng;
using testing_support::WriteFileBytes;

// Draws the pictures of one slice into a 64 x 64 window and reads the centre pixel. The fixture
// writes a small volume and one-coloured PNGs below a temporary working directory, then loads and
// prepares the set from there. Blending adds the pictures up, so the colour tells which of them
// were drawn. The tests vary the side flags, the slice value, the spacing and the extent between
// draws without loading again.
class BMPSetGLTest : public RenderGLTest {
  protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        OpenWindow(64, 64);
        saved_ = WorkingDirectory;
        WorkingDirectory = program_.Path();
        // A slice spacing of 2.5 that differs from the slice number: slice 4 lies at 10.0, so a
        // draw that took the value itself for the slice would find nothing.
        bmp_set_testing::WriteTinyVolume(program_ / "Oculent/Scans", 3, 16, 16, 8, {1.0, 1.0, 2.5});
        const std::string dynamic = program_ / "Oculent/Scans/3/Dynamic/";
        // The three pictures of slice 4 use one colour channel each, so their sum names them. The
        // grey ones on slices 3 and 5 would show in all three channels if a neighbouring slice
        // were picked.
        WriteFileBytes(dynamic + "0000001.004.R.png", SolidPng(4, 200, 0, 0));
        WriteFileBytes(dynamic + "0000001.004.L.png", SolidPng(4, 0, 200, 0));
        WriteFileBytes(dynamic + "0000002.004.R.png", SolidPng(4, 0, 0, 200));
        WriteFileBytes(dynamic + "0000001.003.R.png", SolidPng(4, 40, 40, 40));
        WriteFileBytes(dynamic + "0000001.005.R.png", SolidPng(4, 40, 40, 40));
        set_ = std::make_shared<BMPSet>();
        ASSERT_TRUE(set_->Load("", "3")) << LogText();
        ASSERT_TRUE(set_->Prepare());
    }
    void TearDown() override {
        // The set deletes its textures when it goes, which needs the context the base class is
        // about to close.
        set_.reset();
        WorkingDirectory = saved_;
        RenderGLTest::TearDown();
    }

    // The pictures of the slice value over the whole window, added up, and the centre pixel.
    std::array<int, 3> Draw(double sliceValue) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Plain addition makes the result independent of the drawing order, and without the depth
        // test pictures in the same plane cannot hide each other.
        glBlendFunc(GL_ONE, GL_ONE);
        glDisable(GL_DEPTH_TEST);
        SliceArguments a;
        // Read anew for each draw, so a test that sets the extent to 0 also passes empty ranges.
        const double e = set_->largestExtent;
        a.slicePosition = sliceValue;
        a.opacity = 1.0;
        a.a0 = 0.0;
        a.a1 = e;
        a.b0 = -e;
        a.b1 = 0.0;
        a.x0 = 0.0;
        a.y0 = 0.0;
        a.x1 = 64.0;
        a.y1 = 64.0;
        // The stack depths before and after the call are compared, so a push without its pop fails
        // here even when the colour is right.
        GLint matrices = 0, attributes = 0, after = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &matrices);
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributes);
        // Through the hook the slice drawings call.
        static_cast<BasicVolumeTexture&>(*set_).EndAxialSlice(a);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
        EXPECT_EQ(after, matrices);
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &after);
        EXPECT_EQ(after, attributes);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const auto p = Pixel(32, 32);
        return {p[0], p[1], p[2]};
    }

    // The texture unit's fixed-point arithmetic may round a channel by one.
    static testing::AssertionResult Near(const std::array<int, 3>& seen, const std::array<int, 3>& expected) {
        // A margin of 2 per channel is far below the 40 that a wrong slice's picture would add.
        for (size_t i = 0; i < 3; ++i)
            if (std::abs(seen[i] - expected[i]) > 2)
                return testing::AssertionFailure()
                       << "(" << seen[0] << ", " << seen[1] << ", " << seen[2] << ") instead of (" << expected[0]
                       << ", " << expected[1] << ", " << expected[2] << ")";
        return testing::AssertionSuccess();
    }

    testing_support::TempFolder program_;
    std::string saved_;
    // Keyed by structure number. The set's entries point at these elements, so they are declared
    // before set_ and outlive it.
    bmp_set_testing::FakeElements elements_;
    std::shared_ptr<BMPSet> set_;
};

// Once it kept no voxels after a real Prepare; the registration onto the atlas scan now wraps them.
TEST_F(BMPSetGLTest, KeepsItsVoxelsAfterPrepareSoTheRegistrationCanWrapThem) {
    EXPECT_FALSE(set_->VoxelsReleased());
    EXPECT_TRUE(set_->textureReady);
    const FloatVolumePointer image = VolumeToImage(set_);
    ASSERT_TRUE(image);
    // The same address, not equal content: the image is a view of the set's own voxels, so it is
    // valid only as long as they stay in place.
    EXPECT_EQ(image->GetBufferPointer(), set_->voxels.data());
    EXPECT_EQ(image->GetLargestPossibleRegion().GetNumberOfPixels(), set_->voxels.size());
}

TEST_F(BMPSetGLTest, TheSliceValueOverSpacingPicksTheSliceAndTheSideFlagsItsPictures) {
    ASSERT_EQ(set_->spacing.z, 2.5);
    const auto& slice4 = set_->SlicePictures().at(4);
    ASSERT_EQ(slice4.size(), 3u);
    for (const SlicePicture& picture : slice4) {
        const Texture* texture = picture.right ? picture.right.get() : picture.left.get();
        EXPECT_NE(texture->name, 0u);
        EXPECT_EQ(texture->width, 4);
    }
    struct Case {
        bool left1, right1, left2, right2;
        std::array<int, 3> colour;
    };
    // The "R" picture shows with the left flag, the "L" picture with the right one.
    const Case cases[] = {
        {true, false, true, false, {200, 0, 200}},
        {false, true, false, false, {0, 200, 0}},
        {true, true, false, true, {200, 200, 0}},
        {false, false, false, false, {0, 0, 0}},
    };
    // The flags are read at each draw. In the first case the left flags of 1 and 2 show their "R"
    // pictures, red plus blue. In the third, structure 2 has its right flag on but no "L" picture,
    // so only red and green of structure 1 remain.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left1 << c.right1 << c.left2 << c.right2);
        elements_[1].left = c.left1;
        elements_[1].right = c.right1;
        elements_[2].left = c.left2;
        elements_[2].right = c.right2;
        EXPECT_TRUE(Near(Draw(10.0), c.colour));
        // 11.0 / 2.5 is 4.4.
        EXPECT_TRUE(Near(Draw(11.0), c.colour)) << "truncated to slice 4";
    }
}

TEST_F(BMPSetGLTest, UnusableArgumentsDrawNothingAndInsertNothing) {
    elements_[1].left = elements_[1].right = true;
    elements_[2].left = true;
    // Proves that this state does draw, so the black results below come from the arguments alone.
    ASSERT_NE(Draw(10.0), (std::array<int, 3>{0, 0, 0}));
    const size_t slices = set_->SlicePictures().size();
    // 20.0 and -10.0 give slices 8 and -4, which have no pictures; the others give no number that
    // fits an integer slice.
    for (double value : {20.0, -10.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Draw(value), (std::array<int, 3>{0, 0, 0}));
    }
    // Looking up a slice without pictures must not add an empty entry to the map.
    EXPECT_EQ(set_->SlicePictures().size(), slices);
    for (double spacing : {0.0, -2.5, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(spacing);
        set_->spacing.z = spacing;
        EXPECT_EQ(Draw(10.0), (std::array<int, 3>{0, 0, 0}));
    }
    // Restored so that the zero extent is the only reason left for drawing nothing.
    set_->spacing.z = 2.5;
    set_->largestExtent = 0.0;
    EXPECT_EQ(Draw(10.0), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(BMPSetGLTest, TheSetDeletesItsPictureTextures) {
    // The names are copied out first, because the entries that hold them go with the set.
    std::vector<GLuint> names;
    for (const auto& [slice, entries] : set_->SlicePictures())
        for (const SlicePicture& picture : entries)
            names.push_back(picture.right ? picture.right->name : picture.left->name);
    ASSERT_EQ(names.size(), 5u);
    for (GLuint name : names)
        EXPECT_TRUE(glIsTexture(name));
    set_.reset();
    for (GLuint name : names)
        EXPECT_FALSE(glIsTexture(name)) << name;
}

} // namespace
