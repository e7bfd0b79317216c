// A label object's surface cut by a thin slab, as a slice view cuts it, read back from a real GL
// context: the mesh read from the voxel-object cache must look as the one first extracted from
// the labels, so a session opened again, or the program started again, draws the object alike.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <glm/mat4x4.hpp>

#include "GLTestWindow.h"
#include "NavigationTestData.h"
#include "foundation/TaskQueue.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationObject.h"
#include "navigation/VoxelObjectCache.h"
#include "render/Camera.h"
#include "render/ClipPlanes.h"
#include "render/DrawSettings.h"
#include "render/VolumeTextureObject.h"

namespace {

constexpr int Size = 64;
constexpr int32_t Width = 40, Height = 40, Depth = 20;

// A ball of radius 12 mm in labels of 1 x 1 x 2 mm, centred in its box.
std::shared_ptr<NavigationObject> BallLabels() {
    auto object = std::make_shared<NavigationObject>();
    object->Meta.Name = "Ball";
    object->Meta.DeviceName = "Ball";
    object->Meta.Label = "1";
    object->Meta.RGBA = {230, 120, 40, 255};
    object->Meta.Size = {Width, Height, Depth};
    object->DeviceName = "Ball";
    object->DeviceType = "IMAGE";
    object->ScalarType = 3;
    object->ScalarSize = 1;
    object->Components = 1;
    object->Dimensions = {Width, Height, Depth};
    object->Spacing = {1.0f, 1.0f, 2.0f};
    object->Origin = {0.0f, 0.0f, 0.0f};
    object->NormalI = {1, 0, 0};
    object->NormalJ = {0, 1, 0};
    object->NormalK = {0, 0, 1};
    object->Voxels.resize(size_t{Width} * Height * Depth);
    size_t index = 0;
    for (int32_t z = 0; z < Depth; ++z)
        for (int32_t y = 0; y < Height; ++y)
            for (int32_t x = 0; x < Width; ++x, ++index) {
                const double dx = x - Width / 2.0, dy = y - Height / 2.0, dz = 2.0 * (z - Depth / 2.0);
                object->Voxels[index] = dx * dx + dy * dy + dz * dz <= 144.0 ? 1 : 0;
            }
    return object;
}

class VoxelObjectCutGLTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(Size, Size);
        std::filesystem::create_directories(folder_ / "Images");
        scene_ = std::make_shared<IGTLSet>(std::make_shared<DrawSettings>(), std::make_shared<Camera>());
    }
    void TearDown() override {
        scene_.reset();
        GLTaskQueue().RunAll();
        GLWindowTest::TearDown();
    }

    // The scene's objects cut by a slice's slab, -2.5 <= z <= 2.5, through the ball's middle, seen along -z;
    // the pixels in the ball's colour.
    std::vector<bool> DrawCut() {
        GLTaskQueue().RunAll();
        BeginCentredPixelDrawing(Size);
        ClipPlaneSet slab(2);
        slab[0].equation = {0.0, 0.0, 1.0, 2.5};
        slab[1].equation = {0.0, 0.0, -1.0, 2.5};
        // The surface is centred on its box's middle.
        scene_->DrawObjectsCapped(slab, glm::dmat4(1.0));
        const std::vector<unsigned char> rgba = ReadSquare(Size);
        std::vector<bool> ball(size_t{Size} * Size);
        for (size_t i = 0; i < ball.size(); ++i)
            ball[i] = std::abs(rgba[4 * i] - 230) <= 8 && std::abs(rgba[4 * i + 1] - 120) <= 8 &&
                      std::abs(rgba[4 * i + 2] - 40) <= 8;
        return ball;
    }
    static size_t Count(const std::vector<bool>& pixels) {
        return size_t(std::count(pixels.begin(), pixels.end(), true));
    }

    testing_support::TempFolder folder_;
    navigation_test::ScopedProgramFolder program_{folder_.Path()};
    std::shared_ptr<IGTLSet> scene_;
};

TEST_F(VoxelObjectCutGLTest, TheCachedSurfaceIsCutAsTheExtractedOneWas) {
    const auto labels = BallLabels();
    const std::string key = labels->Meta.GetKey();
    ASSERT_TRUE(scene_->LoadVoxelObject(labels));
    ASSERT_TRUE(std::filesystem::exists(VoxelObjectCachePath(key)));
    const std::vector<bool> extracted = DrawCut();
    ASSERT_GT(Count(extracted), 0u) << "the cut is in view";

    scene_->RemoveVoxelObject(key);
    EXPECT_EQ(Count(DrawCut()), 0u);
    ASSERT_TRUE(scene_->LoadVoxelObject(labels));
    const std::vector<bool> cached = DrawCut();
    EXPECT_EQ(Count(cached), Count(extracted));
    EXPECT_TRUE(cached == extracted) << "the same pixels";
}

} // namespace
