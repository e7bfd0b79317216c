// Series volumes through a real Prepare: the voxels stay, and an RGBA volume's box tree follows
// its alpha while its histogram keeps one channel per component.
#include <GL/glew.h>

#include <itkImage.h>
#include <itkRGBAPixel.h>

#include "RenderGLTest.h"
#include "render/RGBVolume.h"
#include "render/SeriesVolume.h"

namespace {

class SeriesVolumeGLTest : public RenderGLTest {
  protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        OpenWindow(64, 64);
    }
};

template <typename Pixel, typename Value> typename itk::Image<Pixel, 3>::Pointer MakeCube(unsigned side, Value value) {
    using Image = itk::Image<Pixel, 3>;
    auto image = Image::New();
    typename Image::RegionType region;
    typename Image::SizeType size;
    size.Fill(side);
    region.SetSize(size);
    image->SetRegions(region);
    image->Allocate();
    Pixel* pixels = image->GetBufferPointer();
    for (unsigned z = 0; z < side; ++z)
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x)
                pixels[(z * side + y) * side + x] = value(x, y, z);
    return image;
}

TEST_F(SeriesVolumeGLTest, AnRgbaVolumeTreeFollowsAlphaBesideFourHistogramChannels) {
    using Pixel = itk::RGBAPixel<unsigned char>;
    // Alpha is 0.4 in the lower half of x and 0.6 in the upper half, below red; a black voxel and
    // one of full colour hold the ends of every component's range.
    auto image = MakeCube<Pixel>(16, [](unsigned x, unsigned y, unsigned z) {
        Pixel pixel;
        pixel.Set(230, 128, 80, x < 8 ? 102 : 153);
        if (x + y + z == 0)
            pixel.Fill(0);
        if (x + y + z == 45)
            pixel.Set(255, 255, 255, 153);
        return pixel;
    });
    auto volume = std::make_shared<RGBVolume>();
    ASSERT_TRUE(volume->SetImage("colour", image));
    ASSERT_TRUE(volume->Prepare()) << LogText();
    EXPECT_TRUE(volume->textureReady);
    EXPECT_EQ(volume->boxTree.valueMinimum, 0.0f);
    EXPECT_NEAR(volume->boxTree.valueMaximum, 0.6f, 1e-6);
    ASSERT_FALSE(volume->boxTree.IsLeaf());
    // The far half in x (slot bit 0) holds only alpha 0.6 once past the one-voxel margin.
    const BoxTreeNode* far = volume->boxTree.Child(1);
    ASSERT_NE(far, nullptr);
    EXPECT_NEAR(far->valueMaximum, 0.6f, 1e-6);

    const auto& channels = volume->histogram.GetChannels();
    ASSERT_EQ(channels.size(), 4u);
    // Bins span every component's range (0..1, the end bins cleared); each channel counts only
    // its own values.
    const auto filled = [](const HistogramChannel& channel) {
        std::vector<size_t> bins;
        for (size_t j = 0; j < channel.bins.size(); ++j)
            if (channel.bins[j] > 0.0f)
                bins.push_back(j);
        return bins;
    };
    const std::vector<size_t> red = filled(channels[0]), green = filled(channels[1]), blue = filled(channels[2]),
                              alpha = filled(channels[3]);
    ASSERT_EQ(red.size(), 1u);
    ASSERT_EQ(green.size(), 1u);
    ASSERT_EQ(blue.size(), 1u);
    ASSERT_EQ(alpha.size(), 2u);
    EXPECT_LT(blue[0], alpha[0]);
    EXPECT_LT(alpha[0], green[0]);
    EXPECT_LT(green[0], alpha[1]);
    EXPECT_LT(alpha[1], red[0]);
    // Kept voxels: four floats per voxel after the upload.
    EXPECT_FALSE(volume->VoxelsReleased());
    EXPECT_EQ(volume->voxels.size(), 4u * 16u * 16u * 16u);
}

TEST_F(SeriesVolumeGLTest, VoxelsAreKeptAfterARealPrepare) {
    auto image =
        MakeCube<float>(16, [](unsigned x, unsigned y, unsigned z) { return float(x + y + z) * 10.0f - 100.0f; });
    auto volume = std::make_shared<SeriesVolume>();
    ASSERT_TRUE(volume->SetImage("float", image, true));
    const std::vector<float> before = volume->voxels;
    const std::string identity = volume->GetIdentity();
    ASSERT_TRUE(volume->Prepare()) << LogText();
    EXPECT_TRUE(volume->textureReady);
    EXPECT_FALSE(volume->VoxelsReleased());
    EXPECT_EQ(volume->voxels, before);
    // Operations that read the voxels still work.
    EXPECT_TRUE(BasicVolumeTexture::SaveVolumeFile(folder_ / "kept.set", volume));
    EXPECT_EQ(volume->GetIdentity(), identity);
    EXPECT_EQ(LogText().find("Voxels released"), std::string::npos);
}

} // namespace
