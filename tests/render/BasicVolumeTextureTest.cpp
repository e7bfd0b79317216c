/*
 * Checks what a volume does without an OpenGL context: its starting values, matrices, identity
 * hash, voxel allocation, normalising and calls to its parent. The tests set the public fields
 * directly and compare results worked out by hand. A fake parent records what the volume hands
 * over, which shows that drawing and preparing again are passed on to it. No window is opened
 * here, so nothing may depend on a texture having been made.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <thread>

#include "foundation/Sha.h"
#include "render/BasicVolumeTexture.h"

namespace {

// Keeps the last DrawVolume call and counts the ClearPrepared calls. It owns the drawn volume,
// which makes no cycle because the volume refers to its parent weakly.
class FakeParent : public VolumeParent {
  public:
    void DrawVolume(const std::shared_ptr<BasicVolumeTexture>& volume, double opacity, double spacing) override {
        drawn = volume;
        drawnOpacity = opacity;
        drawnSpacing = spacing;
    }
    void ClearPrepared() override { ++cleared; }

    std::shared_ptr<BasicVolumeTexture> drawn;
    double drawnOpacity = 0.0;
    double drawnSpacing = 0.0;
    int cleared = 0;
};

// glm indexes the column first, hence [c][r].
void ExpectMatrixNear(const glm::dmat4& a, const glm::dmat4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], 1e-12) << c << " " << r;
}

TEST(BasicVolumeTexture, NewVolume) {
    BasicVolumeTexture volume;
    EXPECT_EQ(volume.GetTypeName(), "BasicVolumeTexture");
    ExpectMatrixNear(volume.GetTextureMatrix(), glm::dmat4(1.0));
    ExpectMatrixNear(volume.GetVolumeMatrix(), glm::dmat4(1.0));
    EXPECT_EQ(volume.size, glm::dvec3(1.0));
    EXPECT_NEAR(glm::length(volume.sizeDirection), 1.0, 1e-12);
    EXPECT_FALSE(volume.Prepare());
    // These corner numbers count z fastest: 1 is the far z corner and 4 the far x corner. The box
    // tree's corners run the other way, with 1 at far x.
    EXPECT_EQ(volume.boxCorners[1], glm::dvec4(0, 0, 1, 1));
    EXPECT_EQ(volume.boxCorners[4], glm::dvec4(1, 0, 0, 1));
    EXPECT_EQ(volume.pixelType, static_cast<uint32_t>(GL_FLOAT));
    EXPECT_EQ(volume.internalFormat, GL_LUMINANCE16);
    EXPECT_EQ(volume.histogramBins, 65535);
}

TEST(BasicVolumeTexture, MatrixPairStaysInverse) {
    BasicVolumeTexture volume;
    // The point is scaled first and then moved: (1, 1, 1) goes to (2 + 1, 4 + 2, 8 + 3) = (3, 6,
    // 11).
    const glm::dmat4 m = glm::scale(glm::translate(glm::dmat4(1.0), glm::dvec3(1, 2, 3)), glm::dvec3(2, 4, 8));
    volume.SetTextureMatrix(m);
    ExpectMatrixNear(volume.GetVolumeMatrix(), glm::inverse(m));
    volume.SetVolumeMatrix(m);
    ExpectMatrixNear(volume.GetTextureMatrix(), glm::inverse(m));
    volume.userTranslation = {1, 1, 1};
    volume.userScale = {3, 3, 3};
    volume.ResetTransform();
    ExpectMatrixNear(volume.GetTextureMatrix(), glm::dmat4(1.0));
    EXPECT_EQ(volume.userTranslation, glm::dvec3(0.0));
    EXPECT_EQ(volume.userScale, glm::dvec3(1.0));
}

TEST(BasicVolumeTexture, TextureCoordinateMatrix) {
    BasicVolumeTexture volume;
    volume.size = {10, 20, 0};
    // A zero extent counts as 1: the centred frame maps to 0..1 and stays finite.
    const glm::dmat4 m = volume.GetTextureCoordinateMatrix();
    // Each axis is divided by its size and shifted by a half: x gives -5 / 10 + 0.5 = 0 and z,
    // with its size taken as 1, gives -0.5 + 0.5 = 0.
    EXPECT_EQ(m * glm::dvec4(-5, -10, -0.5, 1), glm::dvec4(0, 0, 0, 1));
    EXPECT_EQ(m * glm::dvec4(5, 10, 0.5, 1), glm::dvec4(1, 1, 1, 1));
}

TEST(BasicVolumeTexture, IdentityIsTheSha1OfTheVoxelBytes) {
    BasicVolumeTexture volume;
    volume.voxels = {0.0f, 1.0f};
    SHA1 hash;
    // 1.0f is 0x3F800000 and is stored low byte first, so these bytes hold for a little-endian
    // machine.
    const unsigned char bytes[8] = {0, 0, 0, 0, 0, 0, 0x80, 0x3F};
    hash.Update(bytes, sizeof bytes);
    hash.Final();
    const std::string expected = hash.GetHex();
    EXPECT_EQ(volume.GetIdentity(), expected);
    // The hash is kept from the first call, so it outlives the voxels.
    volume.voxels.clear();
    EXPECT_EQ(volume.GetIdentity(), expected);
}

TEST(BasicVolumeTexture, DrawVolumeGoesThroughTheParent) {
    auto volume = std::make_shared<BasicVolumeTexture>();
    // With no parent set, the call must simply return.
    volume->DrawVolume(0.5, 2.0);
    auto parent = std::make_shared<FakeParent>();
    volume->SetParent(parent);
    volume->DrawVolume(0.5, 2.0);
    EXPECT_EQ(parent->drawn, volume);
    EXPECT_EQ(parent->drawnOpacity, 0.5);
    EXPECT_EQ(parent->drawnSpacing, 2.0);
    parent->drawn.reset();
    // The link is weak: a gone parent draws nothing.
    parent.reset();
    volume->DrawVolume(0.5, 2.0);
}

TEST(BasicVolumeTexture, NormalizeWithoutContextAsksTheParentToPrepare) {
    auto volume = std::make_shared<BasicVolumeTexture>();
    auto parent = std::make_shared<FakeParent>();
    volume->SetParent(parent);
    volume->width = 2;
    volume->height = 1;
    volume->depth = 1;
    volume->voxels = {-100.0f, 300.0f};
    // Set by hand, as there is no context to upload with. A ready texture would still hold the
    // values from before, so normalising must drop the flag and ask the parent to prepare again.
    volume->textureReady = true;
    volume->NormalizeVoxels();
    // The range is 400 wide: (-100 + 100) / 400 = 0 and (300 + 100) / 400 = 1.
    EXPECT_EQ(volume->voxels, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(volume->valueMinimum, 0.0);
    EXPECT_EQ(volume->valueMaximum, 1.0);
    EXPECT_EQ(volume->histogramBins, 1);
    EXPECT_FALSE(volume->textureReady);
    EXPECT_EQ(parent->cleared, 1);
}

TEST(BasicVolumeTexture, AllocateVoxelsCountsComponents) {
    BasicVolumeTexture volume;
    volume.width = 3;
    volume.height = 2;
    volume.depth = 2;
    volume.AllocateVoxels();
    // 3 * 2 * 2 = 12 voxels of one float each; with four components the same volume needs 48.
    EXPECT_EQ(volume.voxels.size(), 12u);
    volume.pixelFormat = GL_RGBA;
    volume.AllocateVoxels();
    EXPECT_EQ(volume.voxels.size(), 48u);
}

// Destroyed on a thread without a context, a volume with no GL names posts nothing and
// touches no GL.
TEST(BasicVolumeTexture, DestroyedOnAWorkerWithoutNames) {
    auto volume = std::make_shared<BasicVolumeTexture>();
    std::thread worker([moved = std::move(volume)]() mutable { moved.reset(); });
    worker.join();
}

} // namespace
